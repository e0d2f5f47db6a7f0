/*
 * Turns a label's text into one premultiplied image holding the glyphs and their soft shadow.
 * renderLabelImage has drawLabelText paint white glyphs, reads their coverage back as a byte mask,
 * derives a text mask and a blurred shadow mask from it, and then composes the two in the style's
 * colours. Wrapping and drawing both use the font made by iconTitleHFont, so the measured line
 * widths fit the glyphs that are drawn. The default style and the screen DPI sit in function
 * statics, filled on first use and kept until resetDefaultLabelStyle.
 */
#include "dovrel/items/labels/LabelRender.h"

#include "dovrel/items/labels/LabelMeasure.h"
#include "platform/registry/Registry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const char kAdvancedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char kDefaultFace[] = "Microsoft YaHei";

std::unique_ptr<LabelStyle> &defaultStyleSlot()
{
    // Held by pointer so that null can mean "not made yet" and a reset can return to that state.
    static std::unique_ptr<LabelStyle> style;
    return style;
}

double &screenDpiSlot()
{
    static double dpi = 0; // 0: not read yet
    return dpi;
}

// The vertical DPI of the screen, read once; 96 when unknown.
double screenDpiY()
{
    double &dpi = screenDpiSlot();
    if (dpi <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        dpi = screen ? screen->logicalDotsPerInchY() : 0;
        // The fallback is stored like a real reading, so a first call without a primary screen
        // keeps 96 until the slot is reset.
        if (dpi <= 0) {
            dpi = 96;
        }
    }
    return dpi;
}

// A value that cannot be read leaves the shadow on; only a stored 0 turns it off.
bool readShadowSetting()
{
    std::uint32_t value = 1;
    if (platform::Registry::getDword(platform::Hive::CurrentUser, kAdvancedKey, "ListviewShadow", value) !=
        platform::kOk) {
        return true;
    }
    return value != 0;
}

// 255 * (v / 255) ^ (gamma / 100), rounded half up, for every byte value.
std::vector<unsigned char> gammaTable(int gammaPercent)
{
    // An exponent above 1 thins half-covered edges and one below 1 strengthens them: 128 becomes
    // 64 at 200 percent and 200 at 35 percent, while 0 and 255 stay put for any positive exponent.
    std::vector<unsigned char> table(256);
    const double exponent = gammaPercent / 100.0;
    for (int v = 0; v < 256; ++v) {
        const double mapped = 255.0 * std::pow(v / 255.0, exponent);
        table[v] = static_cast<unsigned char>(std::clamp(static_cast<int>(std::floor(mapped + 0.5)), 0, 255));
    }
    return table;
}

// Draws the wrapped text white on transparent, centred in w x h at (b, b):
// only lines that fit whole, the last shown line ending in an ellipsis when
// lines were left out.
void drawLabelText(QImage &canvas, const QString &text, int b, int w, int h, const QFont &font)
{
    const LabelLines wrapped = wrapLabelLines(text, font, w, true);
    if (wrapped.lineHeight <= 0 || wrapped.lines.isEmpty()) {
        return;
    }
    // Integer division drops a line that would fit only in part: a height of 40 with lines of 17
    // shows two, and a box lower than one line shows nothing.
    const int fit = std::min<int>(wrapped.lines.size(), h / wrapped.lineHeight);
    if (fit <= 0) {
        return;
    }
    const QFont drawFont = iconTitleHFont(font);
    const QFontMetricsF metrics(drawFont);
    // The painter ends with this function, so the canvas is finished before renderLabelImage reads
    // its scan lines.
    QPainter painter(&canvas);
    painter.setFont(drawFont);
    painter.setPen(Qt::white);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (int i = 0; i < fit; ++i) {
        const LabelLine &line = wrapped.lines[i];
        QString lineText = wrapped.text.mid(line.start, line.length);
        qreal lineWidth = line.width;
        // The last shown line takes all the remaining text, with separators turned into blanks, so
        // that elidedText sees one line. It cuts only what is wider than w: the short paragraphs
        // "a" and "b" in room for one line come out as "a b". The width is measured again because
        // line.width belongs to the wrapped line alone.
        if (i == fit - 1 && fit < wrapped.lines.size()) {
            QString rest = wrapped.text.mid(line.start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lineText = metrics.elidedText(rest.simplified(), Qt::ElideRight, w);
            lineWidth = metrics.horizontalAdvance(lineText);
        }
        const qreal x = b + (w - lineWidth) / 2.0;
        // drawText places the baseline, hence the ascent: with b = 2, lines of 17 and an ascent of
        // 13, the second line is drawn at 2 + 17 + 13 = 32.
        const qreal y = b + i * wrapped.lineHeight + wrapped.ascent;
        painter.drawText(QPointF(std::floor(x), y), lineText);
    }
}

} // namespace

// The reference is good until resetDefaultLabelStyle destroys the object, so don't keep it across
// that call.
const LabelStyle &defaultLabelStyle()
{
    std::unique_ptr<LabelStyle> &slot = defaultStyleSlot();
    if (!slot) {
        slot = std::make_unique<LabelStyle>();
        slot->shadowOn = readShadowSetting();
    }
    return *slot;
}

QFont iconTitleHFont(const QFont &font)
{
    QFont out = QGuiApplication::font();
    int height = font.pixelSize();
    if (height <= 0 && font.pointSizeF() > 0) {
        // pixelSize() is -1 for a font set in points, so the height is worked out here: 9 points
        // give 12 pixels at 96 DPI and 15 at 120.
        height = static_cast<int>(std::floor(font.pointSizeF() * screenDpiY() / 72.0 + 0.5));
    }
    out.setPixelSize(height > 0 ? height : 12);

    const int weight = font.weight();
    // Weights between the steps fall to the lower one: 70 becomes DemiBold and 57 Normal.
    out.setWeight(weight >= 75 ? QFont::Bold : weight >= 63 ? QFont::DemiBold : QFont::Normal);
    out.setItalic(font.italic());
    out.setUnderline(font.underline());
    out.setStrikeOut(font.strikeOut());

    QString face = font.family();
    if (face.isEmpty()) {
        face = QGuiApplication::font().family();
    }
    if (face.isEmpty()) {
        face = QString::fromLatin1(kDefaultFace);
    }
    out.setFamily(face.left(31));
    // Subpixel antialiasing would give each colour channel its own coverage, but renderLabelImage
    // reads a single channel as the coverage of the whole pixel.
    out.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return out;
}

void blurMask(const unsigned char *src, unsigned char *out, int width, int height, int passes)
{
    // Bad arguments leave `out` untouched, whereas zero passes still copy the mask, which a shadow
    // with an offset but no blur relies on.
    if (!src || !out || width <= 0 || height <= 0) {
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::copy(src, src + count, out);
    if (passes <= 0) {
        return;
    }
    // The pass across writes here and the pass down reads from here, so no pixel is computed from
    // a neighbour already changed in the same pass.
    std::vector<unsigned char> scratch(count);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            const unsigned char *row = out + static_cast<size_t>(y) * width;
            unsigned char *dst = scratch.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const int prev = row[x > 0 ? x - 1 : 0];
                const int next = row[x + 1 < width ? x + 1 : width - 1];
                // The weights add up to 4, so an even area keeps its value. A lone 255 becomes 63,
                // 127, 63 across, and its centre drops to 63 after the pass down. Each pass
                // spreads the ink by one pixel.
                dst[x] = static_cast<unsigned char>((prev + 2 * row[x] + next) >> 2);
            }
        }
        for (int y = 0; y < height; ++y) {
            const unsigned char *up = scratch.data() + static_cast<size_t>(y > 0 ? y - 1 : 0) * width;
            const unsigned char *mid = scratch.data() + static_cast<size_t>(y) * width;
            const unsigned char *down = scratch.data() + static_cast<size_t>(y + 1 < height ? y + 1 : height - 1) * width;
            unsigned char *dst = out + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                dst[x] = static_cast<unsigned char>((up[x] + 2 * mid[x] + down[x]) >> 2);
            }
        }
    }
}

QImage renderLabelImage(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style)
{
    const int w = size.width();
    const int h = size.height();
    if (text.isEmpty() || w <= 0 || h <= 0) {
        return QImage();
    }
    const int b = style.shadowOn ? std::max(0, style.shadowBlur) : 0;
    const int o = style.shadowOn ? std::max(0, style.shadowOffset) : 0;
    // The blur reaches b pixels beyond the text on each side and the offset moves it o further
    // right and down. A 100 x 40 label with b = 2 and o = 1 needs 105 x 45. Without a shadow the
    // canvas is the label's own size.
    const int cw = w + 2 * b + o;
    const int ch = h + 2 * b + o;

    QImage glyphs(cw, ch, QImage::Format_ARGB32_Premultiplied);
    if (glyphs.isNull()) {
        return QImage();
    }
    glyphs.fill(Qt::transparent);
    drawLabelText(glyphs, text, b, w, h, font);

    const size_t count = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    std::vector<unsigned char> coverage(count);
    for (int y = 0; y < ch; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(glyphs.constScanLine(y));
        for (int x = 0; x < cw; ++x) {
            // White on transparent in a premultiplied format has the same value in all four
            // channels, so blue alone gives the coverage.
            coverage[static_cast<size_t>(y) * cw + x] = static_cast<unsigned char>(qBlue(row[x]));
        }
    }

    // A copy, because the shadow below is blurred from the plain coverage and not from the
    // gamma-shaped text.
    std::vector<unsigned char> textMask = coverage;
    if (style.textGamma != 100) {
        const std::vector<unsigned char> table = gammaTable(style.textGamma);
        for (unsigned char &v : textMask) {
            v = table[v];
        }
    }
    const bool shadowed = o > 0 || b > 0;
    std::vector<unsigned char> shadowMask;
    if (shadowed) {
        shadowMask.resize(count);
        blurMask(coverage.data(), shadowMask.data(), cw, ch, b);
        // A value outside 1..99 leaves the blurred mask as it is.
        if (style.shadowGamma >= 1 && style.shadowGamma <= 99) {
            const std::vector<unsigned char> table = gammaTable(style.shadowGamma);
            for (unsigned char &v : shadowMask) {
                v = table[v];
            }
        }
    }

    const int opacity = std::clamp(style.shadowOpacity, 0, 255);
    const int tr = style.textColor.red(), tg = style.textColor.green(), tb = style.textColor.blue();
    const int sr = style.shadowColor.red(), sg = style.shadowColor.green(), sb = style.shadowColor.blue();
    QImage out(cw, ch, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < ch; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < cw; ++x) {
            const int a = textMask[static_cast<size_t>(y) * cw + x];
            int s = 0;
            // The shadow is shifted by reading the mask o pixels up and left; the first o rows and
            // columns have no source there and stay without shadow.
            if (shadowed && x - o >= 0 && y - o >= 0) {
                s = shadowMask[static_cast<size_t>(y - o) * cw + (x - o)];
            }
            const int t = s * opacity / 255;
            // Text over shadow: with a = 64 and t = 200 the alpha is 64 + 191 * 200 / 255 = 213.
            // White text on a black shadow then has channels of 64; with a white shadow they would
            // sum to 264 and are held to 213.
            const int alpha = a + (255 - a) * t / 255;
            if (alpha > 0) {
                // A light shadow under light text could sum past the alpha,
                // which is no valid premultiplied pixel: hold each channel to it.
                row[x] = qRgba(std::min(alpha, (a * tr + t * sr) / 255), std::min(alpha, (a * tg + t * sg) / 255),
                               std::min(alpha, (a * tb + t * sb) / 255), alpha);
            }
        }
    }
    return out;
}

namespace labelrender_detail {
void resetDefaultLabelStyle()
{
    defaultStyleSlot().reset();
    screenDpiSlot() = 0;
}
} // namespace labelrender_detail

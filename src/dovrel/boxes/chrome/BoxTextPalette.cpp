#include "dovrel/boxes/chrome/BoxTextPalette.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

double linearChannel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The lowest contrast of `text` over each fill laid on `background`.
double worstContrast(const QColor &text, const QColor &background, std::initializer_list<QColor> fills)
{
    double worst = 21.0;
    for (const QColor &fill : fills) {
        worst = std::min(worst, contrastRatio(text, compositeOver(fill, background)));
    }
    return worst;
}

// The first of `candidates` that keeps the contrast over every fill; the
// last one when none does.
QColor firstReadable(std::initializer_list<QColor> candidates, const QColor &background,
                     std::initializer_list<QColor> fills)
{
    for (const QColor &c : candidates) {
        if (worstContrast(c, background, fills) >= kBoxTextContrast) {
            return c;
        }
    }
    return *(candidates.end() - 1);
}

// White or black, whichever stands out more on `bg`, at the lowest alpha
// from 150 up that keeps the contrast (opaque at worst).
QColor faintestReadable(const QColor &bg)
{
    const bool dark = contrastRatio(QColor(0, 0, 0), bg) > contrastRatio(QColor(255, 255, 255), bg);
    QColor hint = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    for (int alpha = 150; alpha <= 255; alpha = std::min(255, alpha + 15)) {
        hint.setAlpha(alpha);
        if (alpha == 255 || contrastRatio(compositeOver(hint, bg), bg) >= kBoxTextContrast) {
            break;
        }
    }
    return hint;
}

const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kNearBlack(28, 28, 28);
const QColor kBlack(0, 0, 0);
const QColor kDarkBlue(0, 51, 153);

} // namespace

const QColor kBoxSearchFieldFill(255, 255, 255, 24);

double relativeLuminance(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linearChannel(c.red()) + 0.7152 * linearChannel(c.green()) + 0.0722 * linearChannel(c.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor compositeOver(const QColor &top, const QColor &below)
{
    const QColor t = top.toRgb();
    const QColor b = below.toRgb();
    const int alpha = t.alpha();
    const auto mix = [alpha](int over, int under) { return (over * alpha + under * (255 - alpha) + 127) / 255; };
    return QColor(mix(t.red(), b.red()), mix(t.green(), b.green()), mix(t.blue(), b.blue()));
}

QColor meanColour(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return kBlack;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 r = 0;
    qint64 g = 0;
    qint64 b = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
        }
    }
    const qint64 n = qint64(rgb.width()) * rgb.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

BoxTextPalette boxTextPalette(const QColor &background)
{
    const QColor bg = compositeOver(background, kBlack); // an opaque colour stays as it is
    BoxTextPalette p;
    p.normalFill = QColor(255, 255, 255, 50);
    p.hoverFill = QColor(208, 208, 208, 50);
    p.selectedFill = QColor(240, 240, 240, 50);
    const auto fills = {p.normalFill, p.hoverFill, p.selectedFill};
    if (worstContrast(kWhite, bg, fills) >= kBoxTextContrast) {
        p.text = kWhite;
    } else if (worstContrast(kBlack, bg, fills) >= kBoxTextContrast) {
        p.darkText = true;
        p.text = firstReadable({kNearBlack, kBlack}, bg, fills);
    } else {
        // A middle tone where the fills tip the balance: tabs go without them.
        p.normalFill = p.hoverFill = p.selectedFill = Qt::transparent;
        p.darkText = contrastRatio(kBlack, bg) > contrastRatio(kWhite, bg);
        p.text = p.darkText ? firstReadable({kNearBlack, kBlack}, bg, {Qt::transparent}) : kWhite;
    }
    p.activeText = firstReadable({p.darkText ? kDarkBlue : kYellow, p.text}, bg, {p.selectedFill});

    // The title and the hint are drawn on the bare box, the search field's texts on its fill.
    const auto opaqueText = [](const QColor &ground) {
        return contrastRatio(kBlack, ground) > contrastRatio(kWhite, ground)
                   ? firstReadable({kNearBlack, kBlack}, ground, {Qt::transparent})
                   : kWhite;
    };
    p.title = opaqueText(bg);
    p.hint = faintestReadable(bg);
    const QColor field = compositeOver(kBoxSearchFieldFill, bg);
    p.fieldText = opaqueText(field);
    p.fieldHint = faintestReadable(field);
    return p;
}

/*
 * Checks how an icon label gets its style, is rendered to a canvas image, is painted at an item's
 * rectangle and is kept in a cache. Text, size, font and LabelStyle go into renderLabelImage;
 * cachedLabel keeps the inked part of that canvas, and drawItemLabel puts the label on a painter.
 * The default style and the cache live outside the fixture, so it drops both around a test, and
 * drops the style again after the registry value changes. Expected sizes, blur values and key
 * parts are exact numbers, so a changed style default or key layout shows up here.
 */
#include "dovrel/items/labels/LabelCache.h"
#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/labels/LabelRender.h"
#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <QPainter>

#include <vector>

namespace {

const char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// The size is in pixels so that glyphs do not depend on the screen's dots per inch, which
// iconTitleHFont applies to a size given in points.
QFont labelFont(int pixels = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

// Rows of the image holding any pixel with alpha.
std::vector<int> inkedRows(const QImage &image)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                rows.push_back(y);
                // One hit is enough for a row, so the list ascends without repeats and its back()
                // is the lowest inked row. A fully transparent image gives an empty list.
                break;
            }
        }
    }
    return rows;
}

class LabelRenderTest : public dvtest::TempEnvTest {
protected:
    // The base environment comes up first; then the style and the cached labels of an earlier test
    // are dropped, so that neither leaks into the counts and settings checked here.
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        labelrender_detail::resetDefaultLabelStyle();
        labelcache_detail::clearCache();
    }
    // The reverse of SetUp: the shared state is emptied while the temporary environment still
    // exists.
    void TearDown() override
    {
        labelrender_detail::resetDefaultLabelStyle();
        labelcache_detail::clearCache();
        dvtest::TempEnvTest::TearDown();
    }
    // Writes the value and then drops the held style, so that the next defaultLabelStyle()
    // reflects the new setting. A failed write returns from this helper only, before the reset,
    // and the calling test runs on.
    void setShadowValue(std::uint32_t value)
    {
        ASSERT_EQ(platform::Registry::setDword(platform::Hive::CurrentUser, kAdvanced, "ListviewShadow", value),
                  platform::kOk);
        labelrender_detail::resetDefaultLabelStyle();
    }
};

TEST_F(LabelRenderTest, DefaultStyleFollowsShellShadowSetting)
{
    // This reference is read only before the first setShadowValue, which resets the style. The
    // later checks ask for the style anew.
    const LabelStyle &style = defaultLabelStyle();
    EXPECT_TRUE(style.shadowOn); // no value: on
    EXPECT_EQ(style.shadowOffset, 1);
    EXPECT_EQ(style.shadowBlur, 2);
    EXPECT_EQ(style.shadowOpacity, 255);
    EXPECT_EQ(style.textGamma, 200);
    EXPECT_EQ(style.shadowGamma, 35);
    EXPECT_EQ(style.shadowColor, QColor(Qt::black));

    setShadowValue(0);
    EXPECT_FALSE(defaultLabelStyle().shadowOn);
    // A nonzero value other than 1 also counts as on.
    setShadowValue(7);
    EXPECT_TRUE(defaultLabelStyle().shadowOn);
}

// A shadow adds twice the blur plus the offset to width and height: blur 2 and offset 1 give 2 * 2
// + 1 = 5, so 70x40 becomes 75x45, and blur 4 with offset 3 adds 11. A negative blur counts as 0,
// so -3 with offset 2 adds only 2. With the shadow off, blur and offset add nothing.
TEST_F(LabelRenderTest, CanvasSizeWithAndWithoutShadow)
{
    struct Case {
        bool shadow;
        int blur;
        int offset;
        QSize expected;
    };
    const Case cases[] = {
        {true, 2, 1, QSize(75, 45)},  {false, 2, 1, QSize(70, 40)}, {true, 0, 0, QSize(70, 40)},
        {true, -3, 2, QSize(72, 42)}, {true, 4, 3, QSize(81, 51)},
    };
    for (const Case &c : cases) {
        LabelStyle style;
        style.shadowOn = c.shadow;
        style.shadowBlur = c.blur;
        style.shadowOffset = c.offset;
        const QImage image = renderLabelImage(QStringLiteral("Label"), QSize(70, 40), labelFont(), style);
        EXPECT_EQ(image.size(), c.expected) << c.shadow << " " << c.blur << " " << c.offset;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // An empty text, or a size with a zero or negative side, yields a null image and not a blank
    // canvas.
    EXPECT_TRUE(renderLabelImage(QString(), QSize(70, 40), labelFont(), LabelStyle()).isNull());
    EXPECT_TRUE(renderLabelImage(QStringLiteral("x"), QSize(0, 40), labelFont(), LabelStyle()).isNull());
    EXPECT_TRUE(renderLabelImage(QStringLiteral("x"), QSize(70, -1), labelFont(), LabelStyle()).isNull());
}

TEST_F(LabelRenderTest, TextColourAndShadowComposition)
{
    LabelStyle plain;
    plain.shadowOn = false;
    plain.textGamma = 100;
    plain.textColor = QColor(255, 0, 0);
    const QImage text = renderLabelImage(QStringLiteral("IIII"), QSize(60, 20), labelFont(16), plain);
    int full = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            const QRgb p = text.pixel(x, y);
            // Pure red text may leave no green or blue, even in smoothed edge pixels. In the
            // premultiplied format red is already scaled by alpha and so cannot exceed it.
            ASSERT_EQ(qGreen(p), 0);
            ASSERT_EQ(qBlue(p), 0);
            ASSERT_LE(qRed(p), qAlpha(p));
            full += qAlpha(p) == 255 && qRed(p) == 255;
        }
    }
    EXPECT_GT(full, 10); // solid red stems

    // With the shadow, the pixels right of and below the glyphs hold dark shadow.
    LabelStyle shadowed = plain;
    shadowed.shadowOn = true;
    const QImage withShadow = renderLabelImage(QStringLiteral("IIII"), QSize(60, 20), labelFont(16), shadowed);
    int shadowOnly = 0;
    for (int y = 0; y < withShadow.height(); ++y) {
        for (int x = 0; x < withShadow.width(); ++x) {
            const QRgb p = withShadow.pixel(x, y);
            // Red text leaves some red wherever it covers a pixel, so alpha without red marks a
            // pixel covered by the shadow alone.
            shadowOnly += qAlpha(p) > 0 && qRed(p) == 0;
        }
    }
    EXPECT_GT(shadowOnly, 20);
}

// blurMask weighs left, middle and right as 1, 2, 1 and shifts the sum right by two, then does the
// same down the columns. The middle row becomes 63, 127, 63; the down step turns 127 into 254 >> 2
// = 63 in the centre and 127 >> 2 = 31 above and below, and 63 into 15 in the corners. The shifts
// drop fractions, so the nine results sum to 247 and not 255.
TEST_F(LabelRenderTest, BlurMaskKernelAndEdges)
{
    const unsigned char src[9] = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    unsigned char out[9] = {};
    // With 0 as the last argument the mask is copied unchanged.
    blurMask(src, out, 3, 3, 0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 9), std::vector<unsigned char>(src, src + 9));

    blurMask(src, out, 3, 3, 1);
    // Across: (0+510+0)>>2 = 127 at the middle, 63 beside it; then down the same.
    const unsigned char expected[9] = {15, 31, 15, 31, 63, 31, 15, 31, 15};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 9), std::vector<unsigned char>(expected, expected + 9));

    // An edge value repeats beyond the edge: a uniform row stays uniform.
    const unsigned char flat[4] = {200, 200, 200, 200};
    unsigned char flatOut[4] = {};
    // With the edge repeated, the first pixel is (200 + 400 + 200) >> 2 = 200; counting pixels
    // outside as 0 would give 150. The mask is one row high, so the down step meets an edge on
    // both sides too.
    blurMask(flat, flatOut, 4, 1, 3);
    EXPECT_EQ(std::vector<unsigned char>(flatOut, flatOut + 4), std::vector<unsigned char>(4, 200));
}

TEST_F(LabelRenderTest, LongTextShowsOnlyWholeLines)
{
    const QFont font = labelFont();
    // The limits below are counted in lines, so the height comes from the converted font and not
    // from the font passed in.
    const int line = QFontMetrics(iconTitleHFont(font)).height();
    LabelStyle style;
    style.shadowOn = false;
    const QString longText = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
    // Stops here unless the text fills more than three lines; otherwise nothing would be cut, and
    // lines[1] further down might not exist.
    ASSERT_GT(wrapLabelLines(longText, font, 70, true).lines.size(), 3);

    // Room for two and a half lines: only two are drawn.
    const QImage image = renderLabelImage(longText, QSize(70, line * 2 + line / 2), font, style);
    const std::vector<int> rows = inkedRows(image);
    ASSERT_FALSE(rows.empty());
    // With a line height of 14, for example, the canvas is 28 + 7 = 35 high. The lowest ink must
    // then lie in rows 14 to 27: the second line is drawn and the half line below it stays empty.
    EXPECT_LT(rows.back(), line * 2);
    EXPECT_GE(rows.back(), line);

    // Less than one line high: nothing at all.
    EXPECT_TRUE(inkedRows(renderLabelImage(longText, QSize(70, line - 1), font, style)).empty());

    // The second line ends in the ellipsis: it differs from the same two
    // lines drawn as a text that ends there.
    const LabelLines lines = wrapLabelLines(longText, font, 70, true);
    // start counts from the beginning of the whole text, so start plus length is the number of
    // characters up to the end of the second line.
    const QString twoLines = longText.left(lines.lines[1].start + lines.lines[1].length);
    const QImage exact = renderLabelImage(twoLines, QSize(70, line * 2 + line / 2), font, style);
    EXPECT_NE(image, exact);
}

TEST_F(LabelRenderTest, IconTitleFontConversion)
{
    QFont pixels;
    pixels.setPixelSize(17);
    EXPECT_EQ(iconTitleHFont(pixels).pixelSize(), 17);

    QFont points(QStringLiteral("DejaVu Sans"));
    points.setPointSizeF(9);
    // Points become pixels as size * dpi / 72, rounded half up: 9 points give 12 pixels at 96 dpi
    // and 15 at 120, and at 100 dpi 12.5 becomes 13.
    const int expected = static_cast<int>(std::floor(9 * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0 + 0.5));
    EXPECT_EQ(iconTitleHFont(points).pixelSize(), expected);
    EXPECT_EQ(iconTitleHFont(points).family(), QStringLiteral("DejaVu Sans"));

    struct WeightCase {
        int weight;
        int expected;
    };
    // A weight falls to the named step at or below it: 62 is still Normal, 63 turns DemiBold, 74
    // stays there and 75 turns Bold. 87 ends at Bold as well, so a heavier weight is not
    // preserved.
    for (const WeightCase c : {WeightCase{50, QFont::Normal}, WeightCase{62, QFont::Normal},
                               WeightCase{63, QFont::DemiBold}, WeightCase{74, QFont::DemiBold},
                               WeightCase{75, QFont::Bold}, WeightCase{87, QFont::Bold}}) {
        QFont font;
        font.setPixelSize(12);
        font.setWeight(c.weight);
        EXPECT_EQ(iconTitleHFont(font).weight(), c.expected) << c.weight;
    }
    QFont italic;
    italic.setPixelSize(12);
    italic.setItalic(true);
    italic.setUnderline(true);
    EXPECT_TRUE(iconTitleHFont(italic).italic());
    EXPECT_TRUE(iconTitleHFont(italic).underline());
    // A long family name does not survive whole: 40 characters go in and 31 come back.
    QFont longName(QString(40, QLatin1Char('F')));
    EXPECT_EQ(iconTitleHFont(longName).family().size(), 31);
}

TEST_F(LabelRenderTest, DrawItemLabelPlacesTextInRectangle)
{
    const QFont font = labelFont();
    const QRect rect(50, 30, 70, 40);
    // Both passes share text, rectangle, font and colour, so only the shadow setting separates
    // their cache entries. The count at the end relies on this.
    for (const std::uint32_t shadow : {1u, 0u}) {
        setShadowValue(shadow);
        QImage drawn(200, 120, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is compared.
            QPainter painter(&drawn);
            drawItemLabel(&painter, rect, QStringLiteral("Report"), font, Qt::yellow);
        }
        // A copy, because the text colour is changed here and the shared default must stay as it
        // is.
        LabelStyle style = defaultLabelStyle();
        style.textColor = Qt::yellow;
        const QImage canvas = renderLabelImage(QStringLiteral("Report"), rect.size(), font, style);
        EXPECT_EQ(canvas.size(), shadow ? QSize(75, 45) : QSize(70, 40));
        QImage expected(200, 120, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            // The canvas reaches past the rectangle by the blur at the left and top, so with blur
            // 2 it is drawn from (48, 28) to bring the text to (50, 30). Without a shadow the
            // canvas and the rectangle coincide.
            painter.drawImage(rect.topLeft() - (shadow ? QPoint(2, 2) : QPoint(0, 0)), canvas);
        }
        // The cache keeps only the inked part of the canvas, and the label
        // drawn from it has the whole canvas's pixels.
        EXPECT_EQ(drawn, expected) << "shadow " << shadow;
        EXPECT_FALSE(inkedRows(drawn).empty());
        const CachedLabel cached = cachedLabel(QStringLiteral("Report"), rect.size(), font, style);
        // offset is where the kept pixmap sat in the canvas, so offset and size together must give
        // back the inked rectangle.
        const QRect kept(cached.offset, cached.pixmap.size());
        EXPECT_EQ(kept, labelcache_detail::inkedRect(canvas)) << "shadow " << shadow;
        // The kept area must stay below 75 * 45 / 2 = 1687 pixels with the shadow and below 1400
        // without it.
        EXPECT_LT(kept.width() * kept.height(), canvas.width() * canvas.height() / 2) << "shadow " << shadow;
    }

    // Nothing for an empty text, an inverted rectangle or no painter.
    QImage blank(200, 120, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    // QImage shares its data until one copy is written to, so painting on blank leaves this
    // snapshot unchanged.
    const QImage before = blank;
    {
        QPainter painter(&blank);
        drawItemLabel(&painter, rect, QString(), font, Qt::white);
        // The right edge 40 lies left of the left edge 50, which makes the width 40 - 50 + 1 = -9.
        drawItemLabel(&painter, QRect(QPoint(50, 30), QPoint(40, 60)), QStringLiteral("x"), font, Qt::white);
    }
    drawItemLabel(nullptr, rect, QStringLiteral("x"), font, Qt::white);
    EXPECT_EQ(blank, before);
    EXPECT_EQ(labelcache_detail::cacheCount(), 2); // the yellow label with and without shadow
}

TEST_F(LabelRenderTest, CacheKeysAndTurnover)
{
    const QFont font = labelFont();
    LabelStyle white;
    LabelStyle red;
    red.textColor = Qt::red;
    const QPixmap a = cachedLabel(QStringLiteral("Same"), QSize(70, 40), font, white).pixmap;
    const QPixmap b = cachedLabel(QStringLiteral("Same"), QSize(70, 40), font, red).pixmap;
    EXPECT_EQ(labelcache_detail::cacheCount(), 2);
    // QPixmap::cacheKey() identifies the content held, so the equal key on the repeated request
    // shows that the stored pixmap came back and not a new rendering.
    EXPECT_NE(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(cachedLabel(QStringLiteral("Same"), QSize(70, 40), font, white).pixmap.cacheKey(), a.cacheKey());

    // A rename or a new font size renders anew under its own key.
    QFont bigger = font;
    bigger.setPixelSize(15);
    cachedLabel(QStringLiteral("Renamed"), QSize(70, 40), font, white);
    cachedLabel(QStringLiteral("Same"), QSize(70, 40), bigger, white);
    EXPECT_EQ(labelcache_detail::cacheCount(), 4);

    // Null results are not kept.
    EXPECT_TRUE(cachedLabel(QString(), QSize(70, 40), font, white).pixmap.isNull());
    EXPECT_EQ(labelcache_detail::cacheCount(), 4);

    labelcache_detail::clearCache();
    // The texts differ, so each call adds one entry and the cache ends exactly full.
    for (int i = 0; i < kLabelCacheLimit; ++i) {
        cachedLabel(QString::number(i), QSize(20, 16), font, white);
    }
    EXPECT_EQ(labelcache_detail::cacheCount(), kLabelCacheLimit);
    const QString firstKey = labelcache_detail::cacheKey(QStringLiteral("0"), QSize(20, 16), font, white);
    EXPECT_TRUE(labelcache_detail::cacheHas(firstKey));
    // Going past the limit drops all the old entries and not just the oldest: the count falls to
    // 1, the new label, and the key of "0" is gone.
    cachedLabel(QStringLiteral("one more"), QSize(20, 16), font, white);
    EXPECT_EQ(labelcache_detail::cacheCount(), 1);
    EXPECT_FALSE(labelcache_detail::cacheHas(firstKey));
}

TEST_F(LabelRenderTest, CacheKeyParts)
{
    LabelStyle style;
    style.shadowOn = false;
    // A colour that part 6 would show if the key took it in. Since it does not, labels that differ
    // only in this colour share one entry while the shadow is off.
    style.shadowColor = QColor(1, 2, 3);
    QFont font = labelFont();
    const QStringList parts = labelcache_detail::cacheKey(QStringLiteral("t"), QSize(70, 40), font, style)
                                  .split(QChar(0x1F));
    // Stops here on another count, since the parts are indexed below. A text that itself held the
    // character 0x1F would split into more parts.
    ASSERT_EQ(parts.size(), 12);
    EXPECT_EQ(parts[0], QStringLiteral("t"));
    EXPECT_EQ(parts[1], font.key());
    EXPECT_EQ(parts[2], QStringLiteral("70"));
    EXPECT_EQ(parts[3], QStringLiteral("40"));
    EXPECT_EQ(parts[4], QString::number(QColor(Qt::white).rgba()));
    EXPECT_EQ(parts[5], QStringLiteral("0"));
    EXPECT_EQ(parts[6], QStringLiteral("0")); // shadow colour left out while off
    // Shadow offset, blur, opacity, text gamma and shadow gamma follow in this order. They stay in
    // the key even while the shadow is off.
    EXPECT_EQ(parts.mid(7), (QStringList{"1", "2", "255", "200", "35"}));
}

} // namespace

/*
 * Checks the shadow drawn around a box and the veil shown on a box while something is dragged over
 * it. The shadow cases feed a window rectangle, a corner radius and theme settings to
 * updateShadow(), then read back geometry, visibility and the pixels of the pixmap. The overlay
 * case grabs a painted box and probes its pixels, as the two zones, their texts and the dashed
 * frame exist only as paint. Pixel checks compare brightness or alpha against bounds, so they
 * don't depend on exact font or blur output.
 */
#include "BoxListFixture.h"

#include "dovrel/boxes/chrome/BoxDropOverlay.h"
#include "dovrel/boxes/chrome/DVBoxShadow.h"

#include <gtest/gtest.h>

namespace {

ThemeShadow shadowSettings(int blur, int y, double opacity = 0.35)
{
    ThemeShadow s;
    s.enabled = true;
    s.blur = blur;
    s.y = y;
    s.opacity = opacity;
    s.color = QColor(0, 0, 0);
    return s;
}

// The expected margins follow blur + max(y, 0) + 2: 20 + 4 + 2 = 26, while a shadow moved up adds
// nothing, 20 + 0 + 2 = 22.
TEST(DVBoxShadow, SizesFromTheMarginRule)
{
    struct Case {
        int blur;
        int y;
        int margin;
    };
    for (const Case &c : {Case{20, 4, 26}, Case{20, -10, 22}, Case{1, -40, 3}, Case{80, 40, 122}}) {
        QWidget desk;
        DVBoxShadow shadow(&desk);
        shadow.updateShadow(QRect(50, 40, 100, 60), 8, shadowSettings(c.blur, c.y), true);
        EXPECT_EQ(shadow.margin(), c.margin) << c.blur << "," << c.y;
        EXPECT_EQ(shadow.geometry(), QRect(50, 40, 100, 60).adjusted(-c.margin, -c.margin, c.margin, c.margin));
        EXPECT_FALSE(shadow.isHidden());
    }
    QWidget desk;
    DVBoxShadow shadow(&desk);
    shadow.updateShadow(QRect(0, 0, 100, 60), 0, shadowSettings(20, 4), true);
    // The margin of 26 on both sides makes 100 + 52 by 60 + 52. The rendered size is a quarter of
    // that per side, 38 x 28, yet the pixmap handed out has the full size again.
    EXPECT_EQ(shadow.size(), QSize(152, 112));
    EXPECT_EQ(shadow.renderedSize(), QSize(38, 28));
    EXPECT_EQ(shadow.shadowPixmap().size(), QSize(152, 112));
}

TEST(DVBoxShadow, HiddenWithoutBlurOpacityOrWhenOff)
{
    QWidget desk;
    DVBoxShadow shadow(&desk);
    EXPECT_TRUE(shadow.isHidden());
    shadow.updateShadow(QRect(0, 0, 100, 60), 0, shadowSettings(20, 4), true);
    EXPECT_FALSE(shadow.isHidden());
    shadow.updateShadow(QRect(0, 0, 100, 60), 0, shadowSettings(0, 4), true);
    EXPECT_TRUE(shadow.isHidden());
    shadow.updateShadow(QRect(0, 0, 100, 60), 0, shadowSettings(20, 4, 0.0), true);
    EXPECT_TRUE(shadow.isHidden());
    // The settings still say enabled here, so it is the last argument alone that hides the shadow.
    // The call after it proves that hiding is not final.
    shadow.updateShadow(QRect(0, 0, 100, 60), 0, shadowSettings(20, 4), false);
    EXPECT_TRUE(shadow.isHidden());
    shadow.updateShadow(QRect(0, 0, 100, 60), 0, shadowSettings(20, 4), true);
    EXPECT_FALSE(shadow.isHidden());
}

TEST(DVBoxShadow, InteriorErasedAndShadowBelowAndRoundedCorners)
{
    QWidget desk;
    desk.resize(400, 300);
    DVBoxShadow shadow(&desk);
    shadow.updateShadow(QRect(100, 80, 160, 100), 0, shadowSettings(20, 4, 0.8), true);
    const QImage image = shadow.shadowPixmap().toImage();
    // Pixmap coordinates start at the shadow's outer corner, so the window covers (m, m) to (m +
    // 159, m + 99) and every probe below adds m.
    const int m = shadow.margin();
    EXPECT_EQ(qAlpha(image.pixel(m + 80, m + 50)), 0);      // under the window
    EXPECT_EQ(qAlpha(image.pixel(m + 2, m + 2)), 0);        // its corner too, radius 0
    EXPECT_GT(qAlpha(image.pixel(m + 80, m + 100 + 2)), 60); // below it: the offset shape
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                 // far corner: nothing
    // With radius 0 the shape's own corners are still rounded (radius 7):
    // the shape's corner pixel is fainter than its edge at the same depth.
    const int bottom = m + 4 + 100 - 2;
    EXPECT_LT(qAlpha(image.pixel(m + 1, bottom)), qAlpha(image.pixel(m + 80, bottom)));
    desk.show();
    saveShot(&desk, QStringLiteral("box-shadow"));
}

TEST(BoxDropOverlay, ZonesAndTextsOrOnlyTheVeilWhenTooSmall)
{
    QWidget box;
    paintAsBoxPanel(&box);
    box.resize(320, 200);
    // Created before box.show(), which shows the children of the box along with it.
    auto *overlay = new BoxDropOverlay(&box);
    overlay->setGeometry(0, 0, 320, 200);
    overlay->hoveredZone = 1;
    box.show();
    const QImage image = box.grab().toImage();
    saveShot(&box, QStringLiteral("box-drop-overlay"));
    // The hovered right zone is lighter than the left one away from the texts.
    EXPECT_GT(qGray(image.pixel(240, 30)), qGray(image.pixel(80, 30)));
    // Both zones carry white text somewhere along their middle row band.
    auto hasWhite = [&](int x0, int x1) {
        // The band is centred on y = 100, half the overlay's height. Text is searched for in an
        // area because its exact pixels depend on the font.
        for (int y = 85; y < 115; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (qGray(image.pixel(x, y)) > 230) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(hasWhite(10, 150));
    EXPECT_TRUE(hasWhite(170, 310));
    // The dashed frame at (2, 2)..(W - 4, H - 4).
    bool frame = false;
    // A run of pixels is scanned, since a single one could fall into a gap between two dashes.
    for (int x = 2; x < 60; ++x) {
        frame = frame || qGray(image.pixel(x, 2)) > 150;
    }
    EXPECT_TRUE(frame);

    // At 28 px wide there is no room for zones, so every pixel must equal the first one.
    overlay->setGeometry(0, 0, 28, 200);
    const QImage small = overlay->grab().toImage();
    const QRgb veil = small.pixel(0, 0);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            ASSERT_EQ(small.pixel(x, y), veil) << x << "," << y;
        }
    }
}

} // namespace

// The colours of a box's texts against every box colour the appearance page
// offers, at several transparencies, over dark, middle and light desktops.
#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/core/theme/BoxPalettes.h"

#include <gtest/gtest.h>

namespace {

// The #AARRGGBB form keeps the alpha of a colour visible in a failure message, where the shorter
// #RRGGBB form would drop it.
std::string colourText(const QColor &c)
{
    return c.name(QColor::HexArgb).toStdString();
}

TEST(BoxTextPaletteTest, ContrastFollowsWcag)
{
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21. The swapped
    // pair below must give the same, as the lighter colour goes on top whichever argument it is.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01); // WCAG's well-known grey
    EXPECT_EQ(compositeOver(QColor(255, 255, 255, 0), QColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(compositeOver(QColor(255, 0, 0, 255), QColor(10, 20, 30)), QColor(255, 0, 0));
    // Partial cover mixes by alpha: 255 * 128 / 255 + 0 = 128 per channel. The two lines above pin
    // the ends, where alpha 0 leaves the ground and alpha 255 hides it.
    EXPECT_EQ(compositeOver(QColor(255, 255, 255, 128), QColor(0, 0, 0)), QColor(128, 128, 128));
}

TEST(BoxTextPaletteTest, EveryTextKeepsItsContrastOnEveryBoxColour)
{
    const struct {
        QColor desk;
        const char *why;
    } desks[] = {
        {QColor(16, 16, 20), "a dark desktop (and none at all)"},
        {QColor(120, 120, 120), "a middle grey, where white and black texts are close"},
        {QColor(60, 110, 170), "a blue wallpaper"},
        {QColor(250, 250, 250), "a white wallpaper"},
    };
    // The appearance page's transparency slider: opaque, light, default, nearly clear.
    const int transparencies[] = {0, 30, 65, 90};
    // Each swatch is tried in 4 x 4 = 16 combinations, so one unreadable mix fails under its own
    // `where` text.
    for (const QColor &swatch : backgroundPalette()) {
        for (const int trans : transparencies) {
            for (const auto &desk : desks) {
                QColor fill = swatch;
                // Multiplying before dividing keeps the integer arithmetic from collapsing to 0:
                // 65 % transparency gives 35 * 255 / 100 = 89, and 0 % gives 255.
                fill.setAlpha((100 - trans) * 255 / 100);
                // The palette is chosen for the colour that ends up on screen, not for the swatch,
                // so the same swatch may need other texts over another desktop.
                const QColor bg = compositeOver(fill, desk.desk);
                const BoxTextPalette p = boxTextPalette(bg);
                const std::string where =
                    colourText(swatch) + " at " + std::to_string(trans) + "% over " + desk.why;
                // One text colour has to serve all three tab fills, and each fill is laid over the
                // box background before it is measured.
                for (const QColor &tab : {p.normalFill, p.hoverFill, p.selectedFill}) {
                    EXPECT_GE(contrastRatio(p.text, compositeOver(tab, bg)), kBoxTextContrast) << "tab text, " << where;
                }
                EXPECT_GE(contrastRatio(p.activeText, compositeOver(p.selectedFill, bg)), kBoxTextContrast)
                    << "current tab, " << where;
                EXPECT_GE(contrastRatio(p.title, bg), kBoxTextContrast) << "title, " << where;
                // The hint is composited first, so that the colour measured is the blended one a
                // user sees.
                EXPECT_GE(contrastRatio(compositeOver(p.hint, bg), bg), kBoxTextContrast) << "hint, " << where;
                EXPECT_NE(p.hint.alpha(), 0) << where;
                // The search field puts a fill of its own on the box, so its two texts are
                // measured against that mix instead of `bg`.
                const QColor field = compositeOver(kBoxSearchFieldFill, bg);
                EXPECT_GE(contrastRatio(p.fieldText, field), kBoxTextContrast) << "search text, " << where;
                EXPECT_GE(contrastRatio(compositeOver(p.fieldHint, field), field), kBoxTextContrast)
                    << "search placeholder, " << where;
            }
        }
    }
}

TEST(BoxTextPaletteTest, DarkBoxesKeepTheirWhiteTextsAndLightOnesTurnDark)
{
    const struct {
        QColor bg;
        bool darkText;
        QColor active;
        const char *why;
    } rows[] = {
        {QColor(16, 16, 20), false, QColor(255, 255, 0), "the default dark box keeps white names and a yellow current tab"},
        {QColor(0x01, 0x47, 0x9D), false, QColor(255, 255, 0), "deep blue reads white"},
        {QColor(0xFF, 0xF0, 0x02), true, QColor(0, 51, 153), "the yellow swatch reads dark"},
        {QColor(0x8C, 0xA5, 0xE8), true, QColor(0, 51, 153), "light blue reads dark"},
        {QColor(239, 239, 239), true, QColor(0, 51, 153), "a light grey window reads dark"},
    };
    for (const auto &row : rows) {
        const BoxTextPalette p = boxTextPalette(row.bg);
        EXPECT_EQ(p.darkText, row.darkText) << row.why;
        EXPECT_EQ(p.activeText, row.active) << row.why;
        // Readable is not enough for the current tab: its colour must also differ from that of the
        // other tabs' names.
        EXPECT_NE(p.activeText, p.text) << row.why << ": the current tab stands out";
    }
}

} // namespace

/*
 * Checks that the hover and selected badges are built at a size that follows the shell's stock
 * link icon. Each case installs an icon source, runs initDesktopGlobals and then inspects the two
 * shared pixmaps. The source has to be installed before that call.
 */
#include "dovrel/items/grid/DeskGlobals.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "support/TestEnv.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Counts pixels at least half opaque, so faint edges are left out.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) >= 128;
    return count;
}

class DeskBadges : public dvtest::TempEnvTest {
protected:
    // The icon source and both pixmaps are global and would otherwise leak into later tests.
    void TearDown() override
    {
        setStockLinkIconSource(nullptr);
        badgeHoverPixmap() = QPixmap();
        badgeSelectedPixmap() = QPixmap();
        dvtest::TempEnvTest::TearDown();
    }
};

struct BadgeCase {
    int stockPixels; // 0: the shell gives no stock icon
    int badgePixels;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadgeCase.
void PrintTo(const BadgeCase &c, std::ostream *os)
{
    *os << "stock " << c.stockPixels << " px -> badge " << c.badgePixels << " px";
}

class DeskBadgeSizes : public DeskBadges, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(DeskBadgeSizes, BadgesComeFromTheBuiltInPicturesAtTheStockIconsScale)
{
    const int stock = GetParam().stockPixels;
    // stock is captured by value, as the stored source outlives this function's locals until
    // TearDown.
    setStockLinkIconSource([stock] {
        if (stock == 0)
            return QImage();
        QImage image(stock, stock, QImage::Format_ARGB32);
        // Opaque to the corners, so a badge copied from it would fail the corner checks below.
        image.fill(Qt::blue);
        return image;
    });
    initDesktopGlobals(60000);

    const QSize expected(GetParam().badgePixels, GetParam().badgePixels);
    const QImage hover = badgeHoverPixmap().toImage();
    const QImage selected = badgeSelectedPixmap().toImage();
    ASSERT_FALSE(hover.isNull());
    ASSERT_FALSE(selected.isNull());
    EXPECT_EQ(hover.size(), expected);
    EXPECT_EQ(selected.size(), expected);
    // Real pictures: a see-through corner and a visible box, different for the two states.
    EXPECT_EQ(qAlpha(hover.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(selected.pixel(0, 0)), 0);
    EXPECT_GT(opaquePixels(hover), expected.width() * 2);
    // For a 19-pixel badge this asks for more than 120 of 361 pixels, against 38 for hover.
    EXPECT_GT(opaquePixels(selected), expected.width() * expected.height() / 3);
    EXPECT_NE(hover, selected);
}

INSTANTIATE_TEST_SUITE_P(StockIcons, DeskBadgeSizes,
                         ::testing::Values(BadgeCase{48, 19}, BadgeCase{40, 16}, BadgeCase{0, 26}),
                         [](const ::testing::TestParamInfo<BadgeCase> &info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique.
                             return info.param.stockPixels > 0 ? "stock_" + std::to_string(info.param.stockPixels)
                                                            : std::string("no_stock_icon");
                         });

} // namespace

/*
 * Paints single desktop items into an off-screen image and judges the result by sampled pixels:
 * icons are plain red, badges green or blue and the ground black, so the layers are told apart by
 * colour. An item is laid out in a cell of a test grid, its state bits are set by hand, and
 * paintItem hands it a painter. Painting also depends on process-wide settings (badge pixmaps, the
 * badge switch, label expansion and the clipboard), which the fixture resets around the tests.
 */
#include "DeskGridTestGrid.h"

#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/labels/LabelCache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

const QString kLongPaintName = QStringLiteral("Quarterly report of the northern region final version two");

QImage paintItem(const DeskGridItem &item, bool background = true, bool label = true)
{
    QImage image(160, 200, QImage::Format_ARGB32_Premultiplied);
    // Over opaque black, a translucent white fill of alpha n comes out as grey n, so the expected
    // levels can be read straight from the picture.
    image.fill(Qt::black);
    QPainter painter(&image);
    item.Paint(&painter, background, label);
    return image;
}

bool near(QRgb pixel, int r, int g, int b, int tolerance = 2)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

// Whether any pixel of the row span [x0, x1] at y is lighter than black.
bool inked(const QImage &image, int y, int x0, int x1)
{
    for (int x = x0; x <= x1; ++x) {
        // The limit of 40 lies below both the hover fill (0x38 = 56) and the selection fill (0x60
        // = 96), so a background in the row counts as ink just as text does.
        if (qGray(image.pixel(x, y)) > 40) {
            return true;
        }
    }
    return false;
}

class DeskGridItemPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QPixmap selected(10, 10);
        selected.fill(Qt::green);
        QPixmap hover(10, 10);
        hover.fill(Qt::blue);
        // The badges have to be in place before the item is laid out below, because badgeRect
        // takes its size from the pixmap.
        badgeSelectedPixmap() = selected;
        badgeHoverPixmap() = hover;
        expandSelectedLabel() = true;
        showSelectBadge() = true;
        grid = makeTestGrid(QSize(75, 100), 2, 1);
        item = placedItem(grid->cells[0], QStringLiteral("Doc"));
    }
    void TearDown() override
    {
        badgeSelectedPixmap() = QPixmap();
        badgeHoverPixmap() = QPixmap();
        expandSelectedLabel() = true;
        showSelectBadge() = true;
        // An unrelated path without the cut mark keeps later tests from seeing their items as cut.
        setClipboardFiles({QStringLiteral("/nothing")}, false);
    }
    // Members are destroyed in reverse order, so the item goes first, while the cell it points to
    // still exists.
    std::unique_ptr<GridScreenInfo> grid;
    std::unique_ptr<DeskGridItem> item;
};

TEST_F(DeskGridItemPaintTest, BackgroundsOfEveryState)
{
    // (3, 30) lies in the hit area beside the icon; (37, 5) on its top edge.
    const QPoint inside(3, 30);
    const QPoint edge(37, 5);
    const QPoint icon(37, 30);
    const struct {
        std::uint32_t state;
        int fill;   // grey level of the background over black
        int border; // grey level of the top edge
        QColor badge;
    } cases[] = {
        {1, 0, 0, QColor()},
        {1 | DeskGridItem::kStateHover, 0x38, 255, Qt::blue},
        {1 | DeskGridItem::kStateSelected, 0x60, 255, Qt::green},
        // Selected and hovered: the selected fill, then 0x5a of white over it.
        {1 | DeskGridItem::kStateSelected | DeskGridItem::kStateHover, 0x60 + (255 - 0x60) * 0x5a / 255, 255,
         Qt::green},
    };
    for (const auto &c : cases) {
        item->state = c.state;
        const QImage image = paintItem(*item);
        EXPECT_TRUE(near(image.pixel(inside), c.fill, c.fill, c.fill)) << c.state << " " << qGray(image.pixel(inside));
        EXPECT_TRUE(near(image.pixel(edge), c.border, c.border, c.border)) << c.state;
        EXPECT_TRUE(near(image.pixel(icon), 255, 0, 0)) << c.state;
        // Three pixels in from the corner is inside the 10 by 10 badge and also over the icon, so
        // the red icon shows there when no badge is drawn.
        const QPoint badge = item->badgeRect.topLeft() + QPoint(3, 3);
        if (c.badge.isValid()) {
            EXPECT_TRUE(near(image.pixel(badge), c.badge.red(), c.badge.green(), c.badge.blue())) << c.state;
        } else {
            EXPECT_TRUE(near(image.pixel(badge), 255, 0, 0)) << c.state;
        }
        // Without the background only the icon and label are painted.
        const QImage bare = paintItem(*item, false);
        EXPECT_TRUE(near(bare.pixel(inside), 0, 0, 0)) << c.state;
        EXPECT_TRUE(inked(bare, item->labelRect.center().y(), item->labelRect.left(), item->labelRect.right()));
    }
    if (::testing::Test::HasFailure()) {
        paintItem(*item).save(QStringLiteral("desk-item-paint-failure.png"));
    }
}

TEST_F(DeskGridItemPaintTest, BadgesFollowTheSetting)
{
    item->state = 1 | DeskGridItem::kStateSelected;
    showSelectBadge() = false;
    const QImage image = paintItem(*item);
    EXPECT_TRUE(near(image.pixel(item->badgeRect.topLeft() + QPoint(3, 3)), 255, 0, 0));
}

TEST_F(DeskGridItemPaintTest, SelectedItemShowsItsWholeLabelWhileAlone)
{
    auto longItem = placedItem(grid->cells[1], kLongPaintName);
    const int below = longItem->labelRect.bottom() + 4; // a row of the third line
    ASSERT_LT(below, longItem->fullLabelRect.bottom());
    const int x0 = longItem->labelRect.left();
    const int x1 = longItem->labelRect.right();

    EXPECT_FALSE(inked(paintItem(*longItem), below, x0, x1));
    longItem->state |= DeskGridItem::kStateSelected;
    const QImage expanded = paintItem(*longItem);
    EXPECT_TRUE(inked(expanded, below, x0, x1));
    // The selection background covers the full label too.
    EXPECT_TRUE(near(expanded.pixel(longItem->fullHitRect.left() + 1, longItem->fullHitRect.bottom() - 3), 0x60, 0x60,
                     0x60));

    // Several selected items: two lines only.
    expandSelectedLabel() = false;
    // This row also lies below the short hit area, which ends 2 pixels under the two-line label,
    // so the selection fill must not reach it either.
    EXPECT_FALSE(inked(paintItem(*longItem), below, x0, x1));
    // The background is off too, since its fill alone would count as ink.
    const QImage noLabel = paintItem(*longItem, false, false);
    EXPECT_FALSE(inked(noLabel, longItem->labelRect.top() + 3, x0, x1));
}

TEST_F(DeskGridItemPaintTest, CutItemsAreHalfTransparent)
{
    item->path = QStringLiteral("/desk/Doc.txt");
    setClipboardFiles({item->path}, true);
    ASSERT_TRUE(item->IsCut());
    const QImage image = paintItem(*item);
    // Red at half opacity over black is about 255 / 2 = 128.
    EXPECT_TRUE(near(image.pixel(37, 30), 128, 0, 0, 3));
    setClipboardFiles({item->path}, false);
    EXPECT_TRUE(near(paintItem(*item).pixel(37, 30), 255, 0, 0));
}

TEST_F(DeskGridItemPaintTest, OverlayIsDrawnOverTheIcon)
{
    // Built by hand because the overlay must be set before SetCellGeometry, which makes the scaled
    // pixmaps and overlayRect.
    auto linked = std::make_unique<DeskGridItem>(grid->cells[1]);
    linked->name = QStringLiteral("Link");
    linked->icon = solidIcon(Qt::red, QSize(128, 128));
    linked->overlay = solidIcon(Qt::yellow, QSize(16, 16));
    linked->SetCellGeometry(grid->cells[1]->rect, QSize(48, 48));
    const QImage image = paintItem(*linked);
    EXPECT_TRUE(near(image.pixel(linked->overlayRect.center()), 255, 255, 0));
    EXPECT_TRUE(near(image.pixel(linked->iconRect.center()), 255, 0, 0));
}

TEST_F(DeskGridItemPaintTest, PaintsWithoutAPainterOrAGrid)
{
    // With a null painter the call only has to return; there is no picture to look at.
    item->Paint(nullptr, true, true);
    item->cell = nullptr; // a detached item still paints at its last place
    item->state = 1 | DeskGridItem::kStateHover;
    const QImage image = paintItem(*item);
    EXPECT_TRUE(near(image.pixel(3, 30), 0x38, 0x38, 0x38));
}

} // namespace

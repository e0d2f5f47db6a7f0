#include "DeskGridTestGrid.h"
#include "GridItemTestShell.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/labels/LabelRender.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace {

int lineHeight()
{
    return QFontMetrics(iconTitleHFont(testLabelFont())).height();
}

const QString kLongName = QStringLiteral("Quarterly report of the northern region final version two");

class DeskGridItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QPixmap badge(12, 12);
        badge.fill(Qt::green);
        badgeHoverPixmap() = badge;
        badgeSelectedPixmap() = badge;
    }
    void TearDown() override
    {
        badgeHoverPixmap() = QPixmap();
        badgeSelectedPixmap() = QPixmap();
    }
};

TEST_F(DeskGridItemTest, IconSizeTable)
{
    const struct {
        int requested;
        int cellWidth;
        int expected;
    } cases[] = {
        {48, 75, 48},  // trunc(75 * 0.6) = 45, snapped to 48
        {48, 40, 32},  // request not below the cell: 40 - 8
        {32, 100, 40}, // 40 is 8 from both 32 and 48: kept
        {32, 75, 32},  // 30 snaps to 32
        {96, 100, 96}, // 90 snaps to 96
        {96, 80, 72},  // 72 is 8 from 64: kept; the request is not below the cell: 80 - 8
        {48, 110, 64}, // 66 snaps to 64
        {40, 75, 40},  // another size stands for itself
        {37, 60, 32},
        {51, 50, 42},  // request above the cell: 50 - 8
        {45, 45, 36},  // 45 - 8 = 37, made even
    };
    for (const auto &c : cases) {
        EXPECT_EQ(deskIconPixelSize(c.requested, c.cellWidth), c.expected) << c.requested << " in " << c.cellWidth;
    }
}

TEST_F(DeskGridItemTest, SetCellGeometryNumbers)
{
    const int line = lineHeight();
    const struct {
        QSize cell;
        int request;
        QRect icon;
    } cases[] = {
        {QSize(75, 100), 48, QRect(13, 7, 48, 48)},
        {QSize(40, 90), 48, QRect(4, 7, 32, 32)},
        {QSize(100, 120), 32, QRect(30, 7, 40, 40)},
        {QSize(110, 130), 96, QRect(7, 7, 96, 96)}, // trunc(99) snaps to 96
    };
    for (const auto &c : cases) {
        auto grid = makeTestGrid(c.cell, 2, 2);
        grid->iconSize = QSize(c.request, c.request);
        DeskGridInfo *cell = grid->cells[3]; // the cell at (1, 1)
        auto item = placedItem(cell, QStringLiteral("Doc"));
        const QRect r = cell->rect;
        const QRect icon = c.icon.translated(r.topLeft());
        EXPECT_EQ(item->cellRect, r);
        EXPECT_EQ(item->sizeSpec, QSize(c.request, c.request));
        EXPECT_EQ(item->iconRect, icon);
        EXPECT_EQ(item->badgeRect, QRect(icon.topLeft(), QSize(12, 12)));
        EXPECT_EQ(item->iconPixmap.size(), icon.size());
        EXPECT_EQ(item->labelText, QStringLiteral("Doc"));
        EXPECT_EQ(item->labelRect, QRect(r.left() + 2, icon.bottom() + 3, r.width() - 4, line));
        EXPECT_EQ(item->fullLabelRect, item->labelRect);
        EXPECT_EQ(item->hitRect, QRect(QPoint(r.left(), r.top() + 5), QPoint(r.right(), item->labelRect.bottom() + 2)));
        EXPECT_EQ(item->fullHitRect, item->hitRect);
        EXPECT_FALSE(item->overlayRect.isValid());
    }
}

TEST_F(DeskGridItemTest, LongLabelsAndEmptyLabels)
{
    const int line = lineHeight();
    auto grid = makeTestGrid(QSize(75, 100), 2, 1);
    auto item = placedItem(grid->cells[0], kLongName);
    EXPECT_EQ(item->labelRect.height(), 2 * line);
    EXPECT_GT(item->fullLabelRect.height(), 2 * line);
    EXPECT_EQ(item->fullLabelRect.topLeft(), item->labelRect.topLeft());
    EXPECT_GT(item->fullHitRect.bottom(), item->hitRect.bottom());
    EXPECT_GT(item->fullLabelRect.bottom(), item->cellRect.bottom()); // may reach below the cell

    auto unnamed = placedItem(grid->cells[1], QString());
    EXPECT_TRUE(unnamed->labelRect.isEmpty());
    EXPECT_TRUE(unnamed->fullLabelRect.isEmpty());
    // The empty label still has its top under the icon: the hit area ends there.
    EXPECT_EQ(unnamed->hitRect, QRect(QPoint(75, 5), QPoint(149, unnamed->iconRect.bottom() + 4)));

    // Laid out without a cell, the label stays unset and the hit area is empty.
    DeskGridItem detached;
    detached.name = QStringLiteral("Doc");
    detached.SetCellGeometry(QRect(0, 0, 75, 100), QSize(48, 48));
    EXPECT_FALSE(detached.labelRect.isValid());
    EXPECT_EQ(detached.hitRect, QRect(QPoint(0, 5), QPoint(74, 4)));
    EXPECT_TRUE(detached.hitRect.isEmpty());
}

TEST_F(DeskGridItemTest, WideIconsStandOnTheBottomAndOverlaysSitBottomLeft)
{
    auto grid = makeTestGrid(QSize(75, 100), 1, 1);
    auto item = std::make_unique<DeskGridItem>(grid->cells[0]);
    item->name = QStringLiteral("Wide");
    item->icon = solidIcon(Qt::blue, QSize(64, 32));
    item->overlay = solidIcon(Qt::yellow, QSize(16, 16));
    item->SetCellGeometry(grid->cells[0]->rect, QSize(48, 48));
    EXPECT_EQ(item->iconPixmap.size(), QSize(48, 24));
    EXPECT_EQ(item->iconRect, QRect(13, 31, 48, 24)); // bottom stays at 54
    EXPECT_EQ(item->overlayPixmap.size(), QSize(16, 16));
    EXPECT_EQ(item->overlayRect, QRect(13, 54 - 16, 16, 16));
    // The label follows the icon's bottom, unchanged.
    EXPECT_EQ(item->labelRect.top(), 57);

    // An overlay as large as the icon shrinks to half its side in the corner,
    // so the icon shows beside the arrow.
    auto big = std::make_unique<DeskGridItem>(grid->cells[0]);
    big->icon = solidIcon(Qt::blue);
    big->overlay = solidIcon(Qt::yellow, QSize(48, 48));
    big->SetCellGeometry(grid->cells[0]->rect, QSize(48, 48));
    EXPECT_EQ(big->overlayRect, QRect(big->iconRect.left(), big->iconRect.bottom() - 24, 24, 24));
    EXPECT_EQ(big->overlayPixmap.size(), QSize(24, 24));
}

TEST_F(DeskGridItemTest, MoveToCell)
{
    auto grid = makeTestGrid(QSize(75, 100), 3, 1);
    auto item = placedItem(grid->cells[0], kLongName);
    const DeskGridItem before = *item;

    // Occupied cell, or an item that still has its cell: refused, nothing changes.
    auto other = placedItem(grid->cells[1], QStringLiteral("Other"));
    grid->cells[0]->item = nullptr;
    item->cell = nullptr;
    EXPECT_FALSE(item->MoveToCell(grid->cells[1], false));
    EXPECT_EQ(item->cell, nullptr);
    EXPECT_EQ(item->iconRect, before.iconRect);
    EXPECT_FALSE(other->MoveToCell(grid->cells[2], false));
    EXPECT_FALSE(item->MoveToCell(nullptr, false));

    // Same size: every rectangle shifts, the pixmap is kept.
    ASSERT_TRUE(item->MoveToCell(grid->cells[2], false));
    EXPECT_EQ(item->cell, grid->cells[2]);
    EXPECT_EQ(grid->cells[2]->item, item.get());
    const QPoint delta(150, 0);
    EXPECT_EQ(item->cellRect, grid->cells[2]->rect);
    EXPECT_EQ(item->iconRect, before.iconRect.translated(delta));
    EXPECT_EQ(item->labelRect, before.labelRect.translated(delta));
    EXPECT_EQ(item->fullLabelRect, before.fullLabelRect.translated(delta));
    EXPECT_EQ(item->hitRect, before.hitRect.translated(delta));
    EXPECT_EQ(item->fullHitRect, before.fullHitRect.translated(delta));
    EXPECT_EQ(item->badgeRect, before.badgeRect.translated(delta));
    EXPECT_FALSE(item->overlayRect.isValid()); // an invalid rectangle stays as it was
    EXPECT_EQ(item->iconPixmap.cacheKey(), before.iconPixmap.cacheKey());

    // Another size lays the item out anew.
    auto small = makeTestGrid(QSize(40, 90), 1, 1);
    small->cells[0]->rect.moveTo(300, 0);
    grid->cells[2]->item = nullptr;
    item->cell = nullptr;
    ASSERT_TRUE(item->MoveToCell(small->cells[0], false));
    EXPECT_EQ(item->iconRect, QRect(304, 7, 32, 32));
    EXPECT_EQ(item->iconPixmap.size(), QSize(32, 32));
}

TEST_F(DeskGridItemTest, LayoutLabelNeedsACellWithAGrid)
{
    auto grid = makeTestGrid(QSize(75, 100), 1, 1);
    auto item = placedItem(grid->cells[0], QStringLiteral("Doc"));
    const QRect label = item->labelRect;
    item->cell = nullptr;
    item->name = kLongName;
    item->LayoutLabel();
    EXPECT_EQ(item->labelRect, label);
    EXPECT_EQ(item->labelText, QStringLiteral("Doc"));
    EXPECT_EQ(item->LabelFont(), iconTitleFontScaled(1.0));

    DeskGridInfo loose; // a cell without a grid
    item->cell = &loose;
    item->LayoutLabel();
    EXPECT_EQ(item->labelRect, label);
    item->cell = grid->cells[0];
    item->LayoutLabel();
    EXPECT_EQ(item->labelText, kLongName);
    EXPECT_EQ(item->labelRect.height(), 2 * lineHeight());
}

TEST_F(DeskGridItemTest, EditorRectangle)
{
    const QFontMetrics metrics(testLabelFont());
    auto grid = makeTestGrid(QSize(75, 100), 1, 1);
    auto item = placedItem(grid->cells[0], QStringLiteral("Doc"));
    QRect editor = item->EditorRect();
    EXPECT_EQ(editor.width(), 56); // short text: the least width
    EXPECT_EQ(editor.left(), (item->labelRect.left() + item->labelRect.right()) / 2 - 28);
    EXPECT_EQ(editor.top(), item->labelRect.top() - 1);
    EXPECT_EQ(editor.height(), metrics.height() + 3);

    item->name = kLongName;
    item->LayoutLabel();
    editor = item->EditorRect();
    EXPECT_EQ(editor.width(), 75 + 8); // capped at the cell plus 8
    item->state |= DeskGridItem::kStateSelected;
    const QRect full = item->fullLabelRect;
    EXPECT_EQ(item->EditorRect().left(), (full.left() + full.right()) / 2 - 83 / 2);

    // At scale 1.5 every allowance grows.
    auto scaled = makeTestGrid(QSize(75, 100), 1, 1, 1.5);
    auto big = placedItem(scaled->cells[0], QStringLiteral("Doc"));
    EXPECT_EQ(big->EditorRect().width(), 84);
    EXPECT_EQ(big->EditorRect().height(), metrics.height() + 5); // round(4.5) = 5

    // Without a label: the cell is the reference, the top is the icon's bottom.
    auto nameless = placedItem(grid->cells[0], QString());
    EXPECT_EQ(nameless->EditorRect().top(), nameless->iconRect.bottom());
    EXPECT_EQ(nameless->EditorRect().left(), (0 + 74) / 2 - 28);
}

TEST_F(DeskGridItemTest, RenameSpecialFolder)
{
    ScopedItemShell shell;
    auto grid = makeTestGrid(QSize(75, 100), 1, 1);
    auto item = placedItem(grid->cells[0], QStringLiteral("Doc"));
    EXPECT_FALSE(item->RenameSpecialFolder(QStringLiteral("X"))); // a plain item
    EXPECT_TRUE(shell.shell->renames.isEmpty());

    item->csidl = 10;
    shell.shell->renameResult = false;
    EXPECT_FALSE(item->RenameSpecialFolder(QStringLiteral("Bin")));
    EXPECT_EQ(item->name, QStringLiteral("Doc"));

    shell.shell->renameResult = true;
    EXPECT_TRUE(item->RenameSpecialFolder(kLongName));
    EXPECT_EQ(item->name, kLongName);
    EXPECT_EQ(item->labelText, kLongName);
    EXPECT_EQ(item->labelRect.height(), 2 * lineHeight());
    EXPECT_EQ(shell.shell->renames.size(), 2);
}

} // namespace

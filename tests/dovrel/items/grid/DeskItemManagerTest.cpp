/*
 * Checks the desktop grid from plain cell arithmetic up to the manager that places, saves and
 * paints items. Fake screens are cut into whole cells, stored nodes are matched to cells by
 * position, and a node whose cell is taken or off the grid moves to a free one. The layout can be
 * dumped to a document, written as JSON and loaded again; layout files are kept apart by screen
 * set and icon size. gridEnv stands for the stored settings that Load reads, so a test fills it in
 * before loading.
 */
#include "DeskManagerFixture.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/items/grid/DeskGlobals.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/grid/GridGeomLog.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

namespace {

// One row of the cell-count table: the unscaled cell metric and the screen scale go in, and the
// scaled cell size and the number of whole cells in a 1920 by 1040 work area come out.
struct CellCountCase {
    QSize metric;
    double ratio;
    QSize cell;
    int columns;
    int rows;
};

// gtest finds this through argument-dependent lookup and uses it to describe a failing row instead
// of dumping the bytes of the struct.
void PrintTo(const CellCountCase &c, std::ostream *os)
{
    *os << "metric " << c.metric.width() << "x" << c.metric.height() << " scale " << c.ratio << " -> "
        << c.columns << "x" << c.rows << " cells of " << c.cell.width();
}

class GridCellCount : public ::testing::TestWithParam<CellCountCase> {};

// The metric is multiplied by the scale and rounded, then the work area is divided and the
// remainder dropped. At scale 1.5, 75 becomes 112.5 and so 113; 1920 / 113 and 1040 / 113 leave 16
// by 9 cells. A zero metric falls back to 75, and a zero scale counts as 1.
TEST_P(GridCellCount, CutsTheWorkAreaIntoWholeScaledCells)
{
    const CellCountCase &c = GetParam();
    const ScreenInfo screen = fakeScreen(QStringLiteral("M"), QRect(0, 0, 1920, 1040), true, c.ratio);
    const auto grid = newGridScreen(screen, c.metric, QSize(48, 48));
    EXPECT_EQ(grid->cellSize, c.cell);
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_EQ(grid->rows, c.rows);
    // An ASSERT, because last() below must not be called on an empty list.
    ASSERT_EQ(grid->cells.size(), c.columns * c.rows);
    const DeskGridInfo *last = grid->cells.last();
    EXPECT_EQ(last->rect, QRect((c.columns - 1) * c.cell.width(), (c.rows - 1) * c.cell.height(), c.cell.width(),
                                c.cell.height()));
    EXPECT_EQ(last->index, c.columns * c.rows - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridCellCount,
                         ::testing::Values(CellCountCase{{75, 75}, 1.0, {75, 75}, 25, 13},
                                           CellCountCase{{75, 75}, 1.5, {113, 113}, 16, 9},
                                           CellCountCase{{0, 0}, 1.0, {75, 75}, 25, 13},
                                           CellCountCase{{75, 75}, 0.0, {75, 75}, 25, 13}),
                         [](const ::testing::TestParamInfo<CellCountCase> &info) {
                             // "metric_75_scale_1_5": the row's metric and scale, with "_" for the point.
                             std::string scale = QString::number(info.param.ratio).replace('.', '_').toStdString();
                             // gtest allows only letters, digits and underscores in these names
                             // and needs them to be unique. The metric and scale together are
                             // enough for that here: 75 with 1, 75 with 1.5, 0 with 1 and 75 with
                             // 0.
                             return "metric_" + std::to_string(info.param.metric.width()) + "_scale_" + scale;
                         });

// If not even one cell of the new size fits, gridBuildCells returns false and leaves both the
// cells and cellSize as they were. The two must stay in step, since a point is turned into a cell
// by dividing by cellSize.
TEST(GridScreen, AWorkAreaWithoutAWholeCellKeepsItsOldCells)
{
    ScreenInfo screen = fakeScreen(QStringLiteral("M"), QRect(0, 0, 300, 150));
    const auto grid = newGridScreen(screen, QSize(75, 75), QSize(48, 48));
    ASSERT_EQ(grid->cells.size(), 8);
    EXPECT_FALSE(gridBuildCells(*grid, QSize(400, 400)));
    EXPECT_EQ(grid->cells.size(), 8);
    EXPECT_EQ(grid->columns, 4);
    // The kept cells are still found by the cell arithmetic.
    EXPECT_EQ(grid->cellSize, QSize(75, 75));
    // 160 / 75 is column 2 and 80 / 75 is row 1. Cells are stored row by row, so the index is 1 *
    // 4 + 2 = 6.
    const QPoint at = gridColumnRowAt(*grid, QPoint(160, 80));
    EXPECT_EQ(gridCell(*grid, at.x(), at.y()), grid->cells.at(6));

    ScreenInfo tiny = fakeScreen(QStringLiteral("T"), QRect(0, 0, 50, 50));
    const auto empty = newGridScreen(tiny, QSize(75, 75), QSize(48, 48));
    EXPECT_TRUE(empty->cells.isEmpty());
    EXPECT_EQ(empty->cellSize, QSize(75, 75));
}

class DeskGridModel : public DeskManagerTest {};

// The walk goes down one column of 13 cells, then takes the same column number on the next screen.
// Positions 0 to 12 are column 0 of A, 13 to 25 column 0 of B, and 26 starts column 1 of A. B runs
// out after 20 columns, so from position 40 * 13 = 520 on only columns 20 to 24 of A remain.
// orderId repeats the position in cellOrder.
TEST_F(DeskGridModel, CellOrderInterleavesAdjacentScreensColumnByColumn)
{
    DeskItemManager mgr;
    const ScreenInfo a = fakeScreen(QStringLiteral("A"), QRect(0, 0, 1875, 975));
    const ScreenInfo b = fakeScreen(QStringLiteral("B"), QRect(1875, 0, 1500, 975), false);
    mgr.Load(JSDeskNode(), {}, {}, {a, b});
    ASSERT_EQ(mgr.grids.size(), 2);
    ASSERT_EQ(mgr.grids[0]->columns, 25);
    ASSERT_EQ(mgr.grids[1]->columns, 20);
    ASSERT_EQ(mgr.cellOrder.size(), 45 * 13);
    EXPECT_EQ(mgr.cellOrder[0], gridCell(*mgr.grids[0], 0, 0));
    EXPECT_EQ(mgr.cellOrder[12], gridCell(*mgr.grids[0], 0, 12));
    EXPECT_EQ(mgr.cellOrder[13], gridCell(*mgr.grids[1], 0, 0));
    EXPECT_EQ(mgr.cellOrder[26], gridCell(*mgr.grids[0], 1, 0));
    EXPECT_EQ(mgr.cellOrder[40 * 13], gridCell(*mgr.grids[0], 20, 0));
    EXPECT_EQ(mgr.cellOrder.last(), gridCell(*mgr.grids[0], 24, 12));
    for (int i = 0; i < mgr.cellOrder.size(); ++i)
        ASSERT_EQ(mgr.cellOrder[i]->orderId, i);
}

// A and C hold two cells each and the 50 by 50 screen between them holds none. The third file
// wants the same cell as the first and A is full, so it can be placed only if the search carries
// on past the empty grid.
TEST_F(DeskGridModel, AScreenWithoutCellsDoesNotEndTheCellWalk)
{
    DeskItemManager mgr;
    const ScreenInfo a = fakeScreen(QStringLiteral("A"), QRect(0, 0, 150, 75));
    const ScreenInfo tiny = fakeScreen(QStringLiteral("B"), QRect(150, 0, 50, 50), false);
    const ScreenInfo c = fakeScreen(QStringLiteral("C"), QRect(200, 0, 150, 75), false);
    const QString f1 = file("1.txt"), f2 = file("2.txt"), f3 = file("3.txt");
    loadWith(mgr, {a, tiny, c}, {node(f1, {0, 0}), node(f2, {75, 0}), node(f3, {0, 0})});
    ASSERT_TRUE(mgr.grids[1]->cells.isEmpty());
    int visited = 0;
    // The visitor returns true to go on; the comma expression counts the cell first and then
    // yields true.
    mgr.ForEachCell([&visited](DeskGridInfo *) { return ++visited, true; });
    EXPECT_EQ(visited, 4);
    // The third item found its cell on the screen after the empty one.
    EXPECT_EQ(at(mgr, 0, 0, 2), QStringLiteral("3.txt"));
    ASSERT_EQ(mgr.items.size(), 3);
    mgr.Compact();
    EXPECT_EQ(at(mgr, 0, 0, 2), QStringLiteral("3.txt"));
    expectConsistent(mgr);
}

// The search without a filter looks only at cells to the right of the start and below it. Every
// cell from column 3 and row 5 onward is occupied here, so a start in that corner finds nothing
// although the rows above and the columns to the left are free.
TEST_F(DeskGridModel, FreeCellNearWithoutFilterNeverLooksUpOrLeft)
{
    const auto grid = newGridScreen(mainScreen, QSize(75, 75), QSize(48, 48));
    // Only its address matters: a cell with a non-null item counts as occupied.
    DeskGridItem dummy;
    for (DeskGridInfo *cell : grid->cells)
        if (cell->row >= 5 && cell->column >= 3)
            cell->item = &dummy;
    const QPoint inRow5(3 * 75 + 10, 5 * 75 + 10);
    EXPECT_EQ(gridFindFreeCellNear(*grid, inRow5, {}), nullptr);
    // Clamped: a point left of the grid starts at column 0 of its row.
    EXPECT_EQ(gridFindFreeCellNear(*grid, QPoint(-500, 5 * 75 + 10), {}), gridCell(*grid, 0, 5));
    // The dummy was declared after the grid and is destroyed before it, so the cells are cleared
    // to leave no pointer to a dead item.
    for (DeskGridInfo *cell : grid->cells)
        cell->item = nullptr;
}

// The same blocked corner as above, but the manager does not give up: it takes the first free cell
// of its first grid. With (0, 0) occupied as well, the next one going down the column is (0, 1).
TEST_F(DeskGridModel, ManagerFallsBackToTheFirstFreeCellOfTheFirstGrid)
{
    DeskItemManager mgr;
    mgr.Load(JSDeskNode(), {}, {}, {mainScreen});
    DeskGridItem dummy;
    for (DeskGridInfo *cell : mgr.grids[0]->cells)
        if (cell->row >= 5 && cell->column >= 3)
            cell->item = &dummy;
    gridCell(*mgr.grids[0], 0, 0)->item = &dummy;
    EXPECT_EQ(mgr.FindFreeGridInfoNear(QPoint(3 * 75 + 10, 5 * 75 + 10)), gridCell(*mgr.grids[0], 0, 1));
    for (DeskGridInfo *cell : mgr.grids[0]->cells)
        cell->item = nullptr;
}

TEST_F(DeskGridModel, FreeCellNearWithFilterTakesTheUpperThenLeftOfEqualCandidates)
{
    const auto grid = newGridScreen(mainScreen, QSize(75, 75), QSize(48, 48));
    const QList<QRect> open{gridCell(*grid, 2, 1)->rect, gridCell(*grid, 1, 2)->rect, gridCell(*grid, 3, 2)->rect};
    // The filter returns true for a cell that must not be used, so everything outside the open
    // list is refused.
    const DeskCellFilter filter = [&open](const QRect &r) { return !open.contains(r); };
    // (150, 150) is as far from the centre of (2,1) as from that of (1,2).
    EXPECT_EQ(gridFindFreeCellNear(*grid, QPoint(150, 150), filter), gridCell(*grid, 2, 1));
    // The centre of (2,2): (1,2) and (3,2) are equally far; the left one wins.
    const QList<QRect> sameRow{gridCell(*grid, 1, 2)->rect, gridCell(*grid, 3, 2)->rect};
    const DeskCellFilter rowFilter = [&sameRow](const QRect &r) { return !sameRow.contains(r); };
    EXPECT_EQ(gridFindFreeCellNear(*grid, cellCentre(*gridCell(*grid, 2, 2)), rowFilter), gridCell(*grid, 1, 2));
}

TEST_F(DeskGridModel, LoadSkipsBoxKeysDropsMissingFilesAndMovesCollisions)
{
    const QString a = file("a.txt"), b = file("b.txt"), boxed = file("boxed.txt");
    const QString gone = desk + QStringLiteral("/gone.txt");
    JSItemNode bin;
    bin.name = QStringLiteral("回收站");
    bin.pos = QPoint(0, 150);
    DeskItemManager mgr;
    JSDeskNode doc;
    doc.screens.emplace_back();
    // With 75 pixel cells, a goes to (1, 0). The position (80, 10) of b falls in the same cell, so
    // b moves down to (1, 1). The missing file frees (0, 0) for the extra node, and the boxed file
    // is left out because its key is in the third argument of Load. The bin at (0, 150) gets (0,
    // 2).
    doc.screens.back().items = {node(a, {75, 0}), node(gone, {0, 0}), node(boxed, {150, 0}), node(b, {80, 10}), bin};
    mgr.Load(doc, {node(file("extra.txt"), {0, 0})}, {boxed}, {mainScreen});

    EXPECT_EQ(at(mgr, 1, 0), QStringLiteral("a.txt"));
    EXPECT_EQ(at(mgr, 1, 1), QStringLiteral("b.txt")); // its stored cell was taken
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("extra.txt"));
    EXPECT_EQ(at(mgr, 2, 0), QString());
    ASSERT_NE(mgr.recycleBinItem, nullptr);
    EXPECT_EQ(mgr.recycleBinItem->cell, gridCell(*mgr.grids[0], 0, 2));
    EXPECT_EQ(mgr.items.size(), 4);
    EXPECT_FALSE(mgr.keyIndex.contains(gone));
    EXPECT_FALSE(mgr.keyIndex.contains(boxed));
    // The bin node has no path, so it is indexed by its name, while files are indexed by path.
    EXPECT_EQ(mgr.keyIndex.value(bin.name), mgr.recycleBinItem);
    // Items are listed in cell-walk order.
    EXPECT_EQ(mgr.items[0]->name, QStringLiteral("extra.txt"));
    EXPECT_EQ(mgr.items[1]->name, QStringLiteral("回收站"));

    JSDeskNode out;
    ASSERT_TRUE(mgr.dump(&out));
    bool sawGone = false;
    // Here too the comma expression records the match and then returns true, so that all items are
    // visited.
    out.ForEachItem([&](const JSItemNode &n) { return sawGone |= n.path == gone, true; });
    EXPECT_FALSE(sawGone);
    expectConsistent(mgr);
}

TEST_F(DeskGridModel, LoadTakesAutoArrangeFromTheStoreElseFromTheShellView)
{
    {
        gridEnv->storedAutoArrange = true;
        DeskItemManager mgr;
        mgr.Load(JSDeskNode(), {}, {}, {mainScreen});
        EXPECT_TRUE(mgr.autoArrange);
    }
    // With nothing stored, Load has to ask the shell view.
    gridEnv->storedAutoArrange.reset();
    makeView()->autoArrange = true;
    DeskItemManager mgr;
    mgr.Load(JSDeskNode(), {}, {}, {mainScreen});
    EXPECT_TRUE(mgr.autoArrange);
    // The value taken from the view is written back, so the next load finds it in the store.
    EXPECT_EQ(gridEnv->storedAutoArrange, std::optional<bool>(true));
}

// Names per cell of every grid.
QStringList gridPicture(const DeskItemManager &mgr)
{
    // Path and cell corner are listed in grid and cell order, so two equal lists mean the same
    // files in the same places.
    QStringList out;
    for (const GridScreenInfo *grid : mgr.grids)
        for (const DeskGridInfo *cell : grid->cells)
            if (cell->item)
                out << QStringLiteral("%1@%2,%3").arg(cell->item->path).arg(cell->rect.x()).arg(cell->rect.y());
    return out;
}

TEST_F(DeskGridModel, DumpThenLoadGivesTheSameGrid)
{
    const ScreenInfo right = fakeScreen(QStringLiteral("B"), QRect(1920, 0, 1280, 1040), false);
    DeskItemManager first;
    loadWith(first, {mainScreen, right},
             {node(file("a"), {150, 300}), node(file("b"), {2000, 80}), node(file("c"), {3000, 900}),
              node(file("d", true), {0, 0})});
    first.sortType = 2;
    first.autoArrange = true;
    JSDeskNode doc;
    ASSERT_TRUE(first.dump(&doc));
    ASSERT_EQ(doc.screens.size(), 2u);
    EXPECT_EQ(doc.screens[1].itemSize, QSize(75, 75));
    EXPECT_EQ(doc.sortType, 2);
    EXPECT_TRUE(doc.autoArrange);

    // The document goes through its JSON text rather than being handed over directly, so a field
    // lost in writing or parsing would show up as a moved item.
    JSDeskNode reread;
    ASSERT_TRUE(reread.FromJson(doc.ToJson()));
    DeskItemManager second;
    second.Load(reread, {}, {}, {mainScreen, right});
    EXPECT_EQ(gridPicture(second), gridPicture(first));
    // Guards the comparison above against two lists that are equal only because both are empty or
    // short.
    EXPECT_EQ(gridPicture(first).size(), 4);
}

TEST_F(DeskGridModel, ALayoutAppliedToAnotherScreenSetLeavesTheFirstSetsPositions)
{
    const ScreenInfo right = fakeScreen(QStringLiteral("B"), QRect(1920, 0, 1280, 1040), false);
    const std::vector<ScreenInfo> setOne{mainScreen, right};
    const std::vector<ScreenInfo> setTwo{mainScreen};
    DeskItemManager one;
    loadWith(one, setOne,
             {node(file("a"), {75, 75}), node(file("b"), {1995, 150}), node(file("c"), {3045, 900}),
              node(file("d"), {0, 0})});
    JSDeskNode docOne;
    ASSERT_TRUE(one.dump(&docOne));
    // The text is kept and parsed anew for each later manager, so nothing done to the one-screen
    // layout can reach the copy that is reloaded at the end.
    const std::string textOne = docOne.ToJson();
    const QStringList before = gridPicture(one);

    JSDeskNode readOne;
    ASSERT_TRUE(readOne.FromJson(textOne));
    DeskItemManager two;
    two.Load(readOne, {}, {}, setTwo);
    EXPECT_NE(two.layoutKey, one.layoutKey);
    EXPECT_EQ(two.items.size(), 4); // the second screen's items moved onto the first
    JSDeskNode docTwo;
    ASSERT_TRUE(two.dump(&docTwo));
    EXPECT_EQ(docTwo.screens.size(), 1u);

    JSDeskNode back;
    ASSERT_TRUE(back.FromJson(textOne));
    DeskItemManager again;
    again.Load(back, {}, {}, setOne);
    EXPECT_EQ(gridPicture(again), before);
    EXPECT_EQ(again.layoutKey, one.layoutKey);
}

TEST_F(DeskGridModel, DumpRefusesAnEmptyManagerAndWritesTheIconSizeInUseAsViewType)
{
    DeskItemManager empty;
    JSDeskNode doc;
    // A manager that was never loaded has no screens to write, so dump reports failure.
    EXPECT_FALSE(empty.dump(&doc));
    const struct {
        int stored;
        int viewType;
    } rows[] = {
        {40, 40},   // any size from 16 to 512 is recorded as it is
        {16, 16},   // the smallest allowed
        {512, 512}, // the largest allowed
        {8, 48},    // out of range: medium icons
    };
    for (const auto &row : rows) {
        gridEnv->iconSize = row.stored;
        DeskItemManager mgr;
        mgr.Load(JSDeskNode(), {}, {}, {mainScreen});
        ASSERT_TRUE(mgr.dump(&doc));
        EXPECT_EQ(doc.viewType, row.viewType) << row.stored;
        // The file key carries the stored number even when it is out of range: 8 gives "(8)" here,
        // while viewType becomes 48.
        EXPECT_EQ(mgr.LayoutFileKey(), mgr.layoutKey + QStringLiteral("(%1)").arg(row.stored));
    }
}

// A change of icon size rebuilds the cells and then places the items by the layout file of the new
// size. Items that the file does not mention fill the first free cells, and an unreadable file is
// treated as if it mentioned none.
TEST_F(DeskGridModel, SetIconSizeReplacesItemsFromTheStoredLayoutOfTheNewSize)
{
    gridEnv->iconSize = 40;
    // At 100 by 100 the 1920 by 1040 area gives 19 columns and 10 rows, which are the counts
    // expected below.
    gridEnv->cellPerIconSize[96] = QSize(100, 100);
    DeskItemManager mgr;
    const QString a = file("a"), b = file("b"), c = file("c");
    loadWith(mgr, {mainScreen}, {node(a, {0, 0}), node(b, {0, 75}), node(c, {0, 150})});
    EXPECT_FALSE(mgr.SetIconSize(40)); // the size in use already
    EXPECT_EQ(mgr.iconSizeSpec, QSize(40, 40));

    // The stored layout of the new size has b at (300, 200) (cell 3,2).
    JSDeskNode stored;
    stored.screens.emplace_back();
    stored.screens.back().items = {node(b, {300, 200})};
    // LayoutFileKey is built from iconSizeSpec, so the new size is set briefly to learn the file
    // name. It must be set back before SetIconSize, which does nothing when asked for the size
    // already in use.
    mgr.iconSizeSpec = QSize(96, 96);
    const std::string path = deskLayoutFilePathIn(QString::fromStdString(dataDir), mgr.LayoutFileKey());
    mgr.iconSizeSpec = QSize(40, 40);
    dvtest::writeFile(path, stored.ToJson());

    EXPECT_TRUE(mgr.SetIconSize(96));
    EXPECT_EQ(gridEnv->iconSize, 96);
    EXPECT_EQ(mgr.grids[0]->cellSize, QSize(100, 100));
    EXPECT_EQ(mgr.grids[0]->columns, 19);
    // 300 / 100 and 200 / 100 give cell (3, 2). a and c are not in the stored layout and take (0,
    // 0) and (0, 1).
    EXPECT_EQ(at(mgr, 3, 2), QStringLiteral("b"));
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("c"));
    for (const DeskGridItem *item : mgr.items)
        EXPECT_EQ(item->sizeSpec, QSize(96, 96));
    EXPECT_EQ(mgr.cellOrder.size(), 19 * 10);
    expectConsistent(mgr);

    // A damaged document puts everything into the first free cells.
    mgr.iconSizeSpec = QSize(32, 32);
    dvtest::writeFile(deskLayoutFilePathIn(QString::fromStdString(dataDir), mgr.LayoutFileKey()), "{ broken");
    mgr.iconSizeSpec = QSize(96, 96);
    EXPECT_TRUE(mgr.SetIconSize(32));
    // The order is a, b, c again, not the order of the cells they have just left, where c came
    // before b.
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("b"));
    EXPECT_EQ(at(mgr, 0, 2), QStringLiteral("c"));
    expectConsistent(mgr);
}

// Coordinates at the limits of int would overflow in careless cell arithmetic and might land on
// some cell by accident. They must count as off the grid instead, both in Load and when a stored
// layout is read by SetIconSize.
TEST_F(DeskGridModel, FarOffStoredPositionsLandInTheFirstFreeCells)
{
    const QString a = file("a"), b = file("b");
    DeskItemManager mgr;
    loadWith(mgr, {mainScreen}, {node(a, {INT_MAX, INT_MIN}), node(b, {INT_MIN, INT_MAX})});
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("b"));

    JSDeskNode stored;
    stored.screens.emplace_back();
    // b is listed first on purpose; a still gets (0, 0), so the order in the document does not
    // decide who comes first among items without a usable place.
    stored.screens.back().items = {node(b, {INT_MAX, INT_MAX}), node(a, {INT_MIN, INT_MIN})};
    mgr.iconSizeSpec = QSize(96, 96);
    dvtest::writeFile(deskLayoutFilePathIn(QString::fromStdString(dataDir), mgr.LayoutFileKey()), stored.ToJson());
    mgr.iconSizeSpec = QSize(48, 48);
    EXPECT_TRUE(mgr.SetIconSize(96));
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("b"));
    expectConsistent(mgr);
}

TEST_F(DeskGridModel, HitTestsGoThroughTheCellUnderThePoint)
{
    DeskItemManager mgr;
    loadWith(mgr, {mainScreen}, {node(file("a"), {75, 0})});
    const DeskGridItem *item = mgr.items.first();
    EXPECT_EQ(mgr.ItemAt(item->iconRect.center()), item);
    EXPECT_EQ(mgr.ItemAt(QPoint(76, 1)), nullptr); // in the cell, above the icon
    EXPECT_EQ(mgr.CellAt(QPoint(1919, 5)), nullptr); // the 20 px strip after the last column
    // Hiding the icons switches off ItemAt, CellAt and the item walks, while GridInfoAt still
    // answers because it looks at the bare grid.
    mgr.iconsHidden = true;
    EXPECT_EQ(mgr.ItemAt(item->iconRect.center()), nullptr);
    EXPECT_EQ(mgr.CellAt(QPoint(80, 5)), nullptr);
    EXPECT_EQ(mgr.GridInfoAt(QPoint(80, 5)), gridCell(*mgr.grids[0], 1, 0));
    int seen = 0;
    mgr.ForEachItem([&seen](DeskGridItem *) { ++seen; });
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(mgr.CancelAllSelectItems(), 0);
}

TEST_F(DeskGridModel, SelectionByRectangleAndCounts)
{
    DeskItemManager mgr;
    std::vector<JSItemNode> nodes;
    // Five columns by two rows: f0 to f4 fill row 0 and f5 to f9 fill row 1.
    for (int i = 0; i < 10; ++i)
        nodes.push_back(node(file(QStringLiteral("f%1").arg(i)), {75 * (i % 5), 75 * (i / 5)}));
    loadWith(mgr, {mainScreen}, nodes);
    ASSERT_EQ(mgr.items.size(), 10);

    // The rectangle covers x 80 to 179 and y 10 to 59. Columns 1 and 2 span 75 to 224, so f1 and
    // f2 are touched. The returned area covers what changed and is null if nothing did.
    const QRect changed = mgr.SelectInRect(QRect(80, 10, 100, 50)); // columns 1 and 2 of row 0
    QStringList names;
    for (const DeskGridItem *item : mgr.GetSelectedItems())
        names << item->name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("f1"), QStringLiteral("f2")}));
    EXPECT_TRUE(changed.contains(gridCell(*mgr.grids[0], 1, 0)->rect));
    EXPECT_TRUE(mgr.SelectInRect(QRect(80, 10, 100, 50)).isNull()); // nothing changed
    // The result counts the items gone through, not those that were selected: only two were, yet
    // it is 10.
    EXPECT_EQ(mgr.CancelAllSelectItems(), 10);
    EXPECT_TRUE(mgr.GetSelectedItems().isEmpty());
    EXPECT_EQ(mgr.SelectAllItems(), 10);
    EXPECT_EQ(mgr.GetSelectedItems().size(), 10);
}

TEST_F(DeskGridModel, PaintDrawsOnlyWhatIsAskedAndNothingWhileHidden)
{
    DeskItemManager mgr;
    loadWith(mgr, {mainScreen}, {node(file("a"), {0, 0}), node(file("b"), {75, 0})});
    for (DeskGridItem *item : mgr.items)
        item->icon = QIcon(QPixmap(48, 48)), item->iconPixmap = QPixmap(48, 48), item->iconPixmap.fill(Qt::red);
    mgr.items[1]->state |= DeskGridItem::kStateSelected;
    const auto redIn = [](const QImage &image, const QRect &r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red))
                    return true;
        return false;
    };
    // Each call starts from a fresh black image, so red can come only from that one Paint. A null
    // dirty rectangle sets no limit.
    const auto paint = [&](bool onlySelected, const QRect &dirty) {
        QImage image(300, 150, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        mgr.Paint(&p, onlySelected, dirty);
        return image;
    };
    QImage all = paint(false, QRect());
    EXPECT_TRUE(redIn(all, mgr.items[0]->iconRect));
    EXPECT_TRUE(redIn(all, mgr.items[1]->iconRect));
    EXPECT_TRUE(expandSelectedLabel()); // exactly one item is selected
    QImage selected = paint(true, QRect());
    EXPECT_FALSE(redIn(selected, mgr.items[0]->iconRect));
    EXPECT_TRUE(redIn(selected, mgr.items[1]->iconRect));
    // x 80 to 139 lies wholly in column 1, so the item in column 0 has to be skipped.
    QImage dirty = paint(false, QRect(80, 0, 60, 60));
    EXPECT_FALSE(redIn(dirty, mgr.items[0]->iconRect));
    mgr.items[0]->state |= DeskGridItem::kStateSelected;
    // The picture is not needed. Paint is called for its side effect: it counts the selected items
    // and sets expandSelectedLabel, which is now false because there are two.
    paint(false, QRect());
    EXPECT_FALSE(expandSelectedLabel());
    mgr.iconsHidden = true;
    EXPECT_FALSE(redIn(paint(false, QRect()), mgr.items[1]->iconRect));
}

TEST_F(DeskGridModel, GeometryLogStartsFreshAndStampsEachLine)
{
    const std::string path = env().runtimeDir() + "/log/dovrel_grid_geom.log";
    dvtest::writeFile(env().path("runtime/log/dovrel_grid_geom.log"), "old run\n");
    GridGeomLog log(true, path);
    log.write(QStringLiteral("screen one"));
    log.write(QStringLiteral("screen two"));
    // The last line ends in a newline too, so empty parts are skipped. Exactly two lines also
    // proves that "old run" is gone.
    const QStringList lines = QString::fromStdString(dvtest::readFile(path)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegExp(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  screen one")).exactMatch(lines[0]));
    // A log that is switched off must not even create its file.
    GridGeomLog off(false, env().runtimeDir() + "/off.log");
    off.write(QStringLiteral("x"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(env().runtimeDir() + "/off.log")));
}

TEST_F(DeskGridModel, DesktopGlobalsTakeTheStockIconOrGoOnWithoutIt)
{
    setStockLinkIconSource([] {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return image;
    });
    initDesktopGlobals(60000); // a fetch that answers ends the wait at once, however loaded the machine
    EXPECT_EQ(deskStockLinkIcon().size(), QSize(32, 32));

    // The flag is shared by value with the source, which may still be running after
    // initDesktopGlobals has given up waiting for it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    setStockLinkIconSource([release] {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return QImage(8, 8, QImage::Format_ARGB32);
    });
    const auto start = std::chrono::steady_clock::now();
    initDesktopGlobals(300);
    // Only the lower bound is checked, because a busy machine may take longer than the 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The 32 by 32 icon of the first call must not linger after a fetch that timed out.
    EXPECT_TRUE(deskStockLinkIcon().isNull());
    // Lets the waiting source leave its loop; without this it would go on sleeping and polling
    // after the test.
    release->store(true);
    setStockLinkIconSource(nullptr);
}

} // namespace

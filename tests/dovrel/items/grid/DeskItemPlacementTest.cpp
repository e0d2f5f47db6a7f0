#include "DeskManagerFixture.h"

#include <gtest/gtest.h>

namespace {

class DeskPlacement : public DeskManagerTest {
protected:
    // Loads the main screen with the named files in the given cells (column, row).
    void loadCells(const QList<QPair<QString, QPoint>> &cells)
    {
        std::vector<JSItemNode> nodes;
        for (const auto &c : cells)
            nodes.push_back(node(file(c.first), QPoint(c.second.x() * 75, c.second.y() * 75)));
        loadWith(mgr, {mainScreen}, nodes);
        ASSERT_EQ(mgr.items.size(), cells.size());
    }
    static QPoint inCell(int column, int row) { return QPoint(column * 75 + 20, row * 75 + 20); }
    DeskGridInfo *cell(int column, int row, int g = 0) { return gridCell(*mgr.grids.at(g), column, row); }

    DeskItemManager mgr;
};

TEST_F(DeskPlacement, ADropOnAnOccupiedCellPushesTheColumnDown)
{
    loadCells({{"a", {2, 0}}, {"b", {2, 1}}, {"c", {2, 2}}, {"x", {2, 4}}});
    EXPECT_FALSE(mgr.OnFileCreated(file("new"), inCell(2, 0)));
    EXPECT_EQ(at(mgr, 2, 0), QStringLiteral("new"));
    EXPECT_EQ(at(mgr, 2, 1), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 2, 2), QStringLiteral("b"));
    EXPECT_EQ(at(mgr, 2, 3), QStringLiteral("c"));
    EXPECT_EQ(at(mgr, 2, 4), QStringLiteral("x"));
    EXPECT_TRUE(mgr.keyIndex.value(desk + "/new")->IsSelected());
    EXPECT_EQ(mgr.items.last()->name, QStringLiteral("new"));
    // The moved items follow their cells.
    EXPECT_EQ(cell(2, 3)->item->cellRect, cell(2, 3)->rect);
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, ABoxBelowTheDropCellSendsTheFileToTheNearestUnblockedCell)
{
    loadCells({{"a", {2, 0}}, {"b", {2, 1}}});
    const QRect box = cell(2, 2)->rect;
    mgr.SetCellFilter([box](const QRect &r) { return r.intersects(box); });
    EXPECT_FALSE(mgr.MakeRoom(cell(2, 0)));
    mgr.OnFileCreated(file("new"), cellCentre(*cell(2, 0)));
    EXPECT_EQ(at(mgr, 2, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 2, 1), QStringLiteral("b"));
    // (1,0) and (3,0) are equally near; the left one comes first.
    EXPECT_EQ(at(mgr, 1, 0), QStringLiteral("new"));
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, AFullColumnRefusesToMakeRoom)
{
    QList<QPair<QString, QPoint>> column;
    for (int row = 0; row < 13; ++row)
        column.append({QStringLiteral("c%1").arg(row), QPoint(0, row)});
    loadCells(column);
    EXPECT_FALSE(mgr.MakeRoom(cell(0, 3)));
    EXPECT_TRUE(mgr.MakeRoom(cell(1, 3))); // a free cell needs no room
    EXPECT_FALSE(mgr.MakeRoom(nullptr));
    mgr.OnFileCreated(file("new"), inCell(0, 3));
    for (int row = 0; row < 13; ++row)
        EXPECT_EQ(at(mgr, 0, row), QStringLiteral("c%1").arg(row));
    EXPECT_EQ(at(mgr, 1, 3), QStringLiteral("new"));
}

TEST_F(DeskPlacement, AHintOutsideTheWorkAreaTakesTheFirstFreeCell)
{
    loadCells({{"a", {0, 0}}});
    mgr.OnFileCreated(file("far"), QPoint(5000, 5000));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("far"));
    EXPECT_TRUE(cell(0, 1)->item->IsSelected());
    // Without a position: first free cell, not selected.
    mgr.OnFileCreated(file("plain"), QPoint());
    EXPECT_EQ(at(mgr, 0, 2), QStringLiteral("plain"));
    EXPECT_FALSE(cell(0, 2)->item->IsSelected());
}

TEST_F(DeskPlacement, KnownPathsMissingFilesAndAFullDesktopAddNothing)
{
    loadCells({{"a", {0, 0}}});
    EXPECT_FALSE(mgr.AddItem(desk + "/a", nullptr, QPoint()));
    EXPECT_FALSE(mgr.AddItem(desk + "/missing", nullptr, QPoint()));
    EXPECT_EQ(mgr.items.size(), 1);

    DeskItemManager small;
    loadWith(small, {fakeScreen("S", QRect(0, 0, 75, 75))}, {node(file("only"), {0, 0})});
    EXPECT_FALSE(small.AddItem(file("more"), nullptr, QPoint()));
    EXPECT_FALSE(small.AddItem(desk + "/more", nullptr, QPoint(10, 10)));
    EXPECT_EQ(small.items.size(), 1);
}

TEST_F(DeskPlacement, ARenameKeepsTheCell)
{
    loadCells({{"a", {0, 0}}, {"old.txt", {4, 3}}, {"c", {0, 1}}});
    const QString oldPath = desk + "/old.txt", newPath = desk + "/new.txt";
    ASSERT_TRUE(QFile::rename(oldPath, newPath));
    EXPECT_TRUE(mgr.OnFileRenamed(oldPath, newPath));
    EXPECT_EQ(at(mgr, 4, 3), QStringLiteral("new.txt"));
    EXPECT_FALSE(mgr.keyIndex.contains(oldPath));
    EXPECT_EQ(mgr.keyIndex.value(newPath), cell(4, 3)->item);
    EXPECT_EQ(mgr.items.size(), 3);

    EXPECT_FALSE(mgr.OnFileRenamed(desk + "/unknown", desk + "/other"));
    EXPECT_EQ(mgr.items.size(), 3);
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, DeletingClearsTheHoverAndWithAutoArrangeClosesTheGap)
{
    loadCells({{"a", {0, 0}}, {"b", {0, 1}}, {"c", {0, 2}}});
    mgr.hoverItem = cell(0, 1)->item;
    mgr.autoArrange = true;
    mgr.OnFileDeleted(desk + "/b");
    EXPECT_EQ(mgr.hoverItem, nullptr);
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("c"));
    EXPECT_EQ(at(mgr, 0, 2), QString());
    EXPECT_EQ(mgr.items.size(), 2);
    EXPECT_EQ(mgr.RemoveItem(desk + "/b"), nullptr);
}

TEST_F(DeskPlacement, ArrangeByNameGroupsFoldersFirstAndReversesWhenDescending)
{
    std::vector<JSItemNode> nodes{node(file("b.txt"), {300, 0}), node(file("zeta", true), {600, 150}),
                                  node(file("a.txt"), {75, 450})};
    loadWith(mgr, {mainScreen}, nodes);
    mgr.sortType = 1;
    mgr.ascending = true;
    mgr.Arrange();
    EXPECT_EQ((QStringList{at(mgr, 0, 0), at(mgr, 0, 1), at(mgr, 0, 2)}),
              (QStringList{"zeta", "a.txt", "b.txt"}));
    mgr.ascending = false;
    mgr.Arrange();
    EXPECT_EQ((QStringList{at(mgr, 0, 0), at(mgr, 0, 1), at(mgr, 0, 2)}),
              (QStringList{"b.txt", "a.txt", "zeta"}));
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, ArrangeKeepsTheOrderOfItemsThatSortEqual)
{
    // Twenty empty files along the top row, named against the alphabet: every
    // size is 0, so sorting by size must keep the row order (the order the
    // occupants are collected in) in either direction; enough items that an
    // unstable sort would shuffle them.
    std::vector<JSItemNode> nodes;
    QStringList rowOrder;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("n%1").arg(19 - i, 2, 10, QLatin1Char('0'));
        nodes.push_back(node(file(name), {i * 75, 0}));
        rowOrder << name;
    }
    for (const bool up : {true, false}) {
        loadWith(mgr, {mainScreen}, nodes);
        mgr.sortType = 2;
        mgr.ascending = up;
        mgr.Arrange();
        QStringList walked;
        mgr.ForEachCell([&walked](DeskGridInfo *cell) {
            if (cell->item) {
                walked << cell->item->name;
            }
            return true;
        });
        EXPECT_EQ(walked, rowOrder) << up;
        expectConsistent(mgr);
    }
}

TEST_F(DeskPlacement, ArrangeWithoutSortReflowsRowsIntoColumnsAndKeepsScreens)
{
    const ScreenInfo right = fakeScreen("B", QRect(1920, 0, 1280, 1040), false);
    loadWith(mgr, {mainScreen, right},
             {node(file("a"), {0, 0}), node(file("b"), {75, 0}), node(file("c"), {150, 0}),
              node(file("r"), {2400, 600})});
    mgr.items[0]->state |= DeskGridItem::kStateSelected;
    mgr.Arrange();
    EXPECT_EQ((QStringList{at(mgr, 0, 0), at(mgr, 0, 1), at(mgr, 0, 2)}), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(at(mgr, 0, 0, 1), QStringLiteral("r"));
    EXPECT_TRUE(cell(0, 0)->item->IsSelected());
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, CompactPacksOverScreensAndLeavesTheOverflowWithoutACell)
{
    const ScreenInfo a = fakeScreen("A", QRect(0, 0, 150, 150));
    const ScreenInfo b = fakeScreen("B", QRect(150, 0, 75, 150), false);
    loadWith(mgr, {a, b},
             {node(file("1"), {75, 75}), node(file("2"), {150, 0}), node(file("3"), {150, 75}),
              node(file("4"), {0, 75}), node(file("5"), {75, 0})});
    ASSERT_EQ(mgr.items.size(), 5);
    const QList<DeskGridItem *> order = mgr.items;
    const QRect blocked1 = cell(0, 0)->rect, blocked2 = cell(1, 1)->rect;
    mgr.SetCellFilter([=](const QRect &r) { return r == blocked1 || r == blocked2; });
    mgr.Compact();
    // Free, unblocked cells in walk order: A(0,1), A(1,0), B(0,0), B(0,1).
    EXPECT_EQ(order[0]->cell, cell(0, 1));
    EXPECT_EQ(order[1]->cell, cell(1, 0));
    EXPECT_EQ(order[2]->cell, cell(0, 0, 1));
    EXPECT_EQ(order[3]->cell, cell(0, 1, 1));
    EXPECT_EQ(order[4]->cell, nullptr);
    EXPECT_EQ(mgr.items, order);
    expectConsistent(mgr);

    JSDeskNode doc;
    mgr.dump(&doc);
    int saved = 0;
    doc.ForEachItem([&saved](const JSItemNode &) { return ++saved, true; });
    EXPECT_EQ(saved, 4); // an item without a cell is not saved
}

TEST_F(DeskPlacement, DraggingASelectionKeepsItsShape)
{
    loadCells({{"a", {0, 0}}, {"b", {1, 0}}, {"c", {0, 1}}, {"z", {4, 1}}});
    for (const char *name : {"a", "b", "c"})
        mgr.keyIndex.value(desk + "/" + name)->state |= DeskGridItem::kStateSelected;
    DeskGridItem *anchor = mgr.keyIndex.value(desk + "/a");
    EXPECT_TRUE(mgr.MoveSelected(anchor, inCell(2, 0)));
    EXPECT_EQ(at(mgr, 2, 0), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 3, 0), QStringLiteral("b"));
    EXPECT_EQ(at(mgr, 2, 1), QStringLiteral("c"));
    EXPECT_EQ(at(mgr, 0, 0), QString());
    EXPECT_TRUE(anchor->IsSelected());
    expectConsistent(mgr);

    // Dropped so that b lands on z: z moves down its column.
    EXPECT_TRUE(mgr.MoveSelected(anchor, inCell(3, 1)));
    EXPECT_EQ(at(mgr, 3, 1), QStringLiteral("a"));
    EXPECT_EQ(at(mgr, 4, 1), QStringLiteral("b"));
    EXPECT_EQ(at(mgr, 4, 2), QStringLiteral("z"));
    EXPECT_EQ(at(mgr, 3, 2), QStringLiteral("c"));

    // Dropping on the anchor's own cell, or off the grid, does nothing.
    EXPECT_FALSE(mgr.MoveSelected(anchor, inCell(3, 1)));
    EXPECT_FALSE(mgr.MoveSelected(anchor, QPoint(5000, 10)));
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, AnOffsetOffEveryScreenGoesToTheNearestFreeCell)
{
    loadCells({{"a", {0, 0}}, {"b", {0, 1}}});
    for (DeskGridItem *item : mgr.items)
        item->state |= DeskGridItem::kStateSelected;
    DeskGridItem *b = mgr.keyIndex.value(desk + "/b");
    // b is the anchor; a (one row above) would land above the top edge.
    EXPECT_TRUE(mgr.MoveSelected(b, inCell(5, 0)));
    EXPECT_EQ(at(mgr, 5, 0), QStringLiteral("b"));
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("a")); // the first free cell
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, TidiedItemsLeaveAndTheRestIsCompacted)
{
    loadCells({{"keep1", {3, 3}}, {"tidy", {0, 0}}, {"keep2", {5, 5}}});
    QList<BaseGridItem> arrangeable;
    EXPECT_TRUE(mgr.dumpCanArrange(arrangeable));
    EXPECT_EQ(arrangeable.size(), 3);
    mgr.hoverItem = cell(0, 0)->item;
    mgr.RemoveTidiedItems({desk + "/tidy"});
    EXPECT_EQ(mgr.hoverItem, nullptr);
    EXPECT_EQ(mgr.items.size(), 2);
    EXPECT_FALSE(mgr.keyIndex.contains(desk + "/tidy"));
    EXPECT_EQ(at(mgr, 0, 0), QStringLiteral("keep1"));
    EXPECT_EQ(at(mgr, 0, 1), QStringLiteral("keep2"));
    expectConsistent(mgr);
}

TEST_F(DeskPlacement, ShortcutsAndSpecialFoldersAreNotTidied)
{
    shell.shell->extraAttributes = kAttrLink;
    DeskItemManager links;
    JSItemNode bin;
    bin.name = QStringLiteral("回收站");
    bin.pos = QPoint(0, 75);
    loadWith(links, {mainScreen}, {node(file("link.desktop"), {0, 0}), bin});
    QList<BaseGridItem> out;
    links.dumpCanArrange(out);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace

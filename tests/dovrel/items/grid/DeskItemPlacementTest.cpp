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

TEST_F(DeskPlacement, KnownPathsAndMissingFilesAddNothingAndAFullDesktopKeepsTheFileWaiting)
{
    loadCells({{"a", {0, 0}}});
    EXPECT_FALSE(mgr.AddItem(desk + "/a", nullptr, QPoint()));
    EXPECT_FALSE(mgr.AddItem(desk + "/missing", nullptr, QPoint()));
    EXPECT_EQ(mgr.items.size(), 1);

    // A file that comes while every cell is taken is still the desktop's: it
    // waits without a cell, unpainted and unselected, and takes the first
    // cell that comes free.
    DeskItemManager small;
    loadWith(small, {fakeScreen("S", QRect(0, 0, 75, 75))}, {node(file("only"), {0, 0})});
    EXPECT_TRUE(small.AddItem(file("more"), nullptr, QPoint(10, 10)));
    EXPECT_FALSE(small.AddItem(desk + "/more", nullptr, QPoint(10, 10)));
    ASSERT_EQ(small.items.size(), 2);
    DeskGridItem *waiting = small.keyIndex.value(desk + "/more");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->cell, nullptr);
    EXPECT_EQ(small.WaitingCount(), 1);
    EXPECT_EQ(small.SelectAllItems(), 1);
    EXPECT_EQ(small.GetSelectedItems(), QList<DeskGridItem *>{small.keyIndex.value(desk + "/only")});
    small.OnFileDeleted(desk + "/only");
    EXPECT_EQ(at(small, 0, 0), QStringLiteral("more"));
    EXPECT_EQ(small.WaitingCount(), 0);
    expectConsistent(small);
}

// More files than cells: what has no cell waits, and every drop of shown
// items into a box (the hub removes them from the grid one by one) lets the
// waiting ones take the cells that came free, in order. No file is ever out
// of both the grid and the box.
TEST_F(DeskPlacement, ItemsBeyondTheCellsWaitAndTakeTheCellsADropFrees)
{
    struct Case {
        int files;
        int dropped; // -1: every shown item (Ctrl+A)
        int shownAfter;
        int waitingAfter;
    };
    // The screen holds 4 x 2 = 8 cells.
    const Case cases[] = {
        {8, -1, 0, 0}, {12, -1, 4, 0}, {30, -1, 8, 14}, {12, 3, 8, 1}, {12, 0, 8, 4}, {9, 8, 1, 0},
    };
    const ScreenInfo screen = fakeScreen("S", QRect(0, 0, 300, 150));
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "files=" << c.files << " dropped=" << c.dropped);
        const QString folder = QStringLiteral("round%1").arg(round++);
        QDir().mkpath(desk + "/" + folder);
        std::vector<JSItemNode> nodes;
        QStringList all;
        for (int i = 0; i < c.files; ++i) {
            all << file(QStringLiteral("%1/f%2").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
            nodes.push_back(node(all.last(), QPoint()));
        }
        DeskItemManager grid;
        loadWith(grid, {screen}, nodes);
        ASSERT_EQ(grid.items.size(), c.files) << "every file is the desktop's, shown or waiting";
        EXPECT_EQ(grid.WaitingCount(), std::max(0, c.files - 8));
        JSDeskNode saved;
        grid.dump(&saved);
        int savedCount = 0;
        saved.ForEachItem([&savedCount](const JSItemNode &) { return ++savedCount, true; });
        EXPECT_EQ(savedCount, std::min(c.files, 8)) << "only shown items are saved with a place";

        QStringList selected;
        if (c.dropped < 0) {
            grid.SelectAllItems();
        } else {
            int picked = 0;
            grid.ForEachCell([&](DeskGridInfo *cell) {
                if (cell->item && picked < c.dropped) {
                    cell->item->state |= DeskGridItem::kStateSelected;
                    ++picked;
                }
                return true;
            });
        }
        for (const DeskGridItem *item : grid.GetSelectedItems()) {
            selected << item->path;
        }
        EXPECT_EQ(selected.size(), c.dropped < 0 ? std::min(c.files, 8) : c.dropped);
        QSet<QString> inBox;
        for (const QString &path : qAsConst(selected)) {
            inBox.insert(path);
            grid.OnFileDeleted(path);
            // After every single removal: each file is in the box or the grid's.
            for (const QString &p : qAsConst(all)) {
                ASSERT_TRUE(inBox.contains(p) != grid.keyIndex.contains(p)) << p.toStdString();
            }
        }
        int shown = 0;
        grid.ForEachCell([&shown](DeskGridInfo *cell) { return shown += cell->item ? 1 : 0, true; });
        EXPECT_EQ(shown, c.shownAfter);
        EXPECT_EQ(grid.WaitingCount(), c.waitingAfter);
        EXPECT_EQ(grid.items.size(), c.shownAfter + c.waitingAfter);
        expectConsistent(grid);
    }
}

TEST_F(DeskPlacement, AWaitingItemIsRenamedAndDeletedLikeAShownOne)
{
    DeskItemManager small;
    loadWith(small, {fakeScreen("S", QRect(0, 0, 75, 75))}, {node(file("a"), {0, 0}), node(file("b"), {0, 0})});
    ASSERT_EQ(small.WaitingCount(), 1);
    ASSERT_TRUE(QFile::rename(desk + "/b", desk + "/b2"));
    EXPECT_TRUE(small.OnFileRenamed(desk + "/b", desk + "/b2"));
    EXPECT_TRUE(small.keyIndex.contains(desk + "/b2"));
    EXPECT_FALSE(small.keyIndex.contains(desk + "/b"));
    EXPECT_EQ(small.WaitingCount(), 1);
    small.OnFileDeleted(desk + "/b2");
    EXPECT_EQ(small.items.size(), 1);
    EXPECT_EQ(small.WaitingCount(), 0);
    // Moving the shown item onto a blocked screen leaves nothing behind either.
    small.SetCellFilter([](const QRect &) { return true; });
    small.Compact();
    EXPECT_EQ(small.items.size(), 1);
    EXPECT_EQ(small.WaitingCount(), 1);
    small.SetCellFilter(nullptr);
    EXPECT_EQ(small.MoveItemsOffBlockedCells(), 1);
    EXPECT_EQ(at(small, 0, 0), QStringLiteral("a"));
    expectConsistent(small);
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

// The trash (and every other namespace item) is stored under a name that is
// the same in every language; a layout that stored it under the name it
// showed, in either language, still gives the one item at its place, however
// the desktop view names it now.
class DeskNamespaceItems : public DeskManagerTest {
protected:
    static JSItemNode named(const QString &name, const QPoint &pos)
    {
        JSItemNode n;
        n.name = name;
        n.pos = pos;
        return n;
    }
    void setLanguage(bool english)
    {
        shell.shell->folderNames = english ? QMap<int, QString>{{10, QStringLiteral("Recycle Bin")},
                                                                {17, QStringLiteral("This PC")},
                                                                {18, QStringLiteral("Network")},
                                                                {3, QStringLiteral("Control Panel")}}
                                           : QMap<int, QString>{{10, QStringLiteral("回收站")},
                                                                {17, QStringLiteral("此电脑")},
                                                                {18, QStringLiteral("网络")},
                                                                {3, QStringLiteral("控制面板")}};
    }
    // Loads `stored` the way the hub does: plus the view's items the stored
    // layout lacks (the view names the trash in the current language).
    void loadLikeTheHub(DeskItemManager &mgr, const JSDeskNode &stored, const QList<int> &viewFolders)
    {
        JSDeskNode view;
        view.screens.emplace_back();
        for (int csidl : viewFolders) {
            view.screens.back().items.push_back(named(shell.shell->folderNames.value(csidl), QPoint(900, 600)));
        }
        std::vector<JSItemNode> fresh;
        view.Compare(&stored, fresh);
        mgr.Load(stored, fresh, {}, {mainScreen});
    }
    static QStringList namespaceItems(const DeskItemManager &mgr)
    {
        QStringList out;
        for (const DeskGridItem *item : mgr.items) {
            if (item->path.isEmpty()) {
                out << QStringLiteral("%1@%2,%3").arg(item->name).arg(item->cell ? item->cell->column : -1).arg(
                           item->cell ? item->cell->row : -1);
            }
        }
        out.sort();
        return out;
    }
};

TEST_F(DeskNamespaceItems, TheTrashIsOneItemAtItsPlaceAcrossALanguageChange)
{
    struct Case {
        const char *storedName; // as an older or this version wrote it
        bool english;           // the language of the next start
    };
    const Case cases[] = {
        {"回收站", true},      {"Recycle Bin", false}, {"回收站", false},
        {"Recycle Bin", true}, {"::{645FF040-5081-101B-9F08-00AA002F954E}", true},
        {"::{645ff040-5081-101b-9f08-00aa002f954e}", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedName);
        setLanguage(c.english);
        JSDeskNode stored;
        stored.screens.emplace_back();
        stored.screens.back().items.push_back(named(QString::fromUtf8(c.storedName), QPoint(3 * 75, 2 * 75)));
        stored.screens.back().items.push_back(node(file("a.txt"), QPoint(0, 0)));
        ASSERT_TRUE(stored.FromJson(stored.ToJson())); // the key table, as a read gives it
        DeskItemManager mgr;
        loadLikeTheHub(mgr, stored, {10});
        const QString shown = c.english ? QStringLiteral("Recycle Bin") : QStringLiteral("回收站");
        EXPECT_EQ(namespaceItems(mgr), QStringList{shown + QStringLiteral("@3,2")});
        ASSERT_NE(mgr.recycleBinItem, nullptr);
        EXPECT_EQ(mgr.recycleBinItem->csidl, kCsidlRecycleBin);

        // Written in the one form, whatever the language.
        JSDeskNode written;
        ASSERT_TRUE(mgr.dump(&written));
        QStringList names;
        written.ForEachItem([&names](const JSItemNode &n) {
            if (n.path.isEmpty()) {
                names << n.name;
            }
            return true;
        });
        EXPECT_EQ(names, QStringList{QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}")});

        // Read back in the other language: still one trash at its place.
        setLanguage(!c.english);
        JSDeskNode reread;
        ASSERT_TRUE(reread.FromJson(written.ToJson()));
        DeskItemManager again;
        loadLikeTheHub(again, reread, {10});
        const QString other = c.english ? QStringLiteral("回收站") : QStringLiteral("Recycle Bin");
        EXPECT_EQ(namespaceItems(again), QStringList{other + QStringLiteral("@3,2")});
    }
}

TEST_F(DeskNamespaceItems, EveryNamespaceItemIsStoredTheSameWayAndARenamedOneKeepsItsName)
{
    setLanguage(false);
    JSDeskNode stored;
    stored.screens.emplace_back();
    stored.screens.back().items = {named(QStringLiteral("This PC"), {0, 0}), named(QStringLiteral("网络"), {0, 75}),
                                   named(QStringLiteral("Control Panel"), {0, 150})};
    stored.FromJson(stored.ToJson());
    DeskItemManager mgr;
    loadLikeTheHub(mgr, stored, {17, 18, 3});
    QStringList expected{"此电脑@0,0", "网络@0,1", "控制面板@0,2"};
    expected.sort();
    EXPECT_EQ(namespaceItems(mgr), expected);
    JSDeskNode written;
    ASSERT_TRUE(mgr.dump(&written));
    QStringList names;
    written.ForEachItem([&names](const JSItemNode &n) { return names << n.name, true; });
    EXPECT_EQ(names, (QStringList{specialFolderStoredName(kCsidlThisPc), specialFolderStoredName(kCsidlNetwork),
                                  specialFolderStoredName(kCsidlControlPanel)}));

    // A trash the user named keeps that name; the name it had before in
    // another language then stands for nothing and no second trash appears.
    shell.shell->folderNames[10] = QStringLiteral("Bin");
    JSDeskNode old;
    old.screens.emplace_back();
    old.screens.back().items = {named(QStringLiteral("Recycle Bin"), {75, 0})};
    old.FromJson(old.ToJson());
    DeskItemManager renamed;
    loadLikeTheHub(renamed, old, {10});
    ASSERT_EQ(renamed.items.size(), 1);
    EXPECT_EQ(renamed.items.first()->name, QStringLiteral("Bin"));
    EXPECT_EQ(renamed.items.first()->StoredName(), specialFolderStoredName(kCsidlRecycleBin));
}

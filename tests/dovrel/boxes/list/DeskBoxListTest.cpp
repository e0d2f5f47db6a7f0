/*
 * Exercises the list widget that shows the items of one box tab. A list keeps its rows and its
 * records side by side, so many cases compare rowNames with recordNames after a change: the two
 * must stay in the same order. Where a FakeBox holds the list, its changes counter shows whether
 * an operation signalled the box, and appending, inserting and sorting differ in this. Records
 * come from real files in the temporary environment when the path is checked on disk, and from
 * makeRecord with made-up paths otherwise. Files announced through OnFileCreated arrive through
 * the event loop, so those cases wait for the row count before they look at the rows.
 */
#include "BoxListFixture.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/items/files/FileActionMonitor.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/layout/DeskIconMetrics.h"
#include "dovrel/items/layout/LayoutNodes.h"

#include "support/ChildProcess.h"
#include "support/QtWait.h"

#include <QLabel>
#include <QTranslator>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class DeskBoxListTest : public dvtest::TempEnvTest {
protected:
    // Creates the file for real, because addPathItem refuses a path that does not exist.
    QString file(const std::string &rel) { return writeTextFile(env().path(rel)); }
};

// One row of the size table: the scale and view type given to the list, and the icon size expected
// from them.
struct ViewCase {
    double scale;
    int viewType;
    QSize icon;
};

TEST_F(DeskBoxListTest, ViewSizesPerViewTypeAndScale)
{
    // The desktop's cells when nothing was measured: 75 wide at scale 1, tall
    // enough for the icon and two lines of its name.
    ASSERT_EQ(DeskIconMetrics::instance().CellSize(1.0, 48), deskCellForIconSize(48, 1.0));
    ASSERT_EQ(DeskIconMetrics::instance().CellSize(1.0, 48).width(), 75);
    // The sizes before snapping fit 15/16 of view type times scale, cut to a whole number: 48 at
    // 1.5 is 72, which gives 67. The snaps here move a size by 6 at most (90 to 96), so 56, which
    // is 8 away on both sides, stays. The small view skips the 15/16 and is 16 times the scale.
    const ViewCase cases[] = {
        {1.0, 32, QSize(32, 32)},  // 30 snaps to 32
        {1.0, 48, QSize(48, 48)},  // 45 snaps to 48
        {1.0, 96, QSize(66, 66)},  // 96 >= the cell: 75 - 8, made even
        {1.5, 32, QSize(48, 48)},  // 45 snaps to 48
        {1.5, 48, QSize(64, 64)},  // 67 snaps to 64
        {1.5, 96, QSize(96, 96)},  // 101 snaps to 96
        {2.0, 48, QSize(96, 96)},  // 90 snaps to 96
        {1.25, 48, QSize(56, 56)}, // 56 is 8 from both 48 and 64: kept
        {1.0, 16, QSize(16, 16)},  // small view
        {1.5, 16, QSize(24, 24)},
        {1.25, 16, QSize(20, 20)},
    };
    for (const ViewCase &c : cases) {
        // Scale and view type are fixed at construction here, so a new box and list are made for
        // each row. The list is a child of the box and goes with it.
        FakeBox box(c.scale);
        auto *list = new DeskBoxList(&box, 0, c.viewType);
        list->resize(300, 200);
        box.show(); // the list takes its width when shown
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.viewType);
        EXPECT_EQ(list->scale(), c.scale);
        EXPECT_EQ(list->boxIconSize(), c.icon);
        EXPECT_EQ(list->iconSize(), c.icon);
        if (c.viewType == 16) {
            EXPECT_EQ(list->viewMode(), QListView::ListMode);
            // Small view rows span the list's full width of 300. Their height is cut, not rounded:
            // 25 at scale 1.25 is 31.25 and gives 31, at 1.5 it gives 37.
            EXPECT_EQ(list->boxGridSize(), QSize(300, static_cast<int>(25 * c.scale)));
        } else {
            EXPECT_EQ(list->viewMode(), QListView::IconMode);
            // The desktop's cell, taller only where it cannot hold the icon
            // and one line of its name (never now that the desktop's own
            // cells hold the icon and two lines).
            const QSize cell = DeskIconMetrics::instance().CellSize(c.scale, c.viewType);
            // The least height that works: the icon, a gap of 1, one line of the name and the
            // margin for the label's shadow.
            const int least = c.icon.height() + 1 + boxLabelLineHeight(list->font()) + boxLabelShadowMargin();
            EXPECT_EQ(list->boxGridSize(), QSize(cell.width(), std::max(cell.height(), least)));
            // Stricter than the check before it: the least height must not have raised the cell in
            // any of these cases. If this one fails alone, the desktop's cell has become too low
            // for the icon and a line.
            EXPECT_EQ(list->boxGridSize(), cell);
        }
    }
}

// View type 20 is none of 16, 32, 48 and 96, so the list falls back to 48. The tab type gets no
// such check and comes back as given. The list also has to work without a box.
TEST_F(DeskBoxListTest, UnknownViewTypeGivesTheMediumViewAndTheListIsSetUp)
{
    DeskBoxList list(nullptr, 7, 20);
    EXPECT_EQ(list.viewType(), 48);
    EXPECT_EQ(list.tabType(), 7);
    EXPECT_EQ(list.objectName(), QStringLiteral("DeskBoxList"));
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list.hintLabel()->text(), QStringLiteral("可拖动文件到当前格子 "));
    EXPECT_TRUE(list.styleSheet().startsWith(QStringLiteral("QListWidget#DeskBoxList{ border:0px;")));
}

// The path is the key of a record. A second record with the same key is refused whatever its name
// or colour, and the first one stays as it was.
TEST_F(DeskBoxListTest, OneRecordPerKeyAndRowsFindOnlyTheirOwnRecords)
{
    FakeBox box;
    auto *list = new DeskBoxList(&box, 0, 48);
    const QString path = file("desk/a.txt");
    EXPECT_TRUE(list->addPathItem(path, QString(), nullptr, -1, QStringLiteral("#E5484D")));
    // Refused although the colour differs. The colour checked further down is still the first
    // one's, so a refused add does not update the record.
    EXPECT_FALSE(list->addPathItem(path, QString(), nullptr, -1, QString()));
    EXPECT_FALSE(list->addRecord(makeRecord(path, QStringLiteral("other name")), nullptr, -1));
    EXPECT_FALSE(list->addRecord(makeRecord(QString(), QString()), nullptr, -1)); // no key
    EXPECT_FALSE(list->addPathItem(QString::fromStdString(env().path("desk/missing.txt")), QString(), nullptr, -1,
                                   QString()));
    ASSERT_EQ(list->count(), 1);
    BoxGridItem *record = listItemRecord(list->item(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->path, path);
    EXPECT_EQ(record->name, QStringLiteral("a.txt"));
    EXPECT_EQ(record->color, QStringLiteral("#E5484D"));
    EXPECT_EQ(record->layoutMode, 48);
    EXPECT_EQ(list->item(0)->data(Qt::ToolTipRole).toString(), record->toolTip);
    EXPECT_EQ(list->selectedPaths(), QStringList());
    list->item(0)->setSelected(true);
    EXPECT_EQ(list->selectedPaths(), QStringList{path});

    // A forged or stale value names no record.
    QListWidgetItem forged(QStringLiteral("forged"));
    list->addItem(new QListWidgetItem(QStringLiteral("x")));
    // The number is made from the record's real address, yet the row must give null: the lookup
    // may not simply turn the stored number back into a pointer.
    list->item(1)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(record)));
    EXPECT_EQ(listItemRecord(list->item(1)), nullptr);
    list->item(1)->setData(Qt::UserRole, QStringLiteral("not a number"));
    EXPECT_EQ(listItemRecord(list->item(1)), nullptr);
    EXPECT_EQ(listItemRecord(nullptr), nullptr);
    QListWidget plain;
    plain.addItem(new QListWidgetItem(QStringLiteral("p")));
    // This value is good in the list it came from, so the refusal has to come from looking at
    // which list the row belongs to.
    plain.item(0)->setData(Qt::UserRole, list->item(0)->data(Qt::UserRole));
    EXPECT_EQ(listItemRecord(plain.item(0)), nullptr); // another list's row
}

// Row -1 and a row past the end both append, and appending does not signal the box. Inserting
// between rows does, so the counter goes from 0 to 1 with the third record.
TEST_F(DeskBoxListTest, InsertingAtARowKeepsRecordsInRowOrder)
{
    FakeBox box;
    auto *list = new DeskBoxList(&box, 0, 48);
    ASSERT_TRUE(list->addRecord(makeRecord("/d/a", "a"), nullptr, -1));
    ASSERT_TRUE(list->addRecord(makeRecord("/d/b", "b"), nullptr, 5)); // out of range: appended
    EXPECT_EQ(box.changes, 0);
    ASSERT_TRUE(list->addRecord(makeRecord("/d/c", "c"), nullptr, 1));
    EXPECT_EQ(rowNames(*list), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(recordNames(*list), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(box.changes, 1);
}

TEST_F(DeskBoxListTest, SortTable)
{
    FakeBox box;
    auto *list = new DeskBoxList(&box, 0, 48);
    // An ASSERT inside the lambda leaves the lambda, not the test. A failed add would show again
    // in the row comparisons below.
    auto add = [&](const char *name, int group, qint64 size) {
        BoxGridItem record = makeRecord(QStringLiteral("/d/") + name, name);
        record.group = group;
        record.size = size;
        ASSERT_TRUE(list->addRecord(record, nullptr, -1));
    };
    add("Carrot", kGroupOther, 1);
    add("banana", kGroupOther, 30);
    add("Folder", kGroupFolder, 0);
    add("apple", kGroupOther, 20);

    list->sortBy(kSortName);
    EXPECT_TRUE(list->sortAscending());
    // The order ignores case: compared by character code, "Carrot" would come before "apple". The
    // folder comes first because of its group, not its name.
    EXPECT_EQ(rowNames(*list), (QStringList{"Folder", "apple", "banana", "Carrot"}));
    EXPECT_EQ(recordNames(*list), rowNames(*list));
    // Sorting by the mode already in use flips the direction. The whole order is reversed, groups
    // included, which is why the folder ends up last.
    list->sortBy(kSortName); // again: reversed, folders last
    EXPECT_FALSE(list->sortAscending());
    EXPECT_EQ(rowNames(*list), (QStringList{"Carrot", "banana", "apple", "Folder"}));
    list->sortBy(kSortSize); // a new mode sorts ascending again
    EXPECT_TRUE(list->sortAscending());
    // By size the files run 1, 20, 30, with the folder in front.
    EXPECT_EQ(rowNames(*list), (QStringList{"Folder", "Carrot", "apple", "banana"}));
    EXPECT_EQ(list->sortMode(), kSortSize);
    // One signal for each of the three sorts and none for the four appended records.
    EXPECT_EQ(box.changes, 3);
    // Sorting must leave each row tied to its own record: the lookup still works and the row's
    // tooltip is that of the record it now shows.
    for (int i = 0; i < list->count(); ++i) {
        const BoxGridItem *record = listItemRecord(list->item(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(list->item(i)->toolTip(), QStringLiteral("tip of ") + record->name);
    }
    // The index follows the new rows: duplicates are still refused.
    EXPECT_FALSE(list->addRecord(makeRecord("/d/apple", "apple"), nullptr, -1));
}

// A rename changes the record where it stands. It does not sort again, even while a sort mode is
// set, so "zz.txt" stays between "a.txt" and "c.txt".
TEST_F(DeskBoxListTest, RenameKeepsRowAndColourAndOntoAListedNameLeavesOne)
{
    FakeBox box;
    auto *list = new DeskBoxList(&box, 0, 48);
    const QString a = file("desk/a.txt");
    const QString b = file("desk/b.txt");
    const QString c = file("desk/c.txt");
    ASSERT_TRUE(list->addPathItem(a, QString(), nullptr, -1, QString()));
    ASSERT_TRUE(list->addPathItem(b, QString(), nullptr, -1, QStringLiteral("#3E63DD")));
    ASSERT_TRUE(list->addPathItem(c, QString(), nullptr, -1, QString()));
    list->sortBy(kSortName);
    ASSERT_EQ(list->sortMode(), kSortName);

    const QString renamed = QString::fromStdString(env().path("desk/zz.txt"));
    // The file is renamed on disk first, so the new path exists when the list is told of it.
    ASSERT_TRUE(QFile::rename(b, renamed));
    EXPECT_TRUE(list->OnFileRenamed(b, renamed));
    EXPECT_EQ(rowNames(*list), (QStringList{"a.txt", "zz.txt", "c.txt"}));
    EXPECT_EQ(recordNames(*list), rowNames(*list));
    EXPECT_EQ(listItemRecord(list->item(1))->color, QStringLiteral("#3E63DD"));
    EXPECT_EQ(list->sortMode(), kSortName); // a rename is no manual placement
    EXPECT_EQ(list->records().size(), 3u);

    // Onto a name that is listed already: the old row goes, one item is left.
    EXPECT_FALSE(list->OnFileRenamed(a, c));
    // The row of "a.txt" is the one that goes, while "c.txt" keeps its place. The call returns
    // false because no row took on a new name.
    EXPECT_EQ(rowNames(*list), (QStringList{"zz.txt", "c.txt"}));
    EXPECT_EQ(recordNames(*list), rowNames(*list));

    const int before = box.changes;
    // The old path has no row, so nothing is renamed and no row is added, although the new path
    // exists on disk.
    EXPECT_FALSE(list->OnFileRenamed(QStringLiteral("/not/listed"), renamed));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(box.changes, before + 1); // still signalled
}

TEST_F(DeskBoxListTest, RemovePathsDropsRowsRecordsAndIndex)
{
    FakeBox box;
    auto *list = new DeskBoxList(&box, 0, 48);
    for (const char *n : {"a", "b", "c"}) {
        ASSERT_TRUE(list->addRecord(makeRecord(QStringLiteral("/d/") + n, n), nullptr, -1));
    }
    // A path without a record is skipped quietly. The call signals once for the row it did remove.
    list->removePaths(QStringList(), QStringList{"/d/b", "/d/none"});
    EXPECT_EQ(rowNames(*list), (QStringList{"a", "c"}));
    EXPECT_EQ(recordNames(*list), (QStringList{"a", "c"}));
    EXPECT_EQ(box.changes, 1);
    // This would be refused as a duplicate if the index still held the removed key.
    EXPECT_TRUE(list->addRecord(makeRecord("/d/b", "b"), nullptr, -1)); // the key is free again
    // Nothing to remove means no signal, so the counter stays at 1. The append just before did not
    // raise it either.
    list->removePaths(QStringList(), QStringList());
    EXPECT_EQ(box.changes, 1);
}

// dumpTab fills in the type, the view type and the items but leaves the name alone, so a name the
// caller has set survives.
TEST_F(DeskBoxListTest, DumpTabWritesTypeViewAndItemsInRecordOrder)
{
    DeskBoxList list(nullptr, 4000, 96);
    ASSERT_TRUE(list.addRecord(makeRecord("/d/one", "one", Qt::red, "#30A46C"), nullptr, -1));
    ASSERT_TRUE(list.addRecord(makeRecord("/d/two", "two"), nullptr, -1));
    // Added last but at row 0, so that record order and order of adding differ. The dump has to
    // follow the record order: zero, one, two.
    ASSERT_TRUE(list.addRecord(makeRecord("/d/zero", "zero"), nullptr, 0));
    JSTabNode tab;
    tab.name = QStringLiteral("kept");
    list.dumpTab(tab);
    EXPECT_EQ(tab.type, 4000);
    EXPECT_EQ(tab.viewType, 96);
    EXPECT_EQ(tab.name, QStringLiteral("kept"));
    ASSERT_EQ(tab.items.size(), 3u);
    const char *names[] = {"zero", "one", "two"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tab.items[i].name, QLatin1String(names[i]));
        EXPECT_EQ(tab.items[i].path, QStringLiteral("/d/") + names[i]);
        EXPECT_EQ(tab.items[i].pos, QPoint(0, 0));
    }
    EXPECT_EQ(tab.items[1].color, QStringLiteral("#30A46C"));
    EXPECT_TRUE(tab.items[0].color.isEmpty());
}

TEST_F(DeskBoxListTest, CreatedFilesAreAppendedWithoutASignal)
{
    // With this setting on, a new file goes to the end even though a drop point is given.
    dataConfig()->setValue(QStringLiteral("box/drop_append"), true);
    FakeBox box;
    box.resize(400, 300);
    auto *list = new DeskBoxList(&box, 0, 48);
    list->resize(400, 300);
    ASSERT_TRUE(list->addRecord(makeRecord("/d/first", "first"), nullptr, -1));
    // A sort mode is set so that the check below can see it cleared: an appended file no longer
    // fits the sorted order, and the mode goes back to 0. The sort signals the box, so the counter
    // is read after it.
    list->sortBy(kSortName);
    const int changes = box.changes;
    const QString created = file("desk/new.txt");
    list->OnFileCreated(created, QPoint(5, 5));
    list->OnFileCreated(created, QPoint(5, 5)); // listed already: nothing
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return list->count() == 2; }));
    // One more pass gives a second row for the same file the chance to turn up before the rows are
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(rowNames(*list), (QStringList{"first", "new.txt"}));
    EXPECT_EQ(list->sortMode(), 0);
    EXPECT_EQ(box.changes, changes);
}

TEST_F(DeskBoxListTest, CreatedFilesOfOneDropLandInConsecutiveRows)
{
    // With the setting off, the drop point decides the row.
    dataConfig()->setValue(QStringLiteral("box/drop_append"), false);
    FakeBox box;
    box.resize(400, 300);
    auto *list = new DeskBoxList(&box, 0, 48);
    list->resize(400, 300);
    // Shown before the drop point is worked out, because the point is taken from the place of a
    // laid-out item.
    box.show();
    for (const char *n : {"a", "b", "c"}) {
        ASSERT_TRUE(list->addRecord(makeRecord(QStringLiteral("/d/") + n, n), nullptr, -1));
    }
    // A drop just left of the second item's centre.
    const QPoint drop = list->visualItemRect(list->item(1)).center() - QPoint(10, 0);
    // Both files carry the same point. It lies before the centre of "b", so "x1.txt" goes to row
    // 1. If the second were placed by the point alone it could land before the first, but it has
    // to follow it at row 2.
    list->OnFileCreated(file("desk/x1.txt"), drop);
    list->OnFileCreated(file("desk/x2.txt"), drop);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return list->count() == 5; }));
    EXPECT_EQ(rowNames(*list), (QStringList{"a", "x1.txt", "x2.txt", "b", "c"}));
    EXPECT_EQ(recordNames(*list), rowNames(*list));
    EXPECT_GE(box.changes, 2);
    // Without a hint: the end.
    list->OnFileCreated(file("desk/x3.txt"), QPoint());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return list->count() == 6; }));
    EXPECT_EQ(rowNames(*list).last(), QStringLiteral("x3.txt"));
    // The configuration is shared and outlives this list, so the setting is switched back on for
    // whoever reads it next.
    dataConfig()->setValue(QStringLiteral("box/drop_append"), true);
}

// The monitor is a single shared object that outlives the lists. An entry that kept a deleted list
// as its receiver would point at freed memory, so the destructor drops the entries of its own list
// and leaves those of others.
TEST_F(DeskBoxListTest, DestructionDropsTheListsAnnouncements)
{
    auto *list = new DeskBoxList(nullptr, 0, 48);
    DeskBoxList other(nullptr, 0, 48);
    FileActionMonitor &monitor = FileActionMonitor::Instance();
    FileActionInfo mine;
    mine.setReceiver(list);
    FileActionInfo theirs;
    theirs.setReceiver(&other);
    monitor.Add(QStringLiteral("/d/mine"), mine);
    monitor.Add(QStringLiteral("/d/theirs"), theirs);
    delete list;
    FileActionInfo out;
    EXPECT_FALSE(monitor.Query(QStringLiteral("/d/mine"), out));
    EXPECT_TRUE(monitor.Query(QStringLiteral("/d/theirs"), out));
    monitor.Remove(QStringLiteral("/d/theirs"));
}

TEST_F(DeskBoxListTest, ScreenshotOfATabInEachView)
{
    for (const int view : {16, 32, 48, 96}) {
        FakeBox box;
        box.resize(360, 220);
        auto *list = new DeskBoxList(&box, 0, view);
        list->setGeometry(0, 0, 360, 220);
        const QColor colors[] = {Qt::red, Qt::darkCyan, Qt::yellow, Qt::magenta, Qt::white};
        const char *tags[] = {"#E5484D", "", "#30A46C", "", "#8E4EC6"};
        // Coloured tags alternate with empty ones, so that each picture shows items with and
        // without a tag. Item 0 is red, the colour looked for below.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(list->addRecord(
                makeRecord(QStringLiteral("/d/item%1").arg(i), QStringLiteral("项目 %1 long name").arg(i), colors[i],
                           QLatin1String(tags[i])),
                nullptr, -1));
        }
        // Item 1 is selected and not item 0, whose pixel is read below without any selection paint
        // on it.
        list->item(1)->setSelected(true);
        box.show();
        const QString shot = saveShot(&box, QStringLiteral("box-list-view-%1").arg(view));
        EXPECT_FALSE(QImage(shot).isNull());
        // The first icon is drawn where its record says.
        const BoxGridItem *record = list->records().front();
        const QRect row = list->visualItemRect(list->item(0));
        const QImage image = box.grab().toImage();
        // The point lies 2 px inside the icon's edge, so an icon drawn too small or shifted misses
        // it. In the small view the icon starts 5 px into the row: one 16 px wide is read at x =
        // 19, at half the row's height. The other views use the corner of the record's own icon
        // rectangle.
        const QPoint at = view == 16 ? row.topLeft() + QPoint(5 + record->iconSize.width() - 2, row.height() / 2)
                                     : row.topLeft() + record->iconRect.bottomRight() - QPoint(2, 2);
        // Row rectangles are in viewport coordinates but the picture is of the whole box, hence
        // the mapping.
        EXPECT_EQ(image.pixelColor(list->viewport()->mapTo(&box, at)), QColor(Qt::red)) << view;
    }
}

TEST_F(DeskBoxListTest, EmptyTabShowsTheHint)
{
    FakeBox box;
    box.resize(300, 200);
    auto *list = new DeskBoxList(&box, 0, 48);
    list->setGeometry(0, 0, 300, 200);
    box.show();
    box.grab();
    EXPECT_TRUE(list->hintLabel()->isVisible());
    // The hint covers the whole viewport, not just the space its text needs.
    EXPECT_EQ(list->hintLabel()->geometry(), QRect(QPoint(0, 0), list->viewport()->size()));
    saveShot(&box, QStringLiteral("box-list-empty"));
    ASSERT_TRUE(list->addRecord(makeRecord("/d/a", "a"), nullptr, -1));
    // Painted again before the hint is checked, as was done for the empty list.
    box.grab();
    EXPECT_FALSE(list->hintLabel()->isVisible());
}

} // namespace

namespace {

// The list exists before the translator is installed, so the English text can come only from a
// retranslation and not from construction.
TEST_F(DeskBoxListTest, LanguageChangeRetranslatesTheHint)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    DeskBoxList list(nullptr, 0, 48);
    QCoreApplication::installTranslator(&english);
    // Widgets learn of the new language through events, which have to be processed before the text
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.hintLabel()->text(), QStringLiteral("Drag files into this tab "));
    EXPECT_EQ(QCoreApplication::translate("DeskBoxList", "打开失败"), QStringLiteral("Cannot open"));
    // Without a translator the source text itself is shown, so the hint returns to Chinese. Source
    // and translation both end in a blank that belongs to the text.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.hintLabel()->text(), QStringLiteral("可拖动文件到当前格子 "));
}

} // namespace

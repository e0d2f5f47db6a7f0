// The box layer inside the real desktop window: tidying the desktop's items
// into a box, the layer's diagnostics answers and the boxes' calls on the hub.
#include "dovrel/core/screens/ScreenFit.h"
#include "BoxHubFixture.h"
#include "dovrel/boxes/chrome/DVBoxShadow.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/chrome/DVTabBarStyle.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/manager/DeskBoxLayer.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/screens/ScreenList.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"
#include "support/RightClicks.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <map>

namespace {

// A to-do manager whose box counts follow the lists linked to boxes: each
// linked list holds `deskBoxTodosPerList` open to-dos.
struct DeskBoxTodoLinks {
    // Maps a list's id to the id of the box it is linked to. A list has one entry, so linking it
    // again overwrites the old box; unlinking leaves the entry with an empty box id, which matches
    // no box in the counts.
    std::map<std::string, std::string> boxOfList;
    // The (list, box) pairs given to SetListBox, in call order, unlinking included. Unlike the map
    // it keeps repeats, so a case can check how often the hub called the manager.
    std::vector<std::pair<std::string, std::string>> calls;
};
// Lives outside the manager because the hub creates the manager through a factory and the cases
// need to look into it. It outlives a case: one that uses this manager assigns a fresh value
// first, or links from an earlier case would still be counted.
DeskBoxTodoLinks deskBoxTodoLinks;
// More than one per list, so that a badge showing to-dos can be told from one showing lists: two
// linked lists must read 6, not 2.
constexpr int deskBoxTodosPerList = 3;

// Holds no data of its own; links are read from and written to deskBoxTodoLinks. Q_OBJECT in a
// source file needs the .moc include further down, after this class, and moc wants QObject to be
// the first base.
class DeskBoxFakeTodoManager : public QObject, public ITodoManager {
    Q_OBJECT
public:
    void SaveAll() override {}
    void ShowTodoWindow() override {}
    void KeepWindowOnScreen() override {}
    int AddFileTodos(const QStringList &, const std::string &) override { return 0; }
    int CountBoxTodos(const std::string &boxId) const override
    {
        // Adds up over the links rather than stopping at the first match, since several lists may
        // share a box: two lists on one box give 3 + 3 = 6, and a box without a list gives 0.
        int count = 0;
        for (const auto &link : deskBoxTodoLinks.boxOfList) {
            count += link.second == boxId ? deskBoxTodosPerList : 0;
        }
        return count;
    }
    bool IsWindowOpen() const override { return false; }
    bool SetListBox(const std::string &listId, const std::string &boxId) override
    {
        // The call is recorded before the map changes, and sigDataChanged is not emitted. A badge
        // that changes after a link was therefore refreshed by the hub's own linking call, not by
        // the signal.
        deskBoxTodoLinks.calls.emplace_back(listId, boxId);
        deskBoxTodoLinks.boxOfList[listId] = boxId;
        return true;
    }
    std::vector<std::pair<std::string, QString>> ListNames() const override
    {
        // The second list has no name on purpose: it makes the hub fall back to its default label,
        // which the listing case expects as "待办".
        return {{"list-a", QStringLiteral("读书")}, {"list-b", QString()}};
    }

signals:
    // Nothing in this class emits it; the case about the change signal does so by hand, which
    // keeps that route apart from the refresh after linking.
    void sigDataChanged();
};

// An empty subclass gives these cases a suite name of their own while they share the fixture's
// setup.
class DeskBoxLayerHubTest : public BoxOnHubTest {};

TEST_F(DeskBoxLayerHubTest, TidyMovesTheDesktopItemsIntoABoxAndOffTheGrid)
{
    const QStringList paths{desktopFile(QStringLiteral("report.docx")), desktopFile(QStringLiteral("photo.png")),
                            desktopFile(QStringLiteral("notes.txt"))};
    DVDesktopWindow *desk = startHub(paths);
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);

    // The checks below follow without running the event loop, so the tidy has to finish its move
    // into the box before it returns.
    desk->TidyIconsIntoBox();
    ASSERT_FALSE(manager->boxes().empty());
    // Both lists are sorted because the box may hold the items in another order than the one they
    // were created in; what counts is the same set, without losses or duplicates.
    QStringList held = desk->boxLayer()->collectItemPaths();
    held.sort();
    QStringList expected = paths;
    expected.sort();
    EXPECT_EQ(held, expected);
    // Tidying moves the item, not the file: the path must leave the grid's index while the file
    // remains where it was on the disk.
    for (const QString &path : paths) {
        EXPECT_FALSE(desk->items()->keyIndex.contains(path)) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << "the file stays in the desktop folder";
    }
    // The desk layout on the disk follows within the usual save delay.
    const std::string layout = deskLayoutFilePath(desk->items()->LayoutFileKey());
    // The condition needs a successful read as well as the absence of the names, so a layout file
    // that does not exist yet cannot pass for one without the items.
    EXPECT_TRUE(dvtest::waitWithEvents([&] {
        std::string text;
        return readWholeFile(layout, text) && std::none_of(paths.cbegin(), paths.cend(), [&](const QString &path) {
                   return text.find(QFileInfo(path).fileName().toStdString()) != std::string::npos;
               });
    })) << "the tidied items are still in " << layout;
    // A second tidy finds nothing left to move.
    desk->TidyIconsIntoBox();
    // The size is compared with the original number: a second tidy that added the same paths
    // again, or dropped them, would change it.
    EXPECT_EQ(desk->boxLayer()->collectItemPaths().size(), paths.size());

    // The layer's answers for the hub's diagnostics and layout.
    DVBoxWindow *box = manager->boxes().front();
    DeskBoxDiag diag;
    ASSERT_TRUE(desk->boxLayer()->describeBox(box, diag));
    EXPECT_EQ(diag.id.toStdString(), box->id());
    EXPECT_EQ(diag.tabs, box->tabWidget()->count());
    // The three files have different types and may be spread over several tabs, so the case fixes
    // the sum over the lists and not how many items a single tab holds.
    int listed = 0;
    for (const auto &list : diag.lists) {
        listed += list.second.size();
    }
    EXPECT_EQ(listed, paths.size());
    // The desktop window is a widget but not a box, so describeBox has to refuse it by returning
    // false instead of filling in an answer.
    EXPECT_FALSE(desk->boxLayer()->describeBox(desk, diag));
    // A box may have no shadow widget here, and then there is nothing to ask about. The box itself
    // must not pass for a shadow, which is checked in either case.
    if (box->shadow()) {
        EXPECT_TRUE(desk->boxLayer()->isBoxShadow(box->shadow()));
    }
    EXPECT_FALSE(desk->boxLayer()->isBoxShadow(box));
    desk->boxLayer()->setPositionsFrozen(true);
    EXPECT_TRUE(manager->positionsFrozen());
    // Thawed again at once, so that the frozen state does not reach past the check.
    desk->boxLayer()->setPositionsFrozen(false);
    EXPECT_EQ(desk->boxLayer()->positionFile().toStdString(), manager->positionFile());
    QCoreApplication::processEvents();
    // The margin of 40 pixels brings the box's surroundings into the picture. The expectation
    // covers that the file could be written, not what it shows.
    EXPECT_TRUE(desk->grab(box->geometry().adjusted(-40, -40, 40, 40))
                    .save(dvtest::qShotsDir() + QStringLiteral("/box-tidied-on-hub.png")));
}

// Desktop items dragged into a box leave the grid, and the desk layout is
// written again without them (a restart must not bring them back).
TEST_F(DeskBoxLayerHubTest, ItemsMovedIntoABoxAreSavedOffTheDeskLayout)
{
    const QString moved = desktopFile(QStringLiteral("moved.txt"));
    const QString stays = desktopFile(QStringLiteral("stays.txt"));
    DVDesktopWindow *desk = startHub({moved, stays});
    ASSERT_NE(desk, nullptr);
    desk->NewBoxAt(QPoint(600, 300));
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    // The new box is the last one in the manager's order. The events go to the list of its current
    // tab, so a null cast here means that the tab does not hold a box list and the case cannot go
    // on.
    auto *list = qobject_cast<DeskBoxList *>(manager->boxes().back()->tabWidget()->currentWidget());
    ASSERT_NE(list, nullptr);
    const std::string layout =
        deskLayoutFilePath(screenSlotKey(ScreenList::instance().screens(), dataConfig()->GetDeskIconSize()));
    // Looks for the bare file name in the layout's text. It answers false for an unreadable file
    // too, so `!stored(moved)` alone does not prove a new layout; the check of `stays` at the end
    // does that.
    auto stored = [&](const QString &path) {
        std::string text;
        return readWholeFile(layout, text) && text.find(QFileInfo(path).fileName().toStdString()) != std::string::npos;
    };
    // Without this wait the later absence of `moved` would prove nothing, as it could simply not
    // have been written yet.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return stored(moved) && stored(stays); })) << "the first layout lists both";

    QMimeData fromDesk;
    fromDesk.setUrls({QUrl::fromLocalFile(moved)});
    // The property tells the receiver where a drag began. The cases here set 100 for items of the
    // desktop, 200 for rows of a box list and 300 for a box tab.
    fromDesk.setProperty("drag-from", 100);
    const QPoint inList = list->viewport()->rect().center();
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Drag events are sent straight to the viewport, which is where an item view gets them, so no
    // real mouse drag is needed. The enter comes before the drop as in a true drag, and sendEvent
    // returns after each is handled, so the mime data may live on the stack.
    QDragEnterEvent enter(inList, all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(QPointF(inList), all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);

    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !desk->items()->keyIndex.contains(moved); }));
    EXPECT_TRUE(desk->boxLayer()->collectItemPaths().contains(moved));
    // The limit of 60 seconds is an upper bound for a busy machine; the wait ends as soon as the
    // condition holds.
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return !stored(moved); }, 60000)) << "the desk layout was saved without it";
    EXPECT_TRUE(stored(stays));
}

// More files than the desktop has cells: the selection of all that is shown
// (Ctrl+A) dropped into a box. The box takes what was shown, the files that
// had no cell come into sight in the cells it freed, no file is ever out of
// both the desktop and the box, and the box's title counts what its tabs do.
TEST_F(DeskBoxLayerHubTest, ADropOfAllShownBringsTheRestIntoSightAndTitleAndTabsAgree)
{
    // The test screen holds well under this many cells.
    constexpr int kFiles = 400;
    QStringList paths;
    // The number is padded to three digits, so 7 becomes many007.txt and sorting by name gives the
    // same order as sorting by number.
    for (int i = 0; i < kFiles; ++i) {
        paths << desktopFile(QStringLiteral("many%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    }
    DVDesktopWindow *desk = startHub(paths);
    ASSERT_NE(desk, nullptr) << "every file is the desktop's, shown or waiting for a cell";
    desk->NewBoxAt(QPoint(600, 300));
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    DVBoxWindow *box = manager->boxes().back();
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->currentWidget());
    ASSERT_NE(list, nullptr);
    const std::shared_ptr<DeskItemManager> items = desk->items();
    int cells = 0;
    // The comma expression counts the cell and then yields true, which keeps the walk going to the
    // last cell.
    items->ForEachCell([&cells](DeskGridInfo *) { return ++cells, true; });
    // A guard on the case itself: with a spare of ten cells it needs fewer than 390 of them for
    // the 400 files. On a larger screen no file would wait and the checks below would be empty.
    ASSERT_LT(cells + 10, kFiles) << "the screen has room for every file; the case needs more files";
    // Taken after the box was made, because the box lies over cells of the grid; this is the
    // number that the drop has to bring down.
    const int waitingBefore = items->WaitingCount();
    EXPECT_GT(waitingBefore, 0);

    items->SelectAllItems();
    QList<QUrl> urls;
    // An item without a path, such as the trash, is selected too but has no file to hand over, so
    // it is left out of the drag.
    for (const DeskGridItem *item : items->GetSelectedItems()) {
        if (!item->path.isEmpty()) {
            urls << QUrl::fromLocalFile(item->path);
        }
    }
    // Checks that the selection covers about what is shown, with a slack of 5. With 250 files
    // waiting, 400 - 250 - 5 = 145, so at least 146 files must be in the drag.
    ASSERT_GT(urls.size(), kFiles - waitingBefore - 5);
    QMimeData fromDesk;
    fromDesk.setUrls(urls);
    fromDesk.setProperty("drag-from", 100);
    const QPoint inList = list->viewport()->rect().center();
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(inList, all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(QPointF(inList), all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    // The first and the last dragged file stand for the whole batch; once both have left the
    // grid's index the counts below are taken.
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        return !desk->items()->keyIndex.contains(urls.first().toLocalFile()) &&
               !desk->items()->keyIndex.contains(urls.last().toLocalFile());
    }));
    QCoreApplication::processEvents();

    const QStringList held = desk->boxLayer()->collectItemPaths();
    EXPECT_EQ(held.size(), urls.size());
    for (const QString &path : paths) {
        // Comparing two booleans with != is an exclusive or: a file must be in the box or on the
        // desktop, and both fails just as neither does. Files still waiting for a cell have to be
        // in keyIndex for this to hold.
        EXPECT_TRUE(held.contains(path) != desk->items()->keyIndex.contains(path)) << path.toStdString();
    }
    // The files that waited took the freed cells: one waits only while no
    // cell is free (the box lies over some).
    const int waitingAfter = desk->items()->WaitingCount();
    EXPECT_LT(waitingAfter, waitingBefore);
    EXPECT_TRUE(waitingAfter == 0 || desk->items()->FindFreeGridInfo() == nullptr) << waitingAfter;
    // The item list includes the waiting files. If 150 of the 400 files went into the box, 400 + 1
    // - 150 = 251 items have to be left.
    EXPECT_EQ(desk->items()->items.size(), kFiles + 1 - urls.size()) << "the rest and the trash";

    // The title's count and the tabs' counts are the same items.
    const QRegularExpression number(QStringLiteral("(\\d+)\\D*$"));
    const QString title = box->titleBar()->titleLabel()->text();
    const QRegularExpressionMatch titled = number.match(title);
    ASSERT_TRUE(titled.hasMatch()) << title.toStdString();
    int inTabs = 0;
    const QTabBar *bar = box->tabWidget()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        // The label is asked from the tab bar's style for the tab's actual rectangle, so the count
        // checked is the one in the label for that width, not the plain text stored in the tab.
        const QString label = DVTabBarStyle::tabLabel(bar, i, bar->tabRect(i));
        // Stricter than the pattern for the title: the count must stand in parentheses at the very
        // end. A tab without one ends the case, since it would otherwise be missing from the sum
        // unnoticed.
        const QRegularExpressionMatch counted = QRegularExpression(QStringLiteral("\\((\\d+)\\)$")).match(label);
        ASSERT_TRUE(counted.hasMatch()) << label.toStdString();
        inTabs += counted.captured(1).toInt();
    }
    // Title and tabs are each compared with the number of files dropped, not just with each other,
    // so two equal but wrong counts fail as well.
    EXPECT_EQ(titled.captured(1).toInt(), urls.size()) << title.toStdString();
    EXPECT_EQ(inTabs, urls.size());
    EXPECT_TRUE(desk->grab().save(dvtest::qShotsDir() + QStringLiteral("/box-took-all-shown.png")));
}

// Items that wait for a cell take the cells a box leaves when it goes.
TEST_F(DeskBoxLayerHubTest, WaitingItemsTakeTheCellsABoxLeaves)
{
    QStringList paths;
    // As many files as in the case above, again so that some are left waiting for a cell.
    for (int i = 0; i < 400; ++i) {
        paths << desktopFile(QStringLiteral("wait%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    }
    DVDesktopWindow *desk = startHub(paths);
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    const std::shared_ptr<DeskItemManager> items = desk->items();
    // Empty the cells under the boxes, so that they are the only free ones (a first box
    // already stands clear of the items where the screen leaves it room).
    QStringList under;
    // A cell is blocked while a box lies over it. The paths are gathered first and the files
    // deleted after the walk, so the grid does not change under ForEachCell. Items without a path
    // are skipped, as they have no file to delete.
    items->ForEachCell([&](DeskGridInfo *cell) {
        if (cell->item && items->IsBlocked(cell) && !cell->item->path.isEmpty()) {
            under << cell->item->path;
        }
        return true;
    });
    for (const QString &path : qAsConst(under)) {
        ASSERT_TRUE(QFile::remove(path));
    }
    // The files are deleted on the disk behind the window's back, so the items go when the window
    // has noticed it. With no item under a box the list is empty and the wait ends at once.
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        return std::none_of(under.cbegin(), under.cend(), [&](const QString &p) { return desk->items()->keyIndex.contains(p); });
    }));
    // Counted after the deletions, since the sum below starts from the number that waits at this
    // moment.
    const int waiting = desk->items()->WaitingCount();
    ASSERT_GT(waiting, 0);
    // The cells just emptied exist but must not be offered while a box covers them. If one were
    // free here, a waiting item could take it before the boxes go.
    ASSERT_EQ(desk->items()->FindFreeGridInfo(), nullptr) << "only cells under boxes are free";

    // Takes the first box until none is left, so removeBox has to take the box out of boxes()
    // before it returns; otherwise the loop would not end.
    while (!manager->boxes().empty()) {
        manager->removeBox(manager->boxes().front());
    }
    // At once, before a new first box comes.
    EXPECT_EQ(desk->items()->WaitingCount(), std::max(0, waiting - int(under.size())));
    EXPECT_TRUE(dvtest::waitWithEvents([&] {
        return desk->items()->WaitingCount() == 0 || desk->items()->FindFreeGridInfo() == nullptr;
    }));
    // Moving from waiting to a cell does not change the number of items. Just the deleted files
    // are gone, and the 1 is the trash, which is in none of the path lists.
    EXPECT_EQ(desk->items()->items.size(), paths.size() - under.size() + 1);
}

TEST_F(DeskBoxLayerHubTest, BoxCallsReachTheHub)
{
    const QString first = desktopFile(QStringLiteral("first.txt"));
    DVDesktopWindow *desk = startHub({first});
    ASSERT_NE(desk, nullptr);
    IBoxHub *hubOfBoxes = boxHub();
    ASSERT_NE(hubOfBoxes, nullptr);
    // The cast makes both sides pointers to the same interface. The desktop window has several
    // bases, so the address of this part may differ from that of the window object.
    EXPECT_EQ(hubOfBoxes->newFileNotify(), static_cast<INewFileNotify *>(desk));

    // A file a box puts back arrives as the hub's created-file notice.
    const QString back = desktopFile(QStringLiteral("back.txt"));
    hubOfBoxes->postFileCreated(back);
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return desk->items()->keyIndex.contains(back); }));

    const QRect rect(10, 10, 64, 48);
    // Compares the answers instead of expecting a picture: without a wallpaper both may be null,
    // and the case still shows that the box's question gets the host's answer.
    const QPixmap fromHost = host->WallpaperPixmapForRect(rect);
    const QPixmap fromBox = hubOfBoxes->wallpaperPixmapForRect(rect);
    EXPECT_EQ(fromBox.isNull(), fromHost.isNull());
    EXPECT_EQ(fromBox.size(), fromHost.size());

    hubOfBoxes->tidyIconsIntoBox();
    // No wait in between: the call through the box's interface has to tidy as directly as the one
    // on the desktop window does.
    EXPECT_FALSE(desk->items()->keyIndex.contains(first));
    EXPECT_TRUE(desk->boxLayer()->collectItemPaths().contains(first));

    // Clears the registration while the host object still exists. boxHub() must follow the
    // registered window, so code in a box has to be ready for a null answer.
    setHostWindow(nullptr);
    EXPECT_EQ(boxHub(), nullptr) << "no hub without a host window";
}

} // namespace

namespace {

// A right-click anywhere on a box, through the host's window as a user makes
// it: on its title text, its title buttons, its search field, the empty part
// of its tab bar, its frame. Each part shows its own menu or none; the host's
// menu, whose "退出" quits at once, never opens over a box.
TEST_F(DeskBoxLayerHubTest, NoPartOfABoxOpensTheHostsMenu)
{
    int quits = 0;
    // The counter replaces the real quit, which would end the test program. A menu entry triggered
    // by mistake shows up as a number at the end of the case.
    setQuitFunctionForTest([&quits] { ++quits; });
    struct Unhook {
        // The hook refers to the local `quits`, so it must be gone before that variable is.
        // `unhook` is declared later and is thus destroyed first, also when an ASSERT leaves the
        // case early.
        ~Unhook() { setQuitFunctionForTest(nullptr); }
    } unhook;
    DVDesktopWindow *desk = startHub({desktopFile(QStringLiteral("a.txt"))});
    ASSERT_NE(desk, nullptr);
    desk->NewBoxAt(QPoint(600, 300));
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    DVBoxWindow *box = manager->boxes().back();
    QWidget *window = host->widget()->window();
    // The clicks below are aimed at points of the shown window, so the case goes on after the
    // window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    // The title's buttons show while the pointer is over the strip.
    DVGridTitleBar *title = box->titleBar();
    // The pointer is moved and the Enter event is also sent by hand, so that the buttons appear
    // even where the window system delivers no such event for a moved cursor.
    QCursor::setPos(title->mapToGlobal(title->rect().center()));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(title, &enter);
    QCoreApplication::processEvents();
    for (QPushButton *button : {title->lockButton(), title->menuButton(), title->foldButton()}) {
        EXPECT_TRUE(button->isVisible());
    }
    // A box's geometry is relative to its parent, while the grab wants coordinates of the top
    // window. With the parent at (0, 0) and the box at (320, 284), the picture starts at (300,
    // 264).
    EXPECT_TRUE(window->grab(box->geometry().adjusted(-20, -20, 20, 20).translated(box->parentWidget()->mapTo(window, QPoint())))
                    .save(dvtest::qShotsDir() + QStringLiteral("/box-right-clicked-parts.png")));
    const QString quit = QStringLiteral("退出");
    // The result lists the spots over the box whose menu holds the quit entry; it has to be empty,
    // and a failure prints them line by line.
    const QStringList hostMenus = dvtest::menusWithEntryOver(window, box, quit);
    EXPECT_TRUE(hostMenus.isEmpty()) << hostMenus.join(QLatin1Char('\n')).toStdString();
    // These four parts must show no menu at all, which is stricter than lacking the quit entry.
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget *part : {static_cast<QWidget *>(title->titleLabel()), static_cast<QWidget *>(title->lockButton()),
                          static_cast<QWidget *>(title->menuButton()), static_cast<QWidget *>(title->foldButton())}) {
        EXPECT_EQ(dvtest::rightClickMenu(window, part->mapTo(window, part->rect().center())), QStringList())
            << part->metaObject()->className();
    }
    // The empty part of the tab bar's row.
    DVBoxTabBar *bar = box->tabWidget()->boxTabBar();
    // Aims halfway between the right end of the last tab and the right edge of the box. With a box
    // 400 wide and the last tab ending at x = 160, the offset is (400 - 160) / 2 = 120 and the
    // click lands at x = 280.
    const QPoint pastTabs = bar->mapTo(box, bar->tabRect(bar->count() - 1).topRight()) +
                            QPoint((box->width() - bar->mapTo(box, bar->tabRect(bar->count() - 1).topRight()).x()) / 2,
                                   bar->height() / 2);
    // This part may show a menu of its own, so the check is just that the host's quit entry is not
    // in it.
    EXPECT_FALSE(dvtest::rightClickMenu(window, box->mapTo(window, pastTabs)).contains(quit));
    // A tab still shows its own menu: the clicks do reach the box.
    EXPECT_TRUE(dvtest::rightClickMenu(window, bar->mapTo(window, bar->tabRect(0).center()))
                    .contains(QStringLiteral("重命名格子")));
    EXPECT_EQ(quits, 0);
}

TEST_F(DeskBoxLayerHubTest, NewBoxAtAPointIsPlacedAroundItAndRegistered)
{
    DVDesktopWindow *desk = startHub({});
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    // The hub may already have put up a box of its own at the start, so the case compares with the
    // number found and does not assume zero.
    const std::size_t before = manager->boxes().size();
    desk->NewBoxAt(QPoint(600, 300));
    ASSERT_EQ(manager->boxes().size(), before + 1);
    DVBoxWindow *box = manager->boxes().back();
    EXPECT_EQ(box->parentWidget(), desk);
    // The point given is not the corner: 600 - 280 = 320 and 300 - 16 = 284, so the box spreads to
    // the left of the point and its top lies slightly above it.
    EXPECT_EQ(box->geometry().topLeft(), QPoint(320, 284));
    EXPECT_GE(box->width(), box->minimumWidth());
    EXPECT_FALSE(box->id().empty());
}

} // namespace

TEST_F(DeskBoxLayerHubTest, BoxLabelsNumberRepeatsAndLinkingSetsTheTodoBadges)
{
    deskBoxTodoLinks = DeskBoxTodoLinks();
    // Set before the hub starts, so that the desktop window gets this manager when it makes its
    // own.
    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new DeskBoxFakeTodoManager; });
    const QString file = desktopFile(QStringLiteral("plan.txt"));
    DVDesktopWindow *desk = startHub({file});
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);

    desk->TidyIconsIntoBox();
    desk->NewBoxAt(QPoint(500, 300));
    desk->NewBoxAt(QPoint(900, 300));
    desk->NewBoxAt(QPoint(500, 600));
    // The tidied box and the three new ones. The exact number matters, as the indexes 0 to 3 below
    // stand for these boxes in the order of the manager.
    ASSERT_EQ(manager->boxes().size(), 4u);
    std::vector<std::string> ids;
    for (DVBoxWindow *box : manager->boxes()) {
        ids.push_back(box->id());
        DVBoxTabWidget *tabs = box->tabWidget();
        ASSERT_GE(tabs->currentIndex(), 0);
        // The id is added before this test, so the size is 1 in the first round alone: the first
        // box gets a name and the other three an empty text.
        tabs->setTabText(tabs->currentIndex(), ids.size() == 1 ? QStringLiteral("文档") : QString());
    }

    // Empty tab texts read "Grid"; repeats are numbered from 2.
    const std::vector<std::pair<QString, std::string>> expected{{QStringLiteral("文档"), ids[0]},
                                                                {QStringLiteral("格子"), ids[1]},
                                                                {QStringLiteral("格子 (2)"), ids[2]},
                                                                {QStringLiteral("格子 (3)"), ids[3]}};
    EXPECT_EQ(desk->ListBoxes(), expected);
    EXPECT_EQ(desk->BoxLabelForName(ids[0]), QStringLiteral("文档"));
    EXPECT_EQ(desk->BoxLabelForName(ids[3]), QStringLiteral("格子")) << "one box's label has no number";
    EXPECT_TRUE(desk->BoxLabelForName("no-such-box").isEmpty());

    // Linking goes through the to-do manager and updates every box's badge.
    desk->LinkTodoListToBox("list-a", ids[2]);
    desk->LinkTodoListToBox("list-b", ids[2]);
    ASSERT_EQ(deskBoxTodoLinks.calls.size(), 2u);
    EXPECT_EQ(deskBoxTodoLinks.calls[0], std::make_pair(std::string("list-a"), ids[2]));
    // Finds the badge anew by the box's position on each call. This relies on the order of the
    // boxes staying the same while lists are linked and unlinked.
    const auto badgeOf = [&](size_t i) { return manager->boxes()[i]->titleBar()->todoBadge(); };
    // isHidden reads the badge's own state; isVisible would also depend on whether its parents are
    // shown.
    EXPECT_FALSE(badgeOf(2)->isHidden());
    // Two lists with 3 to-dos each: the badge has to add them up to 6 and not show just the list
    // linked last.
    EXPECT_EQ(badgeOf(2)->text(), QString::number(2 * deskBoxTodosPerList));
    EXPECT_TRUE(badgeOf(0)->isHidden());
    QCoreApplication::processEvents();
    DVBoxWindow *linked = manager->boxes()[2];
    // The boxes of this case overlap: the picture shows the linked one whole, on top.
    linked->raise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(desk->grab(linked->geometry().adjusted(-20, -20, 20, 20))
                    .save(dvtest::qShotsDir() + QStringLiteral("/box-todo-badge.png")));

    // Moving a list away: the old box's count drops, the new box gets its own.
    desk->LinkTodoListToBox("list-a", ids[1]);
    // list-a went from box 2 to box 1, so 6 becomes 3 here and box 1 goes from nothing to 3. Both
    // badges have to change in one call, the one losing the list included.
    EXPECT_EQ(badgeOf(2)->text(), QString::number(deskBoxTodosPerList));
    EXPECT_EQ(badgeOf(1)->text(), QString::number(deskBoxTodosPerList));
    // An empty box id unlinks the list. Afterwards no box has to-dos, and a count of zero must
    // hide the badge rather than show "0".
    desk->LinkTodoListToBox("list-a", "");
    desk->LinkTodoListToBox("list-b", "");
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_TRUE(badgeOf(i)->isHidden()) << i;
    }
}

TEST_F(DeskBoxLayerHubTest, ABoxListsTheToDoListsAndLinksOneThroughTheHub)
{
    deskBoxTodoLinks = DeskBoxTodoLinks();
    DVDesktopWindow *desk = startHub({});
    ASSERT_NE(desk, nullptr);
    EXPECT_TRUE(desk->ListTodoLists().empty()) << "the stand-in manager has no lists";
    // Takes down the first window so that a second one can start with the other manager. `desk` is
    // assigned again from startHub before its next use; the old pointer must not be touched in
    // between.
    host.reset();
    setHostWindow(nullptr);

    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new DeskBoxFakeTodoManager; });
    desk = startHub({});
    ASSERT_NE(desk, nullptr);
    const std::vector<std::pair<QString, std::string>> expected{{QStringLiteral("读书"), "list-a"},
                                                                {QStringLiteral("待办"), "list-b"}};
    EXPECT_EQ(desk->ListTodoLists(), expected) << "an unnamed list reads To-do";

    desk->NewBoxAt(QPoint(500, 300));
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_FALSE(manager->boxes().empty());
    DVBoxWindow *box = manager->boxes().back();
    IBoxHub *hub = boxHub();
    ASSERT_NE(hub, nullptr);
    // The boxes' interface hands out the same pairs of name and id with both parts as QString. The
    // second entry is checked because it carries the default label for the unnamed list.
    const QList<QPair<QString, QString>> lists = hub->listTodoLists();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[1], qMakePair(QStringLiteral("待办"), QStringLiteral("list-b")));
    // Here the link starts from the boxes' side. One recorded call with this box's id shows that
    // it went through to the manager once.
    hub->linkTodoListToBox(QStringLiteral("list-b"), box->id());
    ASSERT_EQ(deskBoxTodoLinks.calls.size(), 1u);
    EXPECT_EQ(deskBoxTodoLinks.calls[0].second, box->id());
    EXPECT_EQ(box->titleBar()->todoBadge()->text(), QString::number(deskBoxTodosPerList));
}

TEST_F(DeskBoxLayerHubTest, TheToDoManagersChangeSignalRefreshesTheBadges)
{
    deskBoxTodoLinks = DeskBoxTodoLinks();
    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new DeskBoxFakeTodoManager; });
    DVDesktopWindow *desk = startHub({});
    ASSERT_NE(desk, nullptr);
    // Without a linked list the new box starts with a hidden badge, which makes its appearance
    // after the signal meaningful.
    desk->NewBoxAt(QPoint(500, 300));
    DVBoxWindow *box = boxManagerOf(desk)->boxes().back();
    QLabel *badge = box->titleBar()->todoBadge();
    EXPECT_TRUE(badge->isHidden());
    // A list tied to the box behind the hub's back (as the to-do window does).
    deskBoxTodoLinks.boxOfList["list-a"] = box->id();
    // The cast is not checked at run time; it holds because the factory above made this very type.
    // The expectations follow without a wait, so the badge must be refreshed while the signal is
    // being delivered.
    emit static_cast<DeskBoxFakeTodoManager *>(desk->todoManager())->sigDataChanged();
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), QString::number(deskBoxTodosPerList));
}

namespace {

// Sends a box tab drag from entering to the drop at `at` to the desktop window.
void deskBoxDropTab(DVDesktopWindow *desk, const std::string &boxId, int index, const QPoint &at)
{
    QMimeData mime;
    // The payload is a small JSON object, for instance {"box":"some-id","index":1}. The id goes in
    // as it is, so it must not contain quotes or percent signs.
    mime.setData(QStringLiteral("application/x-dovrel-box-tab"),
                 QStringLiteral(R"({"box":"%1","index":%2})").arg(QString::fromStdString(boxId)).arg(index).toUtf8());
    mime.setProperty("drag-from", 300);
    // Enter, move and drop are handled one after the other inside sendEvent, in the order of a
    // real drag, so `mime` outlives their use. All three offer the move action alone, as a tab
    // changes its place and is not copied.
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(desk, &enter);
    QDragMoveEvent over(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(desk, &over);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(desk, &drop);
}

TEST_F(DeskBoxLayerHubTest, ATabDroppedOnTheDesktopBecomesABoxAtThePoint)
{
    DVDesktopWindow *desk = startHub({});
    ASSERT_NE(desk, nullptr);
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->boxes().empty());
    // The box the hub starts with gets a second tab, so that one can leave while the box stays.
    // The new tab is at index 1 and is named to be recognised after the move.
    DVBoxWindow *first = manager->boxes().front();
    first->addNewTab();
    first->tabWidget()->setTabText(1, QStringLiteral("拆分"));
    const std::string firstId = first->id();
    const std::size_t before = manager->boxes().size();

    deskBoxDropTab(desk, firstId, 1, QPoint(900, 200));
    ASSERT_EQ(manager->boxes().size(), before + 1);
    DVBoxWindow *split = manager->boxes().back();
    EXPECT_EQ(split->parentWidget(), desk);
    // The box starts where the outline was, moved only as far as it takes to
    // lie wholly on its screen (fitted at no less than its least width).
    const QSize fitted(std::max(split->width(), DVBoxWindow::kMinWidth), split->height());
    // The outline starts 40 left of and 16 above the point: (900, 200) gives (860, 184). The two
    // checks below say that the fit may push the box to the left but must not change its height on
    // the screen.
    EXPECT_EQ(split->geometry().topLeft(), fitRectOnScreen(QRect(QPoint(860, 184), fitted)).topLeft());
    EXPECT_EQ(split->y(), 184);
    EXPECT_LE(split->x(), 860);
    // The tab has moved and was not copied: the new box holds just that one, and the old box is
    // down from two to one.
    ASSERT_EQ(split->tabWidget()->count(), 1);
    EXPECT_EQ(split->tabWidget()->tabText(0), QStringLiteral("拆分"));
    EXPECT_EQ(first->tabWidget()->count(), 1);

    // The only tab of a box: the box moves as a whole, its old window goes.
    const std::string splitId = split->id();
    // Here the number of boxes stays the same, because one window comes and one goes. The moved
    // box has a new id, so looking up the old one gives null, and `split` must not be used after
    // this line.
    deskBoxDropTab(desk, splitId, 0, QPoint(400, 150));
    ASSERT_EQ(manager->boxes().size(), before + 1);
    EXPECT_EQ(manager->findBox(splitId), nullptr);
    DVBoxWindow *moved = manager->boxes().back();
    // No push is needed at this place: 400 - 40 = 360 and 150 - 16 = 134.
    EXPECT_EQ(moved->geometry().topLeft(), QPoint(360, 134));
    EXPECT_EQ(moved->tabWidget()->tabText(0), QStringLiteral("拆分"));

    // An unknown box or a tab that does not exist changes nothing.
    deskBoxDropTab(desk, "no-such-box", 0, QPoint(400, 600));
    // Index 5 is past the end, as the first box is left with a single tab.
    deskBoxDropTab(desk, firstId, 5, QPoint(400, 600));
    EXPECT_EQ(manager->boxes().size(), before + 1);
    EXPECT_EQ(first->tabWidget()->count(), 1);
}

TEST_F(DeskBoxLayerHubTest, BoxListsDrawTheirHintsOnTheDesktopDragCursor)
{
    const QString report = desktopFile(QStringLiteral("report.docx"));
    const QString folder = desktopFolderPath() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    DVDesktopWindow *desk = startHub({report, folder});
    ASSERT_NE(desk, nullptr);
    // Loads the cursor picture that the hints are drawn beside; without it the comparison of
    // widths below would have nothing to compare with.
    desk->LoadVisuals();
    ASSERT_FALSE(desk->cursorPixmap().isNull());
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    desk->NewBoxAt(QPoint(600, 300));
    DVBoxWindow *box = manager->boxes().back();
    ASSERT_EQ(desk->boxLayer()->addFilesToBox(box->id(), {report, folder}), 2);
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->currentWidget());
    ASSERT_NE(list, nullptr);
    QListWidgetItem *reportRow = nullptr;
    QListWidgetItem *folderRow = nullptr;
    // Rows are told apart by their text, because the order in the list is not fixed here. The
    // conditional picks which of the two pointers is assigned: the row reading "folder" or else
    // the report.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *row = list->item(i);
        (row->text() == QStringLiteral("folder") ? folderRow : reportRow) = row;
    }
    ASSERT_TRUE(reportRow && folderRow);
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    // A desktop item dragged over the list.
    QDrag hubDrag(desk);
    DVDesktopWindow::setCurrentItemDragForTest(&hubDrag);
    QMimeData fromDesk;
    fromDesk.setUrls({QUrl::fromLocalFile(desktopFile(QStringLiteral("loose.txt")))});
    fromDesk.setProperty("drag-from", 100);
    // The modifier keys choose the action: none moves, Ctrl copies and Alt links. "格子" is the
    // label of the new box's unnamed tab.
    const struct {
        Qt::KeyboardModifiers mods;
        const char *hint;
    } deskCases[] = {
        {Qt::NoModifier, "移动到 格子"},
        {Qt::ControlModifier, "复制到 格子"},
        {Qt::AltModifier, "在盒子中 创建链接"},
    };
    const QPoint inList = list->viewport()->rect().center();
    QDragEnterEvent enterFromDesk(inList, all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enterFromDesk);
    // The moves below are meaningful just for a drag that the list has accepted on entering.
    ASSERT_TRUE(enterFromDesk.isAccepted());
    for (const auto &c : deskCases) {
        SCOPED_TRACE(c.hint);
        QDragMoveEvent over(inList, all, &fromDesk, Qt::LeftButton, c.mods);
        QCoreApplication::sendEvent(list->viewport(), &over);
        EXPECT_EQ(desk->dragHintText(), QString::fromUtf8(c.hint));
        // The hint is drawn into the cursor's picture, so that picture must be more than 20 pixels
        // wider than the plain cursor, which shows that the text is really there and not just
        // stored.
        EXPECT_GT(hubDrag.dragCursor(Qt::MoveAction).width(), desk->cursorPixmap().width() + 20);
    }
    // The last round was the Alt case, so the cursor saved here is the one with the link hint.
    EXPECT_TRUE(hubDrag.dragCursor(Qt::LinkAction).save(dvtest::qShotsDir() + QStringLiteral("/box-hint-link-on-hub.png")));
    // The window holds a pointer to the local `hubDrag`, so it is cleared before the next part
    // sets up a drag of its own and before the object goes away.
    DVDesktopWindow::setCurrentItemDragForTest(nullptr);

    // The list's own drag of the document: over the folder, over itself.
    list->clearSelection();
    // The dragged row is selected as in a drag that begins on it, so that the list can tell a move
    // over the dragged item itself from one over another row.
    reportRow->setSelected(true);
    QDrag ownDrag(list);
    // The list needs both facts that a real drag would give it: the drag object that takes the
    // cursors and the list the rows come from.
    DeskBoxList::setOwnDragForTest(&ownDrag);
    DeskBoxList::setDropSourceForTest(list);
    QMimeData fromList;
    fromList.setUrls({QUrl::fromLocalFile(report)});
    fromList.setProperty("drag-from", 200);
    QDragEnterEvent enterFromList(list->visualItemRect(reportRow).center(), all, &fromList, Qt::LeftButton,
                                  Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enterFromList);
    ASSERT_TRUE(enterFromList.isAccepted());
    const struct {
        QListWidgetItem *row;
        Qt::KeyboardModifiers mods;
        const char *hint;
    } ownCases[] = {
        {folderRow, Qt::NoModifier, "移动到 folder"},
        {folderRow, Qt::ControlModifier, "复制到 folder"},
        {reportRow, Qt::NoModifier, ""},
    };
    // Over the folder the hint names the folder as the target. Over the dragged row itself the
    // hint must be empty, yet the move stays accepted, so the drag can go on from there.
    for (const auto &c : ownCases) {
        SCOPED_TRACE(c.hint);
        QDragMoveEvent over(list->visualItemRect(c.row).center(), all, &fromList, Qt::LeftButton, c.mods);
        QCoreApplication::sendEvent(list->viewport(), &over);
        EXPECT_TRUE(over.isAccepted());
        EXPECT_EQ(desk->dragHintText(), QString::fromUtf8(c.hint));
    }
    // Both pointers refer to objects of this case and are cleared before `ownDrag` is destroyed.
    DeskBoxList::setDropSourceForTest(nullptr);
    DeskBoxList::setOwnDragForTest(nullptr);
}

} // namespace


TEST_F(DeskBoxLayerHubTest, BoxesAndTheirShadowsStayOutOfTheWidgetLayout)
{
    DVDesktopWindow *desk = startHub({});
    ASSERT_NE(desk, nullptr);
    desk->NewBoxAt(QPoint(500, 300));
    // An ordinary child widget as a counter-check: it has to be saved, so a layout that is simply
    // empty cannot pass. The desktop window is its parent and deletes it.
    auto *widget = new QLabel(desk);
    widget->setGeometry(20, 30, 100, 50);
    widget->show();
    desk->RestoreWidgetsLayout();
    desk->SaveWidgetsLayout(true);
    const QString path = desk->WidgetsLayoutPath();
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The position and size are written as x, y, width and height in one text, matching
    // setGeometry above.
    EXPECT_TRUE(text.contains(R"({"cls":"QLabel","geo":"20,30,100,50","idx":0})")) << text.constData();
    // The class names of the box window and of its shadow both begin with DVBox, so one search
    // covers the two.
    EXPECT_FALSE(text.contains("DVBox")) << text.constData();
}

#include "DeskBoxLayerHubTest.moc"

namespace {

// The pixels of `rect` in `image` outside `hole` that differ from `background`.
int paintedOutside(const QImage &image, const QRect &rect, const QRect &hole, const QColor &background)
{
    int count = 0;
    // Clipping to the image keeps pixelColor within its range. A rectangle wholly outside gives an
    // empty intersection, the loops do not run and the result is 0. QRect's right and bottom are
    // the last pixels inside, hence the <= below.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!hole.contains(x, y) && image.pixelColor(x, y) != background) {
                ++count;
            }
        }
    }
    return count;
}

// Every desktop icon size the settings offer beyond the shell's three: a
// launcher shows its own picture beside its shortcut arrow, and the icons of
// large cells stay out from under the default box once it has settled.
TEST_F(DeskBoxLayerHubTest, EveryIconSizeShowsLauncherPicturesAndKeepsItemsOffTheBoxes)
{
    const struct {
        int size;
        const char *why;
    } rows[] = {
        {16, "small icons: the arrow must not hide the picture"},
        {128, "large cells reach the centred box from the third column"},
        {256, "very large cells reach it from the second column"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + ": " + row.why);
        // Set before the hub starts, so that the grid is laid out for this size from the
        // beginning; each round brings up a window of its own.
        dataConfig()->setValue(QStringLiteral("desk/icon-size"), row.size);
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            const QString launcher = desktopFolderPath() + QStringLiteral("/Terminal %1.desktop").arg(i);
            const std::string entry = "[Desktop Entry]\nType=Application\nName=Terminal " + std::to_string(i) +
                                      "\nExec=/bin/true\nIcon=utilities-terminal\n";
            writeTextFile(launcher.toStdString(), entry.c_str());
            paths << launcher;
        }
        for (int i = 0; i < 14; ++i) {
            paths << desktopFile(QStringLiteral("note %1.txt").arg(i, 2, 10, QLatin1Char('0')));
        }
        DVDesktopWindow *desk = startHub(paths);
        ASSERT_NE(desk, nullptr);
        DVBoxWinManager *manager = boxManagerOf(desk);
        ASSERT_NE(manager, nullptr);
        ASSERT_FALSE(manager->boxes().empty());
        const std::shared_ptr<DeskItemManager> items = desk->items();
        ASSERT_GE(items->items.size(), paths.size()) << "every file, and the desktop's own items";

        // Under a box: an icon whose rectangle meets a shown box's.
        const auto itemsUnderBoxes = [&] {
            QStringList under;
            for (const DeskGridItem *it : desk->items()->items) {
                for (const DVBoxWindow *box : manager->boxes()) {
                    if (box->isVisible() && it->iconRect.intersects(box->geometry())) {
                        under << QFileInfo(it->path).fileName();
                    }
                }
            }
            return under;
        };
        if (row.size >= 128) {
            // The result of the wait is not used: the expectation after it checks the same thing
            // again and names the icons still under a box. The small size is left out, as this
            // rule is about large cells.
            dvtest::waitWithEvents([&] { return itemsUnderBoxes().isEmpty(); }, 60000);
            EXPECT_TRUE(itemsUnderBoxes().isEmpty()) << itemsUnderBoxes().join(QStringLiteral(", ")).toStdString();
        }
        QCoreApplication::processEvents();

        // The image is filled with this colour before the window is drawn into it, so a pixel that
        // still has it counts as not painted.
        const QColor background(40, 60, 90);
        QImage image(desk->size(), QImage::Format_RGB32);
        image.fill(background);
        desk->render(&image);
        image.save(dvtest::qShotsDir() + QStringLiteral("/desk-icon-size-%1-with-box.png").arg(row.size));
        for (const DeskGridItem *it : desk->items()->items) {
            if (!it->path.endsWith(QLatin1String(".desktop"))) {
                continue;
            }
            SCOPED_TRACE(it->path.toStdString());
            EXPECT_FALSE(it->iconPixmap.isNull());
            ASSERT_FALSE(it->overlayPixmap.isNull()) << "a launcher carries the shortcut arrow";
            // The arrow may cover at most half the width of the icon, but is allowed 8 pixels in
            // any case: an icon 128 wide permits 64, and one 12 wide permits 8 instead of 6.
            EXPECT_LE(it->overlayRect.width(), std::max(8, it->iconRect.width() / 2));
            EXPECT_TRUE(it->iconRect.contains(it->overlayRect));
            // Beside the arrow the launcher's own picture shows.
            const int around =
                it->iconRect.width() * it->iconRect.height() - it->overlayRect.width() * it->overlayRect.height();
            // The arrow lies inside the icon, so the difference of the areas is what is left
            // beside it. For a 128 x 128 icon with a 40 x 40 arrow that is 16384 - 1600 = 14784
            // pixels, of which more than 2956 must be painted.
            EXPECT_GT(paintedOutside(image, it->iconRect, it->overlayRect, background), around / 5);
        }

        // The registration is cleared before the window is destroyed, so that no one finds a dead
        // host. Objects given to deleteLater are then deleted by hand, as the event loop is not
        // returned to between the rounds. The files go last, leaving the next size with its own
        // files and no window watching.
        setHostWindow(nullptr);
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString &path : paths) {
            QFile::remove(path);
        }
    }
}

// A file renamed on the disk stays where it is held under its new name: in
// its box, tab and row, or in its desktop cell, also when other files come and
// go in the same moment (one notice of the folder reports them all).
TEST_F(DeskBoxLayerHubTest, RenamedFilesKeepTheirBoxRowOrCellAmongOtherChanges)
{
    const QString boxedFile = desktopFile(QStringLiteral("boxed.txt"));
    const QString boxedDir = desktopFolderPath() + QStringLiteral("/boxdir");
    ASSERT_TRUE(QDir().mkpath(boxedDir));
    const QString after = desktopFile(QStringLiteral("after.txt"));
    const QString onDesk = desktopFile(QStringLiteral("ondesk.txt"));
    DVDesktopWindow *desk = startHub({boxedFile, boxedDir, after, onDesk});
    ASSERT_NE(desk, nullptr);
    desk->NewBoxAt(QPoint(600, 300));
    DVBoxWinManager *manager = boxManagerOf(desk);
    ASSERT_NE(manager, nullptr);
    DVBoxWindow *box = manager->boxes().back();
    // Remembered to show later that the renames do not switch the box to another tab.
    const int tab = box->tabWidget()->currentIndex();
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->currentWidget());
    ASSERT_NE(list, nullptr);
    QMimeData fromDesk;
    fromDesk.setUrls({QUrl::fromLocalFile(boxedFile), QUrl::fromLocalFile(boxedDir), QUrl::fromLocalFile(after)});
    fromDesk.setProperty("drag-from", 100);
    const QPoint inList = list->viewport()->rect().center();
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(inList, all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(QPointF(inList), all, &fromDesk, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    // Finds a row by the path in its record rather than by its text. Returns -1 if no row has the
    // path, which the case also uses to show that an old name is gone.
    auto rowOf = [&](const QString &path) {
        for (int row = 0; row < list->count(); ++row) {
            const BoxGridItem *record = list->recordOf(list->item(row));
            if (record && record->path == path) {
                return row;
            }
        }
        return -1;
    };
    // `after` is the last of the three dropped files. Its row and the files' absence from the grid
    // mark the drop as done, so the row numbers read next are final.
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        return rowOf(after) >= 0 && !desk->items()->keyIndex.contains(boxedFile) &&
               !desk->items()->keyIndex.contains(after);
    }));
    const int fileRow = rowOf(boxedFile);
    const int dirRow = rowOf(boxedDir);
    ASSERT_GE(fileRow, 0);
    ASSERT_GE(dirRow, 0);
    ASSERT_TRUE(desk->items()->keyIndex.contains(onDesk));
    // A copy of the rectangle, not a reference into the item, so it stays valid if the rename
    // replaces the item.
    const QRect deskCell = desk->items()->keyIndex.value(onDesk)->cellRect;

    struct Rename {
        QString from;
        QString to;
    };
    // The order matters for the checks below: entries 0 and 1 are in the box, entry 2 is on the
    // desktop. The boxed file also changes its ending, so its picture has to be looked up again.
    const std::vector<Rename> renames = {
        {boxedFile, desktopFolderPath() + QStringLiteral("/boxed-renamed.md")},
        {boxedDir, desktopFolderPath() + QStringLiteral("/boxdir-renamed")},
        {onDesk, desktopFolderPath() + QStringLiteral("/ondesk-renamed.txt")},
    };
    // All in one go, with new files around them: the folder's notice finds
    // them together.
    const QString before = desktopFile(QStringLiteral("fresh-1.txt"));
    // No events are processed from the first new file to the second, so the window gets to deal
    // with the changes in the wait below, when they are all on the disk.
    for (const Rename &r : renames) {
        ASSERT_EQ(::rename(QFile::encodeName(r.from).constData(), QFile::encodeName(r.to).constData()), 0);
    }
    const QString later = desktopFile(QStringLiteral("fresh-2.txt"));
    // Accepts either place, so that a file which ends up in the wrong one fails at a clear check
    // below and not as a wait that runs out.
    auto shown = [&](const QString &path) { return rowOf(path) >= 0 || desk->items()->keyIndex.contains(path); };
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        return shown(before) && shown(later) &&
               std::all_of(renames.cbegin(), renames.cend(), [&](const Rename &r) { return shown(r.to); });
    })) << "the folder monitor reported every change";
    QCoreApplication::processEvents();

    // Equal row numbers mean that the entry was renamed in place; removing it and adding it again
    // at the end would give another number.
    EXPECT_EQ(rowOf(renames[0].to), fileRow) << "the renamed file keeps its row";
    EXPECT_EQ(rowOf(renames[1].to), dirRow) << "the renamed folder keeps its row";
    EXPECT_EQ(rowOf(boxedFile), -1);
    EXPECT_EQ(rowOf(boxedDir), -1);
    EXPECT_EQ(box->tabWidget()->currentIndex(), tab);
    EXPECT_EQ(list->item(fileRow)->text().toStdString(), "boxed-renamed.md");
    ASSERT_NE(list->recordOf(list->item(fileRow)), nullptr);
    // The renamed file's picture comes from the icon cache's thread; on a busy
    // machine after the rows are made.
    EXPECT_TRUE(dvtest::waitWithEvents([&] {
        // The record is fetched again on every try, as it may change meanwhile. Equal cache keys
        // mean that the row and the record share the same icon, without comparing pixels.
        const auto *record = list->recordOf(list->item(fileRow));
        return record && list->item(fileRow)->icon().cacheKey() == record->icon.cacheKey();
    })) << "the row shows the picture of the renamed file";
    // Rows and records are kept side by side; a rename handled as remove and add could leave a
    // record behind that no row shows.
    EXPECT_EQ(static_cast<int>(list->records().size()), list->count()) << "no record without its row";
    EXPECT_EQ(manager->boxes().back(), box);
    // The new names could be mistaken for new files of the desktop folder, so neither the new nor
    // the old name may be in the grid.
    for (const Rename &r : {renames[0], renames[1]}) {
        EXPECT_FALSE(desk->items()->keyIndex.contains(r.to)) << r.to.toStdString() << " came onto the desktop";
        EXPECT_FALSE(desk->items()->keyIndex.contains(r.from)) << r.from.toStdString();
    }
    ASSERT_TRUE(desk->items()->keyIndex.contains(renames[2].to));
    EXPECT_EQ(desk->items()->keyIndex.value(renames[2].to)->cellRect, deskCell) << "the desktop item keeps its cell";
    EXPECT_FALSE(desk->items()->keyIndex.contains(onDesk));
    // The two files that were really new belong on the desktop; they must not be drawn into the
    // box by the renames reported with them.
    EXPECT_FALSE(desk->boxLayer()->collectItemPaths().contains(before));
    EXPECT_FALSE(desk->boxLayer()->collectItemPaths().contains(later));
    EXPECT_TRUE(desk->grab().save(dvtest::qShotsDir() + QStringLiteral("/box-rename-among-changes.png")));
}

} // namespace

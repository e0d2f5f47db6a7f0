// A box tab's item menu, its rename editor, the tab menu and the tab's name
// editor while what they were opened for changes from outside: the file
// removed, renamed or replaced from the shell, the box removed, another tab
// taken away. The real desktop window and box layer, real right-clicks, keys,
// menus and dialogs; the window stays open until the change has arrived,
// then the user makes the choice.
#include "BoxHubFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/list/BoxColourRow.h"
#include "dovrel/ItemMenuChoices.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QWindow>

namespace {

using dvtest::FileChange;
using dvtest::ModalAnswerer;
using dvtest::RecordingMenuTodos;
using dvtest::WhileWaiting;

// Clicks the first (red) swatch of the item menu's colour row.
ModalAnswerer::Answer pickRed()
{
    return [](QWidget *window) {
        auto *row = window->findChild<BoxColourRow *>();
        if (!row || !row->geometry().valid) {
            window->close();
            return;
        }
        const BoxColourRowGeometry &g = row->geometry();
        const QPoint red(g.firstSlotX + g.slotWidth / 2, (g.top + g.bottom) / 2);
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->mapFromGlobal(red));
    };
}

class BoxMenuWhileFilesChangeTest : public BoxOnHubTest {
protected:
    void SetUp() override
    {
        BoxOnHubTest::SetUp();
        dvtest::recordMenuTodos();
        env().unsetVar("DBUS_SESSION_BUS_ADDRESS"); // "属性" opens our own window
    }
    void TearDown() override
    {
        dvtest::clearMenuLeftovers();
        BoxOnHubTest::TearDown();
    }

    // d.txt and keep.txt tidied into a box on the real desktop.
    void start()
    {
        keep = desktopFile(QStringLiteral("keep.txt"));
        path = desktopFile(QStringLiteral("d.txt"));
        desk = startHub({keep, path});
        ASSERT_NE(desk, nullptr);
        manager = boxManagerOf(desk);
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), 60000));
        ASSERT_NO_FATAL_FAILURE(boxAgain());
    }

    // d.txt made again where needed and tidied into the box with keep.txt.
    void boxAgain()
    {
        for (const QString &left : {dvtest::renamedAway(path), desktopFolderPath() + QStringLiteral("/e.txt")}) {
            QFile::remove(left);
        }
        if (!QFileInfo::exists(path)) {
            desktopFile(QStringLiteral("d.txt"));
        }
        // On the desktop, or back in a box (the folder may report it as the
        // file left there coming back under its name).
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return desk->items()->keyIndex.contains(path) || listOf(path); }));
        desk->TidyIconsIntoBox();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return listOf(path) && listOf(keep) == listOf(path); }));
        DeskBoxList *list = listOf(path);
        list->window()->activateWindow();
        QWidget *page = list;
        while (page && !qobject_cast<DVBoxTabWidget *>(page->parentWidget())) {
            page = page->parentWidget();
        }
        if (page) {
            qobject_cast<DVBoxTabWidget *>(page->parentWidget())->setCurrentWidget(page);
        }
        QApplication::processEvents();
    }

    QWidget *window() const { return host->widget(); }

    DeskBoxList *listOf(const QString &file) const
    {
        DeskBoxList *found = nullptr;
        for (DVBoxWindow *box : manager->boxes()) {
            box->forEachList([&](DeskBoxList *list, int) {
                found = found ? found : (list->rowOfKey(file) ? list : nullptr);
                return !found;
            });
        }
        return found;
    }

    // The centre of the row of `file` in the host window.
    QPoint rowPoint(const QString &file) const
    {
        DeskBoxList *list = listOf(file);
        QListWidgetItem *row = list ? list->rowOfKey(file) : nullptr;
        return row ? list->viewport()->mapTo(window(), list->visualItemRect(row).center()) : QPoint();
    }

    void click(const QString &file, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(window()->windowHandle(), button, mods, rowPoint(file));
    }

    std::function<bool()> changeSeen(FileChange change)
    {
        return [this, change] { return change == FileChange::Replaced || !listOf(path); };
    }

    DVDesktopWindow *desk = nullptr;
    DVBoxWinManager *manager = nullptr;
    QString keep;
    QString path;
};

TEST_F(BoxMenuWhileFilesChangeTest, EveryEntryOfTheItemMenuActsOnTheFileAsItIsWhenChosen)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (const dvtest::MenuChoiceCase &c : dvtest::kMenuChoiceCases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + dvtest::fileChangeName(c.change));
        ASSERT_NO_FATAL_FAILURE(boxAgain());
        QApplication::clipboard()->clear();
        RecordingMenuTodos::added.clear();
        click(path, Qt::LeftButton);
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(dvtest::changeFile(c.change, path)); },
                             changeSeen(c.change), ModalAnswerer::chooseMenuAction(QString::fromUtf8(c.entry)),
                             dvtest::confirmOrName());
        click(path, Qt::RightButton);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_FALSE(waiting.windowWent());
        dvtest::expectChoiceShown(waiting, c.title, c.says);
        EXPECT_TRUE(QFileInfo::exists(keep)) << "nothing reaches the other item";
        if (dvtest::isEntry(c, "加为待办")) {
            EXPECT_EQ(RecordingMenuTodos::added, c.change == FileChange::Replaced ? QStringList{path} : QStringList{});
        }
        if (c.change == FileChange::Replaced && dvtest::isEntry(c, "重命名")) {
            const QString renamed = desktopFolderPath() + QStringLiteral("/e.txt");
            EXPECT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo::exists(renamed); }));
            EXPECT_EQ(dvtest::readFile(renamed.toStdString()), "new");
            ASSERT_TRUE(QFile::rename(renamed, path));
        }
    }
}

// Two items selected, the right-clicked one removed while the menu is open,
// then a colour picked: the item still there takes it.
TEST_F(BoxMenuWhileFilesChangeTest, AColourPickedAfterAnItemWentGoesToTheItemsStillListed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    click(keep, Qt::LeftButton);
    click(path, Qt::LeftButton, Qt::ControlModifier);
    WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(QFile::remove(path)); }, changeSeen(FileChange::Removed),
                         pickRed());
    click(path, Qt::RightButton);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
    DeskBoxList *list = listOf(keep);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(dvtest::waitWithEvents(
        [&] { return list->recordOf(list->rowOfKey(keep))->color == QString::fromLatin1(kBoxItemColours[0]); }));
    EXPECT_TRUE(waiting.laterTitles().isEmpty());
}

TEST_F(BoxMenuWhileFilesChangeTest, TheRenameEditorRenamesTheFileAsItIsWhenConfirmed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QString renamed = desktopFolderPath() + QStringLiteral("/e.txt");
    for (const dvtest::EditorCase &c : dvtest::kEditorCases) {
        SCOPED_TRACE(std::string(dvtest::fileChangeName(c.change)) + (c.escape ? " escape" : ""));
        ASSERT_NO_FATAL_FAILURE(boxAgain());
        click(path, Qt::LeftButton);
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(dvtest::changeFile(c.change, path)); },
                             changeSeen(c.change),
                             c.escape ? WhileWaiting::escape() : WhileWaiting::typeAndReturn(QStringLiteral("e.txt")));
        QTest::keyClick(window()->windowHandle(), Qt::Key_F2);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        dvtest::expectEditorOutcome(waiting, c, renamed);
        if (c.renamed) {
            ASSERT_TRUE(QFile::rename(renamed, path));
        }
    }
}

// The box goes while its item menu or its rename editor waits (another
// window took its last tab): the window goes with it, nothing is done
// afterwards, and the file is listed where the tab went.
TEST_F(BoxMenuWhileFilesChangeTest, ABoxRemovedWhileItsMenuOrEditorWaitsTakesThemAlong)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "rename editor" : "item menu");
        ASSERT_NO_FATAL_FAILURE(boxAgain());
        const QPointer<DeskBoxList> list = listOf(path);
        QPointer<DVBoxWindow> box;
        for (QWidget *w = list; w && !box; w = w->parentWidget()) {
            box = qobject_cast<DVBoxWindow *>(w);
        }
        ASSERT_TRUE(box);
        desk->NewBoxAt(QPoint(900, 500));
        DVBoxWindow *other = manager->boxes().back();
        ASSERT_NE(other, box.data());
        // Clear of the box the clicks go to.
        other->move(box->geometry().right() + 40, box->y());
        click(path, Qt::LeftButton);
        WhileWaiting waiting(
            [&](QWidget *) {
                // Every tab of the box into the other one: the box goes with its last.
                while (box && box->tabWidget()->count() > 0) {
                    ASSERT_TRUE(manager->moveTabToBox(box->id(), 0, other->id(), -1));
                }
            },
            [&] { return !list && !box; },
            editor ? WhileWaiting::typeAndReturn(QStringLiteral("e.txt"))
                   : ModalAnswerer::chooseMenuAction(QStringLiteral("重命名")));
        if (editor) {
            QTest::keyClick(window()->windowHandle(), Qt::Key_F2);
        } else {
            click(path, Qt::RightButton);
        }
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_TRUE(waiting.windowWent()) << "a child of the list, it went with the box";
        QTest::qWait(100);
        EXPECT_TRUE(waiting.laterTitles().isEmpty());
        EXPECT_EQ(waiting.laterDialogs(), 0);
        EXPECT_TRUE(QFileInfo::exists(path)) << "nothing renamed";
        EXPECT_TRUE(listOf(path)) << "listed in the box its tab went to";
    }
}

// A tab's menu and its name editor act on the tab they were opened for,
// found again after another tab of the box was taken away meanwhile.
TEST_F(BoxMenuWhileFilesChangeTest, TheTabMenuAndTabEditorFollowTheirTabWhenAnotherGoes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    auto *box = qobject_cast<DVBoxWindow *>(manager->boxes().front());
    ASSERT_NE(box, nullptr);
    DVBoxTabWidget *tabs = box->tabWidget();
    for (const char *what : {"rename", "dissolve"}) {
        SCOPED_TRACE(what);
        while (tabs->count() < 3) {
            box->addNewTab();
        }
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->tabBar()->setTabText(i, QStringLiteral("T%1").arg(i));
        }
        const QPointer<QWidget> first = tabs->widget(0);
        const QPointer<QWidget> second = tabs->widget(1);
        const QPointer<QWidget> third = tabs->widget(2);
        DVBoxTabBar *bar = tabs->boxTabBar();
        const QPoint onSecond = bar->mapTo(window(), bar->tabRect(1).center());
        const bool rename = QString::fromLatin1(what) == QStringLiteral("rename");
        ModalAnswerer::Answer later = rename ? WhileWaiting::typeAndReturn(QStringLiteral("新名字"))
                                             : ModalAnswerer::clickButton(QStringLiteral("确定"));
        WhileWaiting waiting(
            [&](QWidget *) {
                JSTabNode taken;
                ASSERT_TRUE(box->takeTab(tabs->indexOf(first), taken)); // another window takes the first tab
            },
            [&] { return !first; },
            ModalAnswerer::chooseMenuAction(QString::fromUtf8(rename ? "重命名格子" : "解散此格子")), later);
        QTest::mouseClick(window()->windowHandle(), Qt::RightButton, Qt::NoModifier, onSecond);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.laterTitles().size() + waiting.laterDialogs() > 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(third) << "the tab after it is left alone";
        if (rename) {
            ASSERT_TRUE(second);
            EXPECT_EQ(tabs->tabText(tabs->indexOf(second)), QStringLiteral("新名字"));
            EXPECT_EQ(tabs->tabText(tabs->indexOf(third)), QStringLiteral("T2"));
        } else {
            EXPECT_FALSE(second) << "the tab the menu was opened on is dissolved";
        }
    }
}

} // namespace

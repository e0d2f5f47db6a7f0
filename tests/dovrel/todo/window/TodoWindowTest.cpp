// The to-do window on a real manager with fake monitors: default placement,
// resizing, the lock, collapsing, pinning, the transparency menu, due
// notices, tabs following the manager, statistics, filters, and the
// manager's window lifetime.
#include "TodoListTestSupport.h"
#include "TodoTestShots.h"

#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/todo/window/FittingLabel.h"
#include "dovrel/core/startup/LanguageSwitcher.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/WindowGestures.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "support/ChildProcess.h"
#include "dovrel/todo/list/DeskTodoList.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/ModalAnswerer.h"
#include "support/StubDesktopWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <sqlite3.h>
#include <QToolButton>

namespace todotest {
namespace {

platform::MonitorInfo todoWindowMonitor(const QString &id, const QRect &geometry, const QRect &work, bool primary,
                                        double dpi = 96)
{
    platform::MonitorInfo m;
    m.deviceName = id;
    m.deviceId = QStringLiteral("DISPLAY#Test#Panel#") + id;
    m.friendlyName = id;
    m.model = id;
    m.geometry = geometry;
    m.workArea = work;
    m.dpiX = dpi;
    m.dpiY = dpi;
    m.primary = primary;
    return m;
}

class TodoWindowTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        platform::MonitorSource::setInstance(&source);
        setScreens(false);
        // The user's drags and resizes are what the window wants from then on.
        installWindowGestureWatch();
    }
    void TearDown() override
    {
        uninstallWindowGestureWatch();
        window.reset();
        manager.reset();
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        ManagerTest::TearDown();
    }
    // The primary monitor 1920 x 1080 with a 40 px task bar; with `left`, a
    // second monitor left of it, so that the virtual desktop starts at -1280.
    void setScreens(bool left)
    {
        QVector<platform::MonitorInfo> monitors{todoWindowMonitor(
            QStringLiteral("P"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true)};
        if (left) {
            monitors << todoWindowMonitor(QStringLiteral("L"), QRect(-1280, 0, 1280, 1024),
                                          QRect(-1280, 0, 1280, 1024), false);
        }
        source.setMonitors(monitors, false);
        ScreenList::instance().refresh();
    }
    DVTodoWindow &makeWindow(double scale = 1.0, QWidget *desktop = nullptr)
    {
        window = std::make_unique<DVTodoWindow>(desktop, manager.get(), scale);
        window->show();
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    void drag(QWidget *on, const QPoint &from, const QPoint &by)
    {
        QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, from + by, on->mapToGlobal(from + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(on, &move);
        QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, from + by);
    }
    QStringList tabTexts() const
    {
        QStringList out;
        for (int i = 0; i < window->tabBar->count(); ++i) {
            out << window->tabBar->tabText(i);
        }
        return out;
    }

    platform::FakeMonitorSource source;
    std::unique_ptr<DVTodoWindow> window;
};

TEST_F(TodoWindowTest, DefaultRectangleOnThePrimaryWorkArea)
{
    start();
    struct Case {
        bool leftMonitor;
        double scale;
        QRect expected;
    } cases[] = {
        {false, 1.0, QRect(1079, 259, 420, 520)},
        {false, 1.5, QRect(1139, 129, 630, 780)},
        {true, 1.0, QRect(2359, 259, 420, 520)}, // virtual coordinates: the primary starts at 1280
    };
    for (const Case &c : cases) {
        setScreens(c.leftMonitor);
        manager->SetWindowState(JSTodoWindowState()); // no stored rectangle
        DVTodoWindow w(nullptr, manager.get(), c.scale);
        EXPECT_EQ(w.geometry(), c.expected) << c.scale;
    }
}

TEST_F(TodoWindowTest, CornerResizeKeepsTheMinimumAndTheOppositeEdges)
{
    start();
    DVTodoWindow &w = makeWindow();
    const QRect before = w.geometry();
    drag(&w, QPoint(w.width() - 2, w.height() - 2), QPoint(-600, -600));
    EXPECT_EQ(w.geometry(), QRect(before.topLeft(), QSize(240, 200)));
    const QRect small = w.geometry();
    drag(&w, QPoint(1, 1), QPoint(500, 500));
    EXPECT_EQ(w.geometry().bottomRight(), small.bottomRight());
    EXPECT_EQ(w.geometry().size(), QSize(240, 200));
    drag(&w, QPoint(1, 1), QPoint(-100, -50));
    EXPECT_EQ(w.geometry(), QRect(QPoint(small.left() - 100, small.top() - 50), small.bottomRight()));
    EXPECT_EQ(manager->WindowState().geometry, w.geometry());
}

TEST_F(TodoWindowTest, TheLockStopsResizingNotMoving)
{
    start();
    DVTodoWindow &w = makeWindow();
    QTest::mouseClick(w.lockButton, Qt::LeftButton);
    EXPECT_TRUE(manager->WindowState().is_locked);
    const QRect before = w.geometry();
    EXPECT_EQ(w.hitTestEdge(QPoint(1, 1)), 8);
    drag(&w, QPoint(w.width() - 2, w.height() - 2), QPoint(40, 30));
    EXPECT_EQ(w.geometry(), before.translated(40, 30));
    drag(w.header, QPoint(60, 10), QPoint(-20, 15));
    EXPECT_EQ(w.geometry(), before.translated(20, 45));
    EXPECT_EQ(manager->WindowState().geometry, w.geometry());
    ASSERT_FALSE(w.pages.empty());
    EXPECT_TRUE(w.pages.begin()->second->locked);
}

TEST_F(TodoWindowTest, CollapseKeepsANewWidthAndTheOldHeight)
{
    source.setMonitors({todoWindowMonitor(QStringLiteral("P"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true,
                                          144)},
                       false);
    ScreenList::instance().refresh();
    start();
    DVTodoWindow &w = makeWindow(1.5);
    const QRect before = w.geometry();
    QTest::mouseClick(w.collapseButton, Qt::LeftButton);
    EXPECT_TRUE(w.collapsed);
    EXPECT_EQ(w.height(), 2 * 9 + 45);
    EXPECT_TRUE(w.pageStack->isHidden());
    EXPECT_TRUE(manager->WindowState().is_collapsed);
    EXPECT_EQ(manager->WindowState().geometry, before);
    EXPECT_EQ(w.fullSizeRect(), before) << "what the widget layout stores while folded";
    // Folded, the user pulls its right edge: it unfolds at that width.
    drag(&w, QPoint(w.width() - 2, w.height() / 2), QPoint(500 - w.width(), 0));
    EXPECT_EQ(w.width(), 500);
    EXPECT_EQ(w.fullSizeRect(), QRect(before.topLeft(), QSize(500, before.height())));
    QTest::mouseClick(w.collapseButton, Qt::LeftButton);
    EXPECT_EQ(w.geometry(), QRect(before.topLeft(), QSize(500, before.height())));
    EXPECT_FALSE(w.pageStack->isHidden());
    EXPECT_FALSE(w.fullSizeRect().isValid());
}

TEST_F(TodoWindowTest, PinningKeepsTheScreenPositionAndTheStoredRow)
{
    setScreens(true);
    start();
    // The desktop layer covers both monitors, its (0, 0) at the left one's corner.
    QWidget desktop;
    desktop.setGeometry(-1280, 0, 3200, 1080);
    desktop.show();
    DVTodoWindow &w = makeWindow(1.0, &desktop);
    const QRect before = w.geometry();
    w.saveWindowState();
    const QRect stored = manager->WindowState().geometry;
    QTest::mouseClick(w.pinButton, Qt::LeftButton);
    EXPECT_TRUE(w.pinned);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.geometry(), before.translated(-1280, 0)); // screen coordinates
    EXPECT_EQ(manager->WindowState().geometry, stored);
    EXPECT_TRUE(manager->WindowState().is_top);
    QTest::mouseClick(w.pinButton, Qt::LeftButton);
    EXPECT_FALSE(w.pinned);
    EXPECT_EQ(w.geometry(), before);
    EXPECT_EQ(manager->WindowState().geometry, stored);
    window.reset();
}

TEST_F(TodoWindowTest, TransparencyMenuChecksTheNearestEntry)
{
    start();
    DVTodoWindow &w = makeWindow();
    QStringList checked;
    dvtest::ModalAnswerer answerer({}, [&](QWidget *popup) {
        for (QAction *action : static_cast<QMenu *>(popup)->actions()) {
            if (action->menu()) {
                for (QAction *entry : action->menu()->actions()) {
                    if (entry->isChecked()) {
                        checked << entry->text();
                    }
                }
            }
        }
        popup->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 200), w.mapToGlobal(QPoint(2, 200)));
    QApplication::sendEvent(&w, &event);
    EXPECT_EQ(checked, QStringList({"70%"}));

    dataConfig()->setValue(QStringLiteral("settings/todo_window_alpha"), 400);
    emit dataConfig()->envTodoStyleChanged();
    EXPECT_EQ(w.alpha, 400);
    const QImage image = w.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(w.width() / 2, w.height() - 3)).red(), 32); // painted as 255
    dataConfig()->remove(QStringLiteral("settings/todo_window_alpha"));
}

TEST_F(TodoWindowTest, DueNoticeWhileCollapsedFlashesAndShowsOnExpanding)
{
    start();
    const std::string id = manager->AddTodo(firstList(), QStringLiteral("Pay rent"), std::string());
    DVTodoWindow &w = makeWindow();
    QTest::mouseClick(w.collapseButton, Qt::LeftButton);
    w.showDueNotice({QString::fromStdString(id), QStringLiteral("gone")});
    EXPECT_EQ(w.dueCount, 1);
    EXPECT_EQ(w.noticeLabel->text(), QStringLiteral("有 1 个任务已到期：Pay rent"));
    EXPECT_TRUE(w.noticeBar->isHidden());
    EXPECT_TRUE(w.flashOn);
    EXPECT_EQ(w.flashCountdown, 16);
    int ticks = 0;
    while (w.flashTimer->isActive() && ticks < 40) {
        QMetaObject::invokeMethod(w.flashTimer, "timeout");
        ++ticks;
    }
    EXPECT_EQ(ticks, 16);
    EXPECT_FALSE(w.flashOn);
    QTest::mouseClick(w.collapseButton, Qt::LeftButton);
    EXPECT_FALSE(w.noticeBar->isHidden());
}

TEST_F(TodoWindowTest, TabsFollowTheManager)
{
    start();
    DVTodoWindow &w = makeWindow();
    const std::string first = firstList();
    const std::string work = manager->AddList(QStringLiteral("Work"));
    const std::string home = manager->AddList(QStringLiteral("Home"));
    const QString firstName = manager->Lists().front().name;
    EXPECT_EQ(tabTexts(), QStringList({firstName, "Work", "Home"}));
    EXPECT_EQ(w.pages.size(), 3u);

    manager->RenameList(work, QStringLiteral("Office"));
    manager->SetListColor(work, QStringLiteral("#ff0000"));
    EXPECT_EQ(tabTexts(), QStringList({firstName, "Office", "Home"}));
    EXPECT_FALSE(w.tabBar->tabIcon(1).isNull());

    int echoes = 0;
    QObject::connect(w.tabBar, &QTabBar::tabMoved, [&] { ++echoes; });
    manager->ReorderLists({home, first, work});
    w.syncLists(); // at the next change
    EXPECT_EQ(tabTexts(), QStringList({"Home", firstName, "Office"}));
    EXPECT_EQ(manager->Lists().front().list_id, home); // not echoed back in another order

    w.tabBar->moveTab(2, 0); // as a drag does
    EXPECT_EQ(manager->Lists().front().list_id, work);
    EXPECT_EQ(tabTexts(), QStringList({"Office", "Home", firstName}));

    w.selectList(home);
    EXPECT_EQ(w.pageStack->currentWidget(), w.pages.at(home));
    EXPECT_EQ(manager->WindowState().current_list.toStdString(), home);
    manager->DeleteList(home);
    EXPECT_EQ(tabTexts(), QStringList({"Office", firstName}));
    EXPECT_EQ(w.pages.count(home), 0u);
    EXPECT_GE(echoes, 1);
}

// A tab dragged along the bar and a tab clicked to show it are in the database
// a moment later, with the window still open and no end to save them (a kill
// then loses nothing): a reader of its own sees them on disk, and a manager
// started afresh shows the same order and list.
TEST_F(TodoWindowTest, TabOrderAndShownListAreOnDiskSoonAfterTheChange)
{
    start();
    const std::string first = firstList();
    const std::string work = manager->AddList(QStringLiteral("Work"));
    const std::string home = manager->AddList(QStringLiteral("Home"));
    manager->SaveAll();
    DVTodoWindow &w = makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.selectList(first);

    const auto onDisk = [](const std::string &sql) {
        std::vector<std::string> out;
        sqlite3 *file = nullptr;
        if (sqlite3_open_v2(userDatabasePath().toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            out = rows(file, sql);
        }
        sqlite3_close(file);
        return out;
    };
    const std::vector<std::string> moved {home, first, work};
    const auto order = [&] {
        std::vector<std::string> ids;
        for (const std::string &row : onDisk("SELECT list_id FROM todo_list ORDER BY sort_order;")) {
            ids.push_back(row);
        }
        return ids;
    };
    const auto shown = [&] { return onDisk("SELECT current_list FROM todo_window WHERE id = 1;"); };

    w.tabBar->moveTab(2, 0); // as a drag along the bar ends
    QTest::mouseClick(w.tabBar, Qt::LeftButton, Qt::NoModifier, w.tabBar->tabRect(2).center());
    ASSERT_EQ(w.currentListId(), work);
    EXPECT_TRUE(QTest::qWaitFor([&] { return order() == moved; }, 60000)) << "the order dragged";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == std::vector<std::string> {work}; }, 60000))
        << "the list clicked";

    window.reset();
    DVTodoManager &again = restart();
    std::vector<std::string> ids;
    for (const JSTodoList &list : again.Lists()) {
        ids.push_back(list.list_id);
    }
    EXPECT_EQ(ids, moved);
    EXPECT_EQ(again.CurrentListId(), work);
}

TEST_F(TodoWindowTest, StatisticsFiltersSearchAndAdding)
{
    start();
    const std::string parent = manager->AddTodo(firstList(), QStringLiteral("Trip"), std::string());
    const std::string a = manager->AddSubtask(parent, QStringLiteral("Hotel"));
    manager->AddSubtask(parent, QStringLiteral("Train"));
    manager->SetTodoDone(a, true, true);
    const std::string other = manager->AddList(QStringLiteral("Other"));
    manager->AddTodo(other, QStringLiteral("Hotel bill"), std::string());
    manager->AddTodo(other, QStringLiteral("Milk"), std::string());
    DVTodoWindow &w = makeWindow();
    w.selectList(firstList());
    EXPECT_EQ(w.statsLabel->text(), QStringLiteral("已完成 1 · 未完成 1 · 共 2"));
    EXPECT_EQ(w.progressBar->value(), 50);
    EXPECT_EQ(w.progressBar->text(), QStringLiteral("50%"));

    QTest::keyClicks(w.searchEdit, QStringLiteral("hotel"));
    EXPECT_EQ(w.currentPage()->count(), 2); // Trip as the parent of Hotel
    w.selectList(other);
    EXPECT_EQ(w.currentPage()->searchText, QStringLiteral("hotel"));
    EXPECT_EQ(w.currentPage()->count(), 1);
    w.searchEdit->clear();

    QTest::mouseClick(w.openButton, Qt::LeftButton);
    EXPECT_TRUE(w.openButton->isChecked());
    EXPECT_FALSE(w.allButton->isChecked());
    EXPECT_EQ(manager->Lists()[manager->FindListIndex(other)].filter, 1);

    QTest::keyClicks(w.addEdit, QStringLiteral("  Bread  "));
    QTest::keyClick(w.addEdit, Qt::Key_Return);
    EXPECT_TRUE(w.addEdit->text().isEmpty());
    EXPECT_EQ(manager->GetTodosOfList(other).back().title, QStringLiteral("Bread"));
    QTest::keyClicks(w.addEdit, QStringLiteral("   "));
    QTest::mouseClick(w.addButton, Qt::LeftButton);
    EXPECT_EQ(manager->GetTodosOfList(other).size(), 3u);

    saveTestShot(w.grab().toImage(), QStringLiteral("todo-window"));
}

// The counts in the header are never shown cut: with 200 to-dos, in both
// languages and at every width down to the narrowest window, the label shows
// one of its texts whole (fewer counts when it is narrow), or nothing.
TEST_F(TodoWindowTest, TheCountsAreNeverShownCut)
{
    start();
    for (int i = 0; i < 200; ++i) {
        manager->AddTodo(firstList(), QStringLiteral("task %1").arg(i), std::string());
    }
    const auto check = [&](const char *language) {
        DVTodoWindow &w = makeWindow();
        w.selectList(firstList());
        ASSERT_EQ(w.statsLabel->texts().size(), 2);
        for (const int width : {700, 420, 360, 320, 300, 240}) {
            SCOPED_TRACE(width);
            platform::WantedPlace wanted = platform::wantedPlace(&w);
            wanted.rect.setWidth(width);
            platform::setWantedPlace(&w, wanted);
            QApplication::processEvents();
            ASSERT_EQ(w.width(), width);
            const QString shown = w.statsLabel->text();
            EXPECT_TRUE(shown.isEmpty() || w.statsLabel->texts().contains(shown)) << shown.toStdString();
            EXPECT_LE(w.statsLabel->fontMetrics().horizontalAdvance(shown), w.statsLabel->contentsRect().width())
                << shown.toStdString();
            if (shown != w.statsLabel->texts().front()) {
                EXPECT_TRUE(w.statsLabel->toolTip().startsWith(w.statsLabel->texts().front() + QLatin1Char('\n')))
                    << "every count is still in the tool tip";
            }
            if (width >= 300) { // room for the header's fixed parts: the label stays between them
                const QRect label = w.statsLabel->geometry();
                EXPECT_FALSE(label.intersects(w.progressBar->geometry()));
                EXPECT_GE(label.left(), w.legendButton->geometry().right());
            }
            if (width >= 360) {
                EXPECT_FALSE(shown.isEmpty()) << "the open count at least";
            }
            if (width == 700) {
                EXPECT_EQ(shown, w.statsLabel->texts().front()) << "a wide header shows every count";
            }
            if (width == 420) {
                saveTestShot(w.grab().toImage(), QStringLiteral("todo-window-200-%1").arg(QLatin1String(language)));
            }
            if (width == 240) {
                saveTestShot(w.grab().toImage(),
                             QStringLiteral("todo-window-200-narrow-%1").arg(QLatin1String(language)));
            }
        }
        window.reset();
    };
    check("zh");
    LanguageSwitcher english(QStringLiteral("/nonexistent/dovrel_zh_CN.qm"),
                             QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm")),
                             QStringLiteral("/nonexistent"));
    english.apply(2);
    ASSERT_TRUE(english.appTranslatorInstalled());
    check("en");
    DVTodoWindow &w = makeWindow();
    w.selectList(firstList());
    EXPECT_EQ(w.statsLabel->texts().front(), QStringLiteral("Done 0 · Open 200 · All 200"));
}

TEST_F(TodoWindowTest, TagMenuWithoutTags)
{
    // Built-in tags already made once and since removed from the store: none at all.
    dataConfig()->setValue(QStringLiteral("settings/todo_default_tags_created"), true);
    start();
    ASSERT_TRUE(manager->Tags().empty());
    DVTodoWindow &w = makeWindow();
    QStringList entries;
    dvtest::ModalAnswerer answerer({}, [&](QWidget *popup) {
        entries = todoMenuEntries(popup);
        popup->close();
    });
    QTest::mouseClick(w.tagButton, Qt::LeftButton);
    EXPECT_EQ(entries, QStringList({"还没有标签 (off)", "--", "清除筛选"}));
    EXPECT_EQ(w.tagButton->text(), QStringLiteral("标签"));
}

TEST_F(TodoWindowTest, ShowTodoWindowMakesOneWindowAndFlashesIt)
{
    QWidget desktop;
    desktop.resize(1920, 1080);
    desktop.show();
    owner.setParent(nullptr);
    manager = std::make_unique<DVTodoManager>(&desktop);
    manager->ShowTodoWindow();
    DVTodoWindow *first = manager->Window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), &desktop);
    EXPECT_FALSE(first->flashOn);
    manager->ShowTodoWindow();
    EXPECT_EQ(manager->Window(), first);
    EXPECT_TRUE(first->flashOn);
    EXPECT_EQ(first->flashCountdown, 5);
    EXPECT_TRUE(manager->IsWindowOpen());

    QTest::mouseClick(first->closeButton, Qt::LeftButton);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(manager->IsWindowOpen());
    manager.reset();
    manager = std::make_unique<DVTodoManager>(&desktop);
    EXPECT_FALSE(manager->IsWindowOpen()); // closed stays closed over a restart
    manager->ShowTodoWindow();
    manager.reset();
    manager = std::make_unique<DVTodoManager>(&desktop);
    EXPECT_TRUE(manager->IsWindowOpen());
    manager.reset();
}

// After a change of the screens the live window stands wholly on the screen,
// its right edge on the screen's last column; what it wants, and what the
// store keeps, is still the place the user gave it.
TEST_F(TodoWindowTest, AfterAScreenChangeTheWindowStandsOnTheScreenAndKeepsWhatItWants)
{
    QWidget desktop;
    desktop.resize(1920, 1080);
    desktop.show();
    manager = std::make_unique<DVTodoManager>(&desktop);
    manager->ShowTodoWindow();
    DVTodoWindow *w = manager->Window();
    platform::WantedPlace wanted = platform::wantedPlace(w);
    wanted.rect = QRect(1700, 100, 400, 500);
    wanted.byUser = true;
    platform::setWantedPlace(w, wanted);
    w->saveWindowState();
    manager->KeepWindowOnScreen();
    QApplication::processEvents();
    EXPECT_EQ(w->geometry(), QRect(1520, 100, 400, 500)); // its right edge on the screen's last column
    EXPECT_EQ(manager->WindowState().geometry, QRect(1700, 100, 400, 500));
    manager.reset();
}

// The window wants a place against the screen's edges on a 1024 x 768 screen
// (or a pixel past them); the next start (a fresh manager over the same
// store) wants the same, and stands there, or a pixel in where it ran off
// sideways.
TEST_F(TodoWindowTest, AWindowAgainstTheScreensEdgesKeepsItsPlaceOverARestart)
{
    source.setMonitors({todoWindowMonitor(QStringLiteral("P"), QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), true)},
                       false);
    ScreenList::instance().refresh();
    QWidget desktop;
    desktop.resize(1024, 767);
    desktop.show();
    const struct {
        const char *name;
        QRect left;
        QRect next;
    } cases[] = {
        {"against the right and bottom edges", QRect(697, 596, 327, 172), QRect(697, 596, 327, 172)},
        {"against the top-left corner", QRect(0, 0, 327, 172), QRect(0, 0, 327, 172)},
        {"a pixel past the right edge", QRect(698, 300, 327, 172), QRect(697, 300, 327, 172)},
        // It hangs down from its title: the screen's end cuts a pixel off it.
        {"a pixel past the bottom edge", QRect(100, 597, 327, 172), QRect(100, 597, 327, 171)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_unique<DVTodoManager>(&desktop);
        manager->ShowTodoWindow();
        platform::WantedPlace wanted = platform::wantedPlace(manager->Window());
        wanted.rect = c.left;
        wanted.byUser = true;
        platform::setWantedPlace(manager->Window(), wanted);
        manager->Window()->saveWindowState();
        manager.reset(); // the end: the place is in the store

        manager = std::make_unique<DVTodoManager>(&desktop);
        manager->ShowTodoWindow();
        manager->KeepWindowOnScreen();
        QApplication::processEvents();
        EXPECT_EQ(manager->Window()->geometry(), c.next);
        EXPECT_EQ(manager->WindowState().geometry, c.left);
        EXPECT_EQ(platform::wantedPlace(manager->Window()).rect, c.left);
        manager.reset();
    }
}

// A desktop whose items are still coming in: a window opening now takes a
// provisional first place, settled later beside what came in meanwhile.
class UnsettledDesktop : public dvtest::StubHostWithDesktop {
public:
    QVector<QRect> TakenRects(const QWidget *except) const override { return dvtest::takenOnHub(hub_, items, except); }
    bool firstPlacesSettled() const override { return false; }
    QWidget *hub() const { return hub_; }

    QVector<QRect> items;
};

// The window's stored place is where its opening rule puts it too (the user
// left it where it first opened): it is the window's own place all the same.
// When the start's first places settle (an item came in under it meanwhile,
// or the screens changed), it is neither moved nor given another place to
// want.
TEST_F(TodoWindowTest, AStoredPlaceThatIsAlsoItsOpeningPlaceIsNotTakenAgainWhenTheStartSettles)
{
    UnsettledDesktop desk;
    setHostWindow(&desk);
    desk.hub()->resize(1920, 1080);
    start();
    manager->SetWindowState(JSTodoWindowState());
    QRect opening;
    {
        DVTodoWindow first(desk.hub(), manager.get(), 1.0);
        opening = first.geometry();
        EXPECT_TRUE(hasProvisionalPlacement(&first)) << "a first opening waits for the desktop to settle";
    }
    JSTodoWindowState state;
    state.geometry = opening;
    state.is_open = true;
    manager->SetWindowState(state);
    DVTodoWindow stored(desk.hub(), manager.get(), 1.0);
    stored.show();
    EXPECT_EQ(stored.geometry(), opening);
    EXPECT_FALSE(hasProvisionalPlacement(&stored));

    desk.items.append(QRect(opening.topLeft() + QPoint(40, 60), QSize(75, 92)));
    settleFirstPlacements({&stored});
    EXPECT_EQ(stored.geometry(), opening);
    EXPECT_EQ(platform::wantedPlace(&stored).rect, opening);
    setHostWindow(nullptr);
}

} // namespace
} // namespace todotest

// When and how the to-do manager writes its changes, and how it reports
// failures.
#include "ManagerTestSupport.h"

#include "support/ModalAnswerer.h"

#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

using todotest::ManagerTest;

// Picks the debounce timer out by its single-shot flag alone and returns the first match, so a
// second single-shot child would make the choice ambiguous. The result is null when there is none.
QTimer *debounceTimer(DVTodoManager &m)
{
    for (QTimer *timer : m.findChildren<QTimer *>()) {
        if (timer->isSingleShot()) {
            return timer;
        }
    }
    return nullptr;
}

TEST_F(ManagerTest, TimersAsTheManagerStartsThem)
{
    DVTodoManager &m = start();
    std::vector<int> repeating;
    for (QTimer *timer : m.findChildren<QTimer *>()) {
        if (!timer->isSingleShot()) {
            EXPECT_TRUE(timer->isActive());
            repeating.push_back(timer->interval());
        }
    }
    // The order in which child timers are found is not relied on, so the intervals are sorted
    // first: 30 seconds, then 5 minutes.
    std::sort(repeating.begin(), repeating.end());
    EXPECT_EQ(repeating, (std::vector<int> {30000, 300000}));
    ASSERT_NE(debounceTimer(m), nullptr);
}

// Ten edits 60 ms apart span about 600 ms, well inside the 1500 ms interval. The save is then left
// to the manager's own timer.
TEST_F(ManagerTest, BurstOfEditsGivesOneSaveAfterTheLast)
{
    DVTodoManager &m = start();
    const std::string id = m.AddTodo(firstList(), QStringLiteral("edit me"), "");
    ASSERT_TRUE(m.hasDirtyRecords());
    QElapsedTimer sinceLast;
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(60);
        sinceLast.start(); // before the edit: never shorter than the manager's own wait
        m.SetTodoNote(id, QStringLiteral("note %1").arg(i));
    }
    QTimer *debounce = debounceTimer(m);
    ASSERT_TRUE(debounce && debounce->isActive());
    EXPECT_EQ(debounce->interval(), 1500);
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"0"}) << "nothing written during the burst";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows("SELECT count(*) FROM todo;")[0] == "1"; }, 60000));
    // Shows that the last edit restarted the wait. A timer still running from the first edit would
    // fire only about 900 ms after the last one. The 50 ms below the interval allow for timer
    // inaccuracy.
    EXPECT_GE(sinceLast.elapsed(), 1450);
    EXPECT_EQ(rows("SELECT note FROM todo;"), std::vector<std::string> {"note 9"});
    EXPECT_FALSE(debounce->isActive());
    EXPECT_FALSE(m.hasDirtyRecords());
}

TEST_F(ManagerTest, EverySixthTickWritesEverythingTheOthersOnlyTheChanges)
{
    DVTodoManager &m = start();
    m.AddTodo(firstList(), QStringLiteral("one"), "");
    m.AddTodo(firstList(), QStringLiteral("two"), "");
    // Leaves nothing dirty, so a tick that saves only changes has nothing to write and the deleted
    // rows stay away. Ticks 6 and 12 write both tasks again; this direct call does not shift that
    // count.
    m.SaveAll();
    // Rows removed behind the manager's back come back only with a bulk save.
    for (int tick = 1; tick <= 12; ++tick) {
        exec("DELETE FROM todo;");
        m.OnPeriodicSave();
        const std::string expected = tick % 6 == 0 ? "2" : "0";
        EXPECT_EQ(rows("SELECT count(*) FROM todo;")[0], expected) << "tick " << tick;
    }
}

TEST_F(ManagerTest, FailedTaskWriteIsRetriedAtTheNextTick)
{
    DVTodoManager &m = start();
    const std::string id = m.AddTodo(firstList(), QStringLiteral("stubborn"), "");
    exec("CREATE TRIGGER refuse_todo BEFORE INSERT ON todo BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    // The answerer has to exist before the save, because a modal box holds the calling code until
    // something closes it.
    dvtest::ModalAnswerer answerer;
    m.SaveDirty();
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTexts()[0],
              QStringLiteral("待办保存失败：disk says no\n\n请检查磁盘空间与 data 目录权限。"));
    // The failed row must stay marked, as the next dirty save finds its work by these marks.
    EXPECT_TRUE(m.hasDirtyRecords());
    exec("DROP TRIGGER refuse_todo;");
    m.OnPeriodicSave(); // tick 1: a dirty save
    EXPECT_EQ(rows("SELECT todo_id FROM todo;"), std::vector<std::string> {id});
    EXPECT_FALSE(m.hasDirtyRecords());
}

TEST_F(ManagerTest, FailedBulkSaveKeepsTheDirtySets)
{
    DVTodoManager &m = start();
    m.AddTodo(firstList(), QStringLiteral("task"), "");
    exec("CREATE TRIGGER refuse_todo BEFORE INSERT ON todo BEGIN SELECT RAISE(ABORT, 'bulk refused'); END;");
    dvtest::ModalAnswerer answerer;
    m.SaveAll();
    EXPECT_EQ(answerer.dialogCount(), 1);
    EXPECT_TRUE(m.hasDirtyRecords());
    exec("DROP TRIGGER refuse_todo;");
    m.SaveAll();
    EXPECT_FALSE(m.hasDirtyRecords());
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"1"});
}

// A bulk save writes the lists, tasks, tags and the window's row together: a
// row refused at the end leaves none of the others written.
TEST_F(ManagerTest, BulkSaveIsWholeOrNotMade)
{
    DVTodoManager &m = start();
    const std::string id = m.AddTodo(firstList(), QStringLiteral("task"), "");
    const std::vector<std::string> tagsBefore = rows("SELECT count(*) FROM todo_tag;");
    exec("CREATE TRIGGER refuse_window BEFORE INSERT ON todo_window BEGIN SELECT RAISE(ABORT, 'window refused'); END;");
    dvtest::ModalAnswerer answerer;
    m.SaveAll();
    EXPECT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"0"}) << "a task of the refused save";
    EXPECT_EQ(rows("SELECT count(*) FROM todo_tag;"), tagsBefore);
    EXPECT_TRUE(m.hasDirtyRecords());
    exec("DROP TRIGGER refuse_window;");
    m.SaveAll();
    EXPECT_FALSE(m.hasDirtyRecords());
    EXPECT_EQ(rows("SELECT todo_id FROM todo;"), std::vector<std::string> {id});
    EXPECT_EQ(rows("SELECT count(*) FROM todo_window;"), std::vector<std::string> {"1"});
}

TEST_F(ManagerTest, OneMessageBoxPerDistinctErrorText)
{
    DVTodoManager &m = start();
    dvtest::ModalAnswerer answerer;
    // Twelve calls carry two distinct texts. The last one repeats "same" after "other" has been
    // shown, so comparing with just the previous text would give three boxes instead of two.
    for (int i = 0; i < 10; ++i) {
        m.ShowSaveError(QStringLiteral("same"));
    }
    m.ShowSaveError(QStringLiteral("other"));
    m.ShowSaveError(QStringLiteral("same"));
    EXPECT_EQ(answerer.dialogCount(), 2);
    EXPECT_EQ(answerer.dialogTitles(), (QStringList {QStringLiteral("Dovrel"), QStringLiteral("Dovrel")}));
}

TEST_F(ManagerTest, WindowStateIsStoredInScreenCoordinatesAndReadBack)
{
    DVTodoManager &m = start();
    JSTodoWindowState state;
    // The state is relative to the virtual screen's origin, and saving adds that origin: with an
    // origin of (-1920, 0), x = 100 would be stored as -1820. Loading has to subtract it again, or
    // the window would shift at a restart.
    state.geometry = QRect(100, 50, 400, 600);
    state.is_locked = true;
    state.current_list = QString::fromStdString(firstList());
    m.SetWindowState(state);
    m.SaveDirty();
    const QPoint origin = ScreenList::instance().virtualOrigin();
    EXPECT_EQ(rows("SELECT pos_x, pos_y, width, height, is_locked FROM todo_window;"),
              std::vector<std::string> {std::to_string(100 + origin.x()) + "|" + std::to_string(50 + origin.y()) +
                                        "|400|600|1"});
    DVTodoManager &again = restart();
    EXPECT_EQ(again.WindowState().geometry, state.geometry);
    EXPECT_TRUE(again.WindowState().is_locked);
    // Storing a state does not open the window. ShowTodoWindow does, and the open state must
    // outlive the next restart without a save call in the test.
    EXPECT_FALSE(again.IsWindowOpen());
    again.ShowTodoWindow();
    EXPECT_TRUE(again.IsWindowOpen());
    EXPECT_TRUE(restart().IsWindowOpen());
}

TEST_F(ManagerTest, EditsAreKeptAcrossARestart)
{
    DVTodoManager &m = start();
    const std::string list = firstList();
    const std::string id = m.AddTodo(list, QStringLiteral("keep"), "/tmp/file");
    const std::string tag = m.AddTag(QStringLiteral("mine"), QStringLiteral("#010203"), false);
    // Blanks at the ends and letter case are ignored when a name is matched, so this gives back
    // the existing tag's id instead of adding a second tag.
    EXPECT_EQ(m.AddTag(QStringLiteral(" MINE "), QString(), false), tag);
    m.SetTodoTags(id, {tag});
    m.SetTodoPriority(id, 2);
    EXPECT_FALSE(m.SetTodoPriority(id, 4));
    EXPECT_FALSE(m.SetTodoPriority(id, -1));
    m.SetTodoDue(id, todotest::clockNow() + 3600);
    const std::string gone = m.AddTag(QStringLiteral("gone"), QString(), false);
    m.SaveDirty();
    // The tag is saved first and deleted afterwards, so the delete has to reach the store and not
    // just the manager's memory.
    ASSERT_TRUE(m.DeleteTag(gone));
    DVTodoManager &again = restart();
    JSTodoNode read;
    ASSERT_TRUE(again.FindTodo(id, &read));
    EXPECT_EQ(read.title, QStringLiteral("keep"));
    EXPECT_EQ(read.file_path, "/tmp/file");
    EXPECT_EQ(read.priority, 2);
    EXPECT_EQ(read.tag_ids, std::vector<std::string> {tag});
    // clockNow() is read a second time here, so the equality relies on the test clock standing
    // still between the two calls.
    EXPECT_EQ(read.due_time, todotest::clockNow() + 3600);
    EXPECT_TRUE(again.FindTag(tag));
    EXPECT_FALSE(again.FindTag(gone));
}

TEST_F(ManagerTest, DeletingATagByTheIdHeldInTheTagListRemovesThatTagOnly)
{
    DVTodoManager &m = start();
    const std::string list = firstList();
    const std::string first = m.AddTag(QStringLiteral("first"), QString(), false);
    const std::string second = m.AddTag(QStringLiteral("second"), QString(), false);
    const std::string a = m.AddTodo(list, QStringLiteral("a"), "");
    const std::string b = m.AddTodo(list, QStringLiteral("b"), "");
    m.SetTodoTags(a, {first});
    m.SetTodoTags(b, {second});
    m.SaveDirty();
    // The tag menu passes the id as it sits in the manager's own list; erasing
    // the tag moves the next tag into that place.
    const auto held = std::find_if(m.Tags().begin(), m.Tags().end(),
                                   [&](const JSTodoTag &t) { return t.tag_id == first; });
    ASSERT_NE(held, m.Tags().end());
    // held->tag_id is a string inside the vector being changed. A delete that read it again
    // through a reference after the erase would see the next tag's id, and could strip that tag
    // from b.
    ASSERT_TRUE(m.DeleteTag(held->tag_id));
    JSTodoNode read;
    ASSERT_TRUE(m.FindTodo(a, &read));
    EXPECT_TRUE(read.tag_ids.empty());
    ASSERT_TRUE(m.FindTodo(b, &read));
    EXPECT_EQ(read.tag_ids, std::vector<std::string> {second});
    DVTodoManager &again = restart();
    EXPECT_FALSE(again.FindTag(first));
    EXPECT_TRUE(again.FindTag(second));
    ASSERT_TRUE(again.FindTodo(b, &read));
    EXPECT_EQ(read.tag_ids, std::vector<std::string> {second});
}

} // namespace

namespace {

class WindowPlacementTest : public todotest::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // 1920 x 1080 with a 40 px task bar: work area (0, 0) to (1919, 1039).
        source.setMonitors({platform::FakeMonitorSource::standardMonitor()}, false);
        platform::MonitorSource::setInstance(&source);
        ScreenList::instance().refresh();
    }
    void TearDown() override
    {
        // The fake source is a member of this fixture, so the global pointer to it has to be
        // cleared before the fixture is destroyed. The refresh follows the swap, as in SetUp, so
        // that ScreenList reflects the source now in place.
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        ManagerTest::TearDown();
    }
    platform::FakeMonitorSource source;
};

// A stored place off the screens now (over an edge, on a monitor that is
// gone) stays what the window wants after a change of the screens: the store
// is not written; the window shows wholly on a screen (the fitting's part).
TEST_F(WindowPlacementTest, AStoredPlaceOffTheScreenStaysWhatTheWindowWants)
{
    DVTodoManager &m = start();
    const struct {
        const char *name;
        QPoint stored;
    } cases[] = {
        {"over the right edge", {1700, 100}},
        {"left of the screen", {-50, 100}},
        {"inside", {300, 100}},
        {"on a monitor that is gone", {5000, 900}},
    };
    for (const auto &c : cases) {
        JSTodoWindowState state = m.WindowState();
        state.geometry = QRect(c.stored, QSize(400, 500));
        m.SetWindowState(state);
        // Saving here clears the marks left by SetWindowState, so a mark found below could come
        // only from KeepWindowOnScreen.
        m.SaveDirty();
        m.KeepWindowOnScreen();
        EXPECT_EQ(m.WindowState().geometry, QRect(c.stored, QSize(400, 500))) << c.name;
        EXPECT_FALSE(m.hasDirtyRecords()) << c.name;
    }
}

} // namespace

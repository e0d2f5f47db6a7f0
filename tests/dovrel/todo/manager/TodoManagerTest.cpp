// The to-do manager's model, tree rules and start-up on a real database.
#include "support/QtWait.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "ManagerTestSupport.h"
#include "TodoTestShots.h"

#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/todo/list/DeskTodoList.h"

#include "support/ModalAnswerer.h"

#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/todo/manager/TodoManagerFactory.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using todotest::ManagerTest;

// Runs the to-do manager against a real database and compares its model in memory with the rows
// that SQL reads back. The tests cover default lists and tags, tag merging, subtask and done
// rules, ordering, deletion and a database that can't be opened. In most cases the fixture's start
// builds the manager, which loads and repairs the stored data; tests that need prepared records
// write them to the store before that call. Later tests cover the file dialog and the manager as
// created by the desktop window, including its session-end save and window restore. There the
// factory must be set before the host is built and the host pointer cleared before the host is
// destroyed.
std::vector<QString> tagNames(const DVTodoManager &m)
{
    std::vector<QString> names;
    for (const JSTodoTag &tag : m.Tags()) {
        names.push_back(tag.name);
    }
    return names;
}

// The order counts: the names are compared as a sequence, and the colour checks read the first and
// the last tag by index.
const std::vector<QString> kBuiltinNames = {QStringLiteral("工作"), QStringLiteral("生活"), QStringLiteral("学习"),
                                            QStringLiteral("想法"), QStringLiteral("待确认"), QStringLiteral("其他")};

TEST_F(ManagerTest, FirstStartMakesTheDefaultListAndBuiltinTagsOnce)
{
    // Nothing is stored yet, so this start has to create the defaults itself.
    DVTodoManager &m = start();
    ASSERT_TRUE(m.storeOpen());
    ASSERT_EQ(m.Lists().size(), 1u);
    EXPECT_EQ(m.Lists()[0].name, QStringLiteral("待办"));
    // The manager takes its time from the test clock, which makes an exact comparison possible.
    EXPECT_EQ(m.Lists()[0].create_time, todotest::clockNow());
    EXPECT_EQ(tagNames(m), kBuiltinNames);
    EXPECT_TRUE(std::all_of(m.Tags().begin(), m.Tags().end(), [](const JSTodoTag &t) { return t.is_builtin; }));
    EXPECT_EQ(m.Tags()[0].color, QStringLiteral("#4a90d9"));
    EXPECT_EQ(m.Tags()[5].color, QStringLiteral("#e08a3c"));
    // This setting remembers that the tags were created. Without it, a later start couldn't tell a
    // tag that was removed from one that was never made.
    EXPECT_TRUE(dataConfig()->value(QStringLiteral("settings/todo_default_tags_created")).toBool());
    // The default list is written at once.
    EXPECT_EQ(rows("SELECT name FROM todo_list;"), std::vector<std::string> {"待办"});

    // The same list id after a restart shows that the list was loaded, not made anew under the
    // same name.
    const std::string listId = firstList();
    DVTodoManager &again = restart();
    ASSERT_EQ(again.Lists().size(), 1u);
    EXPECT_EQ(again.Lists()[0].list_id, listId);
    EXPECT_EQ(tagNames(again), kBuiltinNames);

    // A built-in tag removed from the data does not come back.
    const std::string removed = again.Tags()[1].tag_id;
    // The manager goes before the row is deleted, and the store is closed after it, so the third
    // start can rely only on the database and the setting.
    manager.reset();
    ASSERT_TRUE(deleteTodoTag(removed));
    closeTodoStore();
    DVTodoManager &third = start();
    // Six built-in tags less the removed one.
    EXPECT_EQ(third.Tags().size(), 5u);
    EXPECT_FALSE(third.DeleteTag(third.Tags()[0].tag_id)) << "built-in tags stay";
}

TEST_F(ManagerTest, ExistingTagOfABuiltinNameStaysAsItIs)
{
    ASSERT_TRUE(openTodoStore());
    // The stored name has spaces around it and still counts as the built-in name, so the first
    // start adds five tags and not six.
    ASSERT_TRUE(upsertTodoTag({"mine", QStringLiteral(" 工作 "), QStringLiteral("#000000"), 0, false, 1, 1}));
    DVTodoManager &m = start();
    EXPECT_EQ(m.Tags().size(), 6u);
    JSTodoTag tag;
    ASSERT_TRUE(m.FindTag("mine", &tag));
    // A match by name doesn't turn the user's tag into a built-in one, and its colour isn't
    // replaced either.
    EXPECT_FALSE(tag.is_builtin);
    EXPECT_EQ(tag.color, QStringLiteral("#000000"));
}

TEST_F(ManagerTest, DuplicateTagsMergeIntoTheFirst)
{
    // Pretends that the built-in tags were created earlier, so that only the three tags below are
    // in play.
    dataConfig()->setValue(QStringLiteral("settings/todo_default_tags_created"), true);
    ASSERT_TRUE(openTodoStore());
    // "Work" and "work " are the same name once spaces and case are ignored. The one that comes
    // first, w1, survives.
    ASSERT_TRUE(saveTodoTags({{"w1", QStringLiteral("Work"), "", 0, false, 1, 1},
                              {"o", QStringLiteral("other"), "", 1, false, 1, 1},
                              {"w2", QStringLiteral("work "), "", 2, false, 1, 1}}));
    ASSERT_TRUE(saveTodoLists({{"L", QStringLiteral("l"), 0, 0, "", "", 1, 1}}));
    JSTodoNode both;
    both.todo_id = "both";
    both.list_id = "L";
    both.title = QStringLiteral("both");
    // Holds both duplicates, the later one first. Replacing w2 by w1 gives w1, o, w1, and dropping
    // the repeat leaves w1, o.
    both.tag_ids = {"w2", "o", "w1"};
    both.update_time = 7;
    JSTodoNode second = both;
    second.todo_id = "second";
    second.tag_ids = {"w2"};
    ASSERT_TRUE(saveTodos({both, second}));

    DVTodoManager &m = start();
    EXPECT_EQ(tagNames(m), (std::vector<QString> {QStringLiteral("Work"), QStringLiteral("other")}));
    JSTodoNode read;
    ASSERT_TRUE(m.FindTodo("both", &read));
    EXPECT_EQ(read.tag_ids, (std::vector<std::string> {"w1", "o"}));
    // The merge isn't treated as an edit of the task, so its update time stays at 7.
    EXPECT_EQ(read.update_time, 7);
    // The merged ids and the removal of w2 are already in the database after the start, which is
    // why no dirty records may remain below.
    EXPECT_EQ(rows("SELECT todo_id, tag_ids FROM todo ORDER BY todo_id;"),
              (std::vector<std::string> {"both|w1,o", "second|w1"}));
    EXPECT_EQ(rows("SELECT tag_id FROM todo_tag ORDER BY tag_id;"), (std::vector<std::string> {"o", "w1"}));
    EXPECT_FALSE(m.hasDirtyRecords());
}

TEST_F(ManagerTest, SubtaskRulesAndErrors)
{
    DVTodoManager &m = start();
    const std::string top = m.AddTodo(firstList(), QStringLiteral("  top  "), "");
    JSTodoNode read;
    ASSERT_TRUE(m.FindTodo(top, &read));
    EXPECT_EQ(read.title, QStringLiteral("top"));
    // Starts from a value that isn't the expected result, so the check proves that success is
    // reported through the pointer too.
    int error = -1;
    const std::string level2 = m.AddSubtask(top, QStringLiteral("two"), &error);
    EXPECT_EQ(error, kAddSubtaskOk);
    const std::string level3 = m.AddSubtask(level2, QStringLiteral("three"), &error);
    ASSERT_FALSE(level3.empty());
    // Levels count from 1 for a top task, so a subtask of a subtask is at level 3, the deepest
    // allowed.
    EXPECT_EQ(m.TodoLevel(level3), 3);

    struct Case {
        const char *name;
        std::string parent;
        QString title;
        int expected;
    } cases[] = {
        {"blank title", top, QStringLiteral("   "), kAddSubtaskEmptyTitle},
        {"no such parent", "nobody", QStringLiteral("x"), kAddSubtaskNoParent},
        {"below level three", level3, QStringLiteral("x"), kAddSubtaskTooDeep},
    };
    // A refusal shows in two ways, an empty id and a reason in error. The first alone wouldn't
    // tell the three cases apart.
    for (const Case &c : cases) {
        EXPECT_TRUE(m.AddSubtask(c.parent, c.title, &error).empty()) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
    }
    // Adds 49, since "two" is already a child of top. "three" hangs below "two" and doesn't count,
    // because the limit is on direct children: 1 + 49 = 50.
    for (int i = 1; i < 50; ++i) {
        ASSERT_FALSE(m.AddSubtask(top, QStringLiteral("child %1").arg(i)).empty());
    }
    EXPECT_EQ(m.ChildCount(top), 50);
    EXPECT_TRUE(m.AddSubtask(top, QStringLiteral("51st"), &error).empty());
    EXPECT_EQ(error, kAddSubtaskTooMany);
}

TEST_F(ManagerTest, ParentCyclesAreRefused)
{
    DVTodoManager &m = start();
    // Builds the chain a, b, c, each below the one before.
    const std::string a = m.AddTodo(firstList(), QStringLiteral("a"), "");
    const std::string b = m.AddSubtask(a, QStringLiteral("b"));
    const std::string c = m.AddSubtask(b, QStringLiteral("c"));
    // A task can't be its own parent, nor go below its grandchild or its child; any of these would
    // close a loop that a walk up the parents couldn't leave.
    EXPECT_FALSE(m.SetTodoParent(a, a));
    EXPECT_FALSE(m.SetTodoParent(a, c));
    EXPECT_FALSE(m.SetTodoParent(a, b));
    // Moving c up to a is no loop. It leaves b and c as direct children of a, hence the count of
    // 2.
    EXPECT_TRUE(m.SetTodoParent(c, a));
    EXPECT_EQ(m.ChildCount(a), 2);
    // An empty parent id makes the task a top-level one, back at level 1.
    EXPECT_TRUE(m.SetTodoParent(c, ""));
    EXPECT_EQ(m.TodoLevel(c), 1);
}

TEST_F(ManagerTest, DoneStatesFollowTheSubtasksBothWays)
{
    DVTodoManager &m = start();
    const std::string top = m.AddTodo(firstList(), QStringLiteral("top"), "");
    const std::string mid = m.AddSubtask(top, QStringLiteral("mid"));
    const std::string leaf1 = m.AddSubtask(mid, QStringLiteral("leaf 1"));
    const std::string leaf2 = m.AddSubtask(mid, QStringLiteral("leaf 2"));
    // Reads the state afresh on every call, because a change to one task also alters its ancestors
    // or descendants.
    auto done = [&](const std::string &id) {
        JSTodoNode t;
        m.FindTodo(id, &t);
        return t.is_done;
    };
    // With leaf 2 still open, mid must stay open.
    ASSERT_TRUE(m.SetTodoDone(leaf1, true, true));
    EXPECT_FALSE(done(mid));
    // Now both leaves are done, so mid closes, and then top, whose only child is mid.
    ASSERT_TRUE(m.SetTodoDone(leaf2, true, true));
    EXPECT_TRUE(done(mid));
    EXPECT_TRUE(done(top));
    // A new subtask reopens every done ancestor.
    const std::string leaf3 = m.AddSubtask(mid, QStringLiteral("leaf 3"));
    EXPECT_FALSE(done(mid));
    EXPECT_FALSE(done(top));
    JSTodoNode topTask;
    m.FindTodo(top, &topTask);
    // Reopening also clears the completion time, so an open task doesn't keep an old one.
    EXPECT_EQ(topTask.completed_time, 0);
    // Deleting the last open subtask closes them again.
    ASSERT_TRUE(m.DeleteTodo(leaf3, false));
    EXPECT_TRUE(done(mid));
    EXPECT_TRUE(done(top));
    // Reopening a parent reopens its whole subtree.
    ASSERT_TRUE(m.SetTodoDone(top, false, true));
    // One check for three tasks: it fails if any of them is still done.
    EXPECT_FALSE(done(leaf1) || done(leaf2) || done(mid));
}

TEST_F(ManagerTest, StartSyncsStoredParents)
{
    ASSERT_TRUE(openTodoStore());
    ASSERT_TRUE(saveTodoLists({{"L", QStringLiteral("l"), 0, 0, "", "", 1, 1}}));
    JSTodoNode parent;
    parent.todo_id = "p";
    parent.list_id = "L";
    parent.is_done = true;
    parent.completed_time = 5;
    // Copies the done parent and then reopens only the child, which stores a state the running
    // manager wouldn't leave: a done parent over an open child.
    JSTodoNode child = parent;
    child.todo_id = "c";
    child.parent_id = "p";
    child.is_done = false;
    ASSERT_TRUE(saveTodos({parent, child}));
    DVTodoManager &m = start();
    JSTodoNode read;
    ASSERT_TRUE(m.FindTodo("p", &read));
    // Loading settles the conflict in favour of the open child: the parent is reopened and its
    // completion time cleared.
    EXPECT_FALSE(read.is_done);
    EXPECT_EQ(read.completed_time, 0);
    // Unlike the tag merge, this repair counts as a change to the task and stamps it with the
    // current test time.
    EXPECT_EQ(read.update_time, todotest::clockNow());
}

TEST_F(ManagerTest, CountBoxTodosCountsOpenLeavesOfTiedLists)
{
    DVTodoManager &m = start();
    const std::string l1 = firstList();
    const std::string l2 = m.AddList(QStringLiteral("second"));
    const std::string l3 = m.AddList(QString());
    // A list added with an empty name gets a default one. Index 2 is the third list, after the one
    // from the first start and "second".
    EXPECT_EQ(m.Lists()[2].name, QStringLiteral("新建清单"));
    // Two lists share one box, so the count has to add them up, while the third list is tied
    // elsewhere and must stay out of it.
    ASSERT_TRUE(m.SetListBox(l1, "box") && m.SetListBox(l2, "box") && m.SetListBox(l3, "other"));
    m.AddTodo(l1, QStringLiteral("open"), "");
    const std::string done = m.AddTodo(l1, QStringLiteral("done"), "");
    m.SetTodoDone(done, true, false);
    const std::string parent = m.AddTodo(l2, QStringLiteral("parent"), "");
    m.AddSubtask(parent, QStringLiteral("child"));
    m.AddTodo(l3, QStringLiteral("elsewhere"), "");
    // The done task is left out, and "parent" is left out because it has a subtask and so isn't a
    // leaf.
    EXPECT_EQ(m.CountBoxTodos("box"), 2); // "open" and "child"
    // An empty box id gives 0 rather than matching something by accident.
    EXPECT_EQ(m.CountBoxTodos(""), 0);
    EXPECT_EQ(m.CountBoxTodos("other"), 1);
    // The leaf count includes done tasks, here "open" and "done"; the next line counts just the
    // done one.
    EXPECT_EQ(m.ListLeafCount(l1), 2);
    EXPECT_EQ(m.ListDoneLeafCount(l1), 1);
    EXPECT_EQ(m.LeafCount(parent), 1);
}

TEST_F(ManagerTest, AddFileTodosTitles)
{
    DVTodoManager &m = start();
    // Four paths but three tasks: the empty path is skipped. The empty list id lets the manager
    // pick the list, here the only one.
    EXPECT_EQ(m.AddFileTodos({QStringLiteral("/d/.gitignore"), QString(), QStringLiteral("/d/report.final.txt"),
                              QStringLiteral("/d/文件夹")},
                             ""),
              3);
    std::vector<QString> titles;
    for (const JSTodoNode &t : m.GetTodosOfList(firstList())) {
        titles.push_back(t.title);
    }
    // Only the last extension is cut, so report.final.txt becomes report.final. For .gitignore
    // nothing would be left, so the whole name is kept.
    EXPECT_EQ(titles, (std::vector<QString> {QStringLiteral(".gitignore"), QStringLiteral("report.final"),
                                             QStringLiteral("文件夹")}));
    // Index 1 is the report, as the skipped path leaves no gap. The task keeps the full path
    // although its title is shortened.
    EXPECT_EQ(m.GetTodosOfList(firstList())[1].file_path, "/d/report.final.txt");
    // An unknown list id adds nothing; only an empty one falls back to a list of the manager's
    // choice.
    EXPECT_EQ(m.AddFileTodos({QStringLiteral("/x")}, "no such list"), 0);
    EXPECT_EQ(m.AddFileTodos({}, ""), 0);
}

TEST_F(ManagerTest, DeleteListRulesAndTheCurrentList)
{
    DVTodoManager &m = start();
    const std::string only = firstList();
    EXPECT_FALSE(m.DeleteList(only)) << "the last list stays";
    const std::string second = m.AddList(QStringLiteral("second"));
    m.AddTodo(second, QStringLiteral("goes with it"), "");
    // Makes the list to be deleted the current one, so the deletion also has to deal with a stored
    // choice that no longer exists.
    m.SetCurrentList(QString::fromStdString(second));
    EXPECT_EQ(m.CurrentListId(), second);
    // Puts both lists and the task into the database first. Otherwise the row counts at the end
    // could be right without a deletion in the store.
    m.SaveAll();
    ASSERT_TRUE(m.DeleteList(second));
    // The remembered choice is cleared rather than left pointing at the deleted list, and the
    // current list falls back to the one remaining.
    EXPECT_TRUE(m.WindowState().current_list.isEmpty());
    EXPECT_EQ(m.CurrentListId(), only);
    EXPECT_TRUE(m.GetTodosOfList(second).empty());
    // Deleted from the store at once.
    EXPECT_EQ(rows("SELECT count(*) FROM todo_list;"), std::vector<std::string> {"1"});
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"0"});
}

TEST_F(ManagerTest, TreeOrderAndRenumbering)
{
    DVTodoManager &m = start();
    const std::string list = firstList();
    const std::string a = m.AddTodo(list, QStringLiteral("a"), "");
    // clockNow gives a reference, so the test moves the manager's time directly. With a at T, b is
    // made at T+1, b2 at T+2 and b1 at T-3.
    todotest::clockNow() += 1;
    const std::string b = m.AddTodo(list, QStringLiteral("b"), "");
    todotest::clockNow() += 1;
    const std::string b2 = m.AddSubtask(b, QStringLiteral("b2"));
    todotest::clockNow() -= 5;
    const std::string b1 = m.AddSubtask(b, QStringLiteral("b1")); // older: comes first among the children
    const std::string b11 = m.AddSubtask(b1, QStringLiteral("b11"));
    std::vector<std::string> order;
    std::vector<int> depths;
    for (const JSTodoNode &t : m.GetTodosInTreeOrder(list)) {
        order.push_back(t.todo_id);
        depths.push_back(t.depth);
    }
    // Parents come before their children, and a whole branch is finished before the next sibling:
    // b1 and its b11 come before b2.
    EXPECT_EQ(order, (std::vector<std::string> {a, b, b1, b11, b2}));
    EXPECT_EQ(depths, (std::vector<int> {0, 0, 1, 2, 1}));
    // Removes the first task to leave a gap at the front; the four remaining tasks must close up
    // to 0 to 3.
    ASSERT_TRUE(m.DeleteTodo(a, false));
    std::vector<int> orders;
    for (const JSTodoNode &t : m.GetTodosOfList(list)) {
        orders.push_back(t.sort_order);
    }
    EXPECT_EQ(orders, (std::vector<int> {0, 1, 2, 3}));
}

// What the store holds after the debounced save is the order shown: a
// start after a kill (no save at the end) shows the same order.
TEST_F(ManagerTest, ADeletionsRenumberingReachesTheStore)
{
    DVTodoManager &m = start();
    const std::string list = firstList();
    std::vector<std::string> ids;
    for (const char *title : {"a", "b", "c", "d"}) {
        ids.push_back(m.AddTodo(list, QString::fromLatin1(title), ""));
    }
    // Writes all four tasks before the deletions, so the rows of c and d start out with their old
    // positions.
    m.SaveDirty();
    ASSERT_TRUE(m.DeleteTodo(ids[0], false));
    ASSERT_TRUE(m.DeleteTodo(ids[1], false));
    // Added after the two deletions, so e takes its place behind the renumbered c and d.
    const std::string e = m.AddTodo(list, QStringLiteral("e"), "");
    m.SaveDirty();
    std::vector<std::string> shown;
    for (const JSTodoNode &t : m.GetTodosOfList(list)) {
        shown.push_back(t.todo_id);
    }
    EXPECT_EQ(shown, (std::vector<std::string> {ids[2], ids[3], e}));
    // If only the memory were renumbered, c and d would keep 2 and 3 in the table, and e, numbered
    // 2, could sort ahead of d. Comparing the stored order with the shown one catches that.
    EXPECT_EQ(rows("SELECT todo_id FROM todo ORDER BY sort_order, create_time;"), shown);

    // The lists likewise.
    const std::string second = m.AddList(QStringLiteral("second"));
    const std::string third = m.AddList(QStringLiteral("third"));
    // The same trap as with the tasks: third is stored behind two lists that are about to go, and
    // must move to the front in the table as well, before fourth is added.
    m.SaveDirty();
    ASSERT_TRUE(m.DeleteList(list));
    ASSERT_TRUE(m.DeleteList(second));
    const std::string fourth = m.AddList(QStringLiteral("fourth"));
    m.SaveDirty();
    EXPECT_EQ(rows("SELECT list_id FROM todo_list ORDER BY sort_order, create_time;"),
              (std::vector<std::string> {third, fourth}));
    ASSERT_EQ(m.Lists().size(), 2u);
    EXPECT_EQ(m.Lists()[0].list_id, third);
}

TEST_F(ManagerTest, UnopenableStoreGivesAMemoryOnlyManager)
{
    // Makes a database file with version 2 and no tables, which the program refuses to open
    // because it takes it for the work of a newer version.
    makeFile(userDatabasePath().toStdString(), "PRAGMA user_version = 2;");
    // The notice is given once, so an earlier test that caused it would otherwise leave this one
    // without a box to find.
    resetUserDatabaseNoticeForTest();
    dvtest::ModalAnswerer answerer;
    // Starting must still give a usable manager although the store can't be opened.
    DVTodoManager &m = start();
    // Said once, by the database (naming the file), in a box that holds nobody.
    EXPECT_EQ(answerer.dialogCount(), 0);
    EXPECT_TRUE(userDatabaseProblemTold());
    QStringList notices;
    // The notice isn't modal, so the answerer doesn't see it and it has to be looked for among the
    // top-level widgets. The loop runs over a list of its own, so deleting the box inside it
    // doesn't disturb the walk.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->objectName() == QLatin1String("dvUserNotice") && box->isVisible()) {
            notices << box->text();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Dovrel"));
            delete box;
        }
    }
    // Exactly one notice; the assertion also guards the reading of notices[0] below.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("用户数据数据库由更新版本的程序创建，请升级后再打开。\n")));
    EXPECT_TRUE(notices[0].contains(userDatabasePath()));
    EXPECT_FALSE(m.storeOpen());
    EXPECT_TRUE(m.Lists().empty());
    EXPECT_TRUE(m.Tags().empty());
    // Lists and tasks can still be added, they just live in memory.
    const std::string list = m.AddList(QStringLiteral("memory"));
    EXPECT_FALSE(m.AddTodo(list, QStringLiteral("kept in memory"), "").empty());
    // Records that can't be written aren't counted as dirty, so nothing keeps waiting for a save
    // that can't happen.
    EXPECT_FALSE(m.hasDirtyRecords());
    // Saving and then destroying the manager are the two points where a write could be tried;
    // neither may raise a dialog or touch the file.
    m.SaveAll();
    manager.reset();
    EXPECT_EQ(answerer.dialogCount(), 0) << "nothing else was tried";
    // The file is untouched: still version 2, no tables.
    sqlite3 *file = nullptr;
    // Reads the file through a connection of its own, since the manager's store didn't open.
    ASSERT_EQ(sqlite3_open(userDatabasePath().toUtf8().constData(), &file), SQLITE_OK);
    EXPECT_EQ(rows(file, "PRAGMA user_version;"), std::vector<std::string> {"2"});
    EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master;"), std::vector<std::string> {"0"});
    sqlite3_close(file);
}

} // namespace

namespace {

using FileDialogTest = todotest::StoreTest;

TEST_F(FileDialogTest, OpenFileDialogReturnsTheChosenFileOrNothing)
{
    const std::string file = env().path("docs/plan.txt");
    ASSERT_TRUE(dvtest::writeFile(file, "x"));
    QWidget layer;
    // This property marks the widget as the desktop layer, the case in which the dialog must not
    // get it as its parent.
    layer.setProperty("dvDesktopLayer", true);
    // A non-null marker that is only compared, not dereferenced. If the callback didn't run, the
    // value would stay and the null check at the end would fail.
    QWidget *parentSeen = reinterpret_cast<QWidget *>(1);
    dvtest::ModalAnswerer choosing(
        [&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            parentSeen = dialog->parentWidget();
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            // selectFile fills the name field only while that field has no focus.
            if (QWidget *focused = dialog->focusWidget()) {
                focused->clearFocus();
            }
            dialog->selectFile(QString::fromStdString(file));
            // QFileDialog's accept is protected, so the call goes through QDialog, where it is
            // public; being virtual, it still runs the file dialog's version.
            static_cast<QDialog *>(dialog)->accept(); // checks the file like a click on Open
        },
        dvtest::ModalAnswerer::closeMenu());
    EXPECT_EQ(getOpenFileNameFromDesktopLayer(&layer, QStringLiteral("选择文件"),
                                              QString::fromStdString(env().path("docs")), QStringLiteral("*.txt")),
              QString::fromStdString(file));
    EXPECT_EQ(parentSeen, nullptr) << "no parent on the desktop layer";
}

TEST_F(FileDialogTest, CancelledOpenFileDialogGivesNothing)
{
    QWidget plain;
    dvtest::ModalAnswerer cancelling(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
    EXPECT_TRUE(getOpenFileNameFromDesktopLayer(&plain, QString(), QString(), QString()).isEmpty());
    // Shows that the empty result came from cancelling a dialog and not from none being opened.
    EXPECT_EQ(cancelling.dialogCount(), 1);
}

} // namespace

namespace {

using DesktopWiringTest = todotest::ManagerTest;

// The real host and hub with the desktop's to-do manager.
std::unique_ptr<IHostWindow> todoWiringStartHost()
{
    DVBackgroundWindow::resetProcessStateForTest(); // a host may have been built before in this process
    // The factory and both installers come before the host is created, so that the desktop window
    // built with it gets a real to-do manager.
    setTodoManagerFactory(&makeTodoManagerForDesktop);
    installDesktopHost();
    installDesktopHub();
    std::unique_ptr<IHostWindow> host(createHostWindow());
    // Only registers a plain pointer; the returned unique_ptr keeps ownership. A caller therefore
    // has to clear the registration before it destroys the host.
    setHostWindow(host.get());
    return host;
}

TEST_F(DesktopWiringTest, DesktopWindowCreatesTheRealManagerAndTheSessionFlushSavesIt)
{
    std::unique_ptr<IHostWindow> host = todoWiringStartHost();
    IDesktopWindow *desk = desktopWindow();
    ASSERT_NE(desk, nullptr);
    // The desktop window hands out an interface; the cast shows that the real manager is behind
    // it, and gives access to methods the interface need not have.
    auto *todos = dynamic_cast<DVTodoManager *>(desk->todoManager());
    ASSERT_NE(todos, nullptr);
    EXPECT_EQ(todos->parent(), desk->widget());
    const std::string list = todos->Lists().front().list_id;
    const std::string id = todos->AddTodo(list, QStringLiteral("from the desktop"), "");
    todos->SetListBox(list, "box-1");
    EXPECT_EQ(desk->todoManager()->CountBoxTodos("box-1"), 1);
    EXPECT_EQ(desk->todoManager()->AddFileTodos({QStringLiteral("/d/a.txt")}, ""), 1);

    setFlushClockForTest(nullptr);
    // Nothing was saved explicitly before this, so the flush has to reach the manager by itself.
    ASSERT_TRUE(flushAllOnSessionEnd("test: flush"));
    // The task added by title and the one made from the file.
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"2"});
    EXPECT_FALSE(todos->hasDirtyRecords());

    // Clears the global pointer first, then destroys the host and with it the manager, then
    // removes the factory so that later tests don't get it. Only after that can the count of
    // database holders be expected to be 0.
    setHostWindow(nullptr);
    host.reset();
    setTodoManagerFactory(nullptr);
    EXPECT_EQ(userDatabaseHolders(), 0) << "the manager gave its reference back";
}

TEST_F(DesktopWiringTest, AWindowLeftOpenComesBackOnceWithTheHubAndFollowsHotKeyAndScreens)
{
    {
        // The first manager plays the previous session: it leaves two tasks and an open window
        // behind, and is destroyed before the host starts so that the state comes from storage.
        DVTodoManager &m = start();
        m.AddTodo(firstList(), QStringLiteral("Buy stamps"), "");
        m.AddTodo(firstList(), QStringLiteral("Call the plumber"), "");
        m.ShowTodoWindow(); // open at exit
        manager.reset();
    }
    std::unique_ptr<IHostWindow> host = todoWiringStartHost();
    IDesktopWindow *desk = desktopWindow();
    ASSERT_NE(desk, nullptr);
    auto *todos = dynamic_cast<DVTodoManager *>(desk->todoManager());
    ASSERT_NE(todos, nullptr);
    host->widget()->show();
    // The restore runs from the event loop, so a few rounds are needed before the window can be
    // expected.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    // Shown by the hub's start-up restore, once: a second show would flash it.
    DVTodoWindow *window = todos->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->flashOn);
    // Counts the windows below the desktop's widget, so a second one made by a repeated restore
    // would be noticed.
    EXPECT_EQ(desk->widget()->findChildren<DVTodoWindow *>().size(), 1);
    ASSERT_NE(window->currentPage(), nullptr);
    // Both tasks of the earlier session are on the page, so the content was restored along with
    // the window.
    EXPECT_EQ(window->currentPage()->count(), 2);
    todotest::saveTestShot(desk->widget()->grab().toImage(), QStringLiteral("todo-window-on-desktop"));

    // Closed, the global hot key brings it back.
    QTest::mouseClick(window->closeButton, Qt::LeftButton);
    ASSERT_FALSE(window->isVisible());
    EXPECT_FALSE(todos->IsWindowOpen());
    ASSERT_NE(hotkeyActions(), nullptr);
    hotkeyActions()->showTodoWindow();
    EXPECT_EQ(todos->Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(todos->IsWindowOpen());

    // A window that wants a place off the screens stands on one once the
    // start has settled and after a screen change.
    const QRect area = desk->widget()->rect();
    platform::WantedPlace wanted = platform::wantedPlace(window);
    // Places the wish fully past the right edge: on an area 1920 wide, right() is 1919 and the
    // wanted left edge is 2119.
    wanted.rect.moveTopLeft(QPoint(area.right() + 200, 100));
    platform::setWantedPlace(window, wanted);
    auto *hub = dynamic_cast<DVDesktopWindow *>(desk);
    hub->onScreensChanged();
    // Placing happens later, through the event loop, so the test waits until the first placement
    // has settled and no screen fit is pending, for at most 90 seconds.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return hub->firstPlacesSettled() && !hub->screenFitPending(); }, 90000));
    // The window itself must end inside the area, while the wanted place keeps its off-screen
    // position, so that fitting doesn't overwrite the wish.
    EXPECT_LE(window->geometry().right(), area.right());
    EXPECT_EQ(platform::wantedPlace(window).rect.topLeft(), QPoint(area.right() + 200, 100)) << "what it wants stays";

    // The same order as in the test above: the registration goes before the host it points to.
    setHostWindow(nullptr);
    host.reset();
    setTodoManagerFactory(nullptr);
}

} // namespace

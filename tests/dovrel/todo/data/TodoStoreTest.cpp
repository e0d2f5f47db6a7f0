// The to-do tables in the real user database of a temporary data folder.
#include "TodoStoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>
#include <unistd.h>

namespace {

using todotest::StoreTest;

JSTodoNode sampleTodo(const std::string &id, const std::string &list, int order)
{
    JSTodoNode t;
    t.todo_id = id;
    t.list_id = list;
    t.title = QStringLiteral("任务 %1").arg(QString::fromStdString(id));
    // The quotes and the non-ASCII letters here, and the line break in the note, check that text
    // is bound as a value and comes back unchanged.
    t.file_path = "/home/me/文件 \"1\".txt";
    t.priority = 3;
    t.note = QStringLiteral("line one\nline two");
    t.repeat_rule = kRepeatMonthly;
    t.repeat_interval = 2;
    t.repeat_anchor = 1700000000;
    t.repeat_end_type = kRepeatEndCount;
    t.repeat_end_value = 5;
    t.repeat_count = 2;
    t.repeat_src = "src-" + id;
    t.tag_ids = {"tag-a", "tag-b"};
    t.parent_id = "parent-" + id;
    t.is_done = true;
    t.sort_order = order;
    // The times all differ from one another, if only by a second, so two swapped time columns
    // cannot compare equal.
    t.due_time = 1700003600;
    t.remind_time = 1700003601;
    t.create_time = 1600000000 + order;
    t.update_time = 1700000002;
    t.completed_time = 1700000003;
    return t;
}

// Uses EXPECT rather than ASSERT, so one run reports each field that differs.
void expectSameTodo(const JSTodoNode &a, const JSTodoNode &b)
{
    EXPECT_EQ(a.todo_id, b.todo_id);
    EXPECT_EQ(a.list_id, b.list_id);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.file_path, b.file_path);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.note, b.note);
    EXPECT_EQ(a.repeat_rule, b.repeat_rule);
    EXPECT_EQ(a.repeat_interval, b.repeat_interval);
    EXPECT_EQ(a.repeat_anchor, b.repeat_anchor);
    EXPECT_EQ(a.repeat_end_type, b.repeat_end_type);
    EXPECT_EQ(a.repeat_end_value, b.repeat_end_value);
    EXPECT_EQ(a.repeat_count, b.repeat_count);
    EXPECT_EQ(a.repeat_src, b.repeat_src);
    EXPECT_EQ(a.tag_ids, b.tag_ids);
    EXPECT_EQ(a.parent_id, b.parent_id);
    // Checked against 0 and not against b: the loaded record must leave depth unset, since nothing
    // in the table could fill it.
    EXPECT_EQ(a.depth, 0);
    EXPECT_EQ(a.is_done, b.is_done);
    EXPECT_EQ(a.sort_order, b.sort_order);
    EXPECT_EQ(a.due_time, b.due_time);
    EXPECT_EQ(a.remind_time, b.remind_time);
    EXPECT_EQ(a.create_time, b.create_time);
    EXPECT_EQ(a.update_time, b.update_time);
    EXPECT_EQ(a.completed_time, b.completed_time);
}

TEST(TodoRecordsTest, DefaultsAndIdForm)
{
    const JSTodoNode node;
    EXPECT_EQ(node.repeat_interval, 1);
    EXPECT_EQ(node.repeat_rule + node.priority + node.repeat_count + node.sort_order + node.depth, 0);
    EXPECT_FALSE(node.is_done);
    EXPECT_TRUE(JSTodoWindowState().geometry.isNull());

    // The third group starts with the version digit 4 and the fourth with a variant digit from 8
    // to b, as in a random UUID. The 32 hex digits and 4 dashes make up the 36 characters checked
    // below.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    std::set<std::string> seen;
    // A repeated id would be dropped by the set and leave it with fewer than 200 entries.
    for (int i = 0; i < 200; ++i) {
        const std::string id = newTodoId();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(form.match(QString::fromStdString(id)).hasMatch()) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(StoreTest, SchemaAsPragmaReportsIt)
{
    ASSERT_TRUE(openTodoStore());
    // name | type | notnull | default | pk, in table order.
    EXPECT_EQ(rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('todo_list');"),
              (std::vector<std::string> {"list_id|TEXT|1|NULL|1", "name|TEXT|1|''|0", "sort_order|INTEGER|1|0|0",
                                         "filter|INTEGER|1|0|0", "box_id|TEXT|1|''|0", "color|TEXT|1|''|0",
                                         "create_time|INTEGER|1|0|0", "update_time|INTEGER|1|0|0"}));
    EXPECT_EQ(rows("SELECT name, dflt_value FROM pragma_table_info('todo_window');"),
              (std::vector<std::string> {"id|NULL", "pos_x|0", "pos_y|0", "width|0", "height|0", "is_top|0",
                                         "is_locked|0", "is_open|0", "is_collapsed|0", "current_list|''",
                                         "update_time|0"}));
    EXPECT_EQ(rows("SELECT group_concat(name || '=' || ifnull(dflt_value, '-'), ',') FROM "
                   "pragma_table_info('todo');"),
              (std::vector<std::string> {
                  "todo_id=-,list_id='',title='',file_path='',priority=0,note='',repeat_rule=0,repeat_interval=1,"
                  "repeat_anchor=0,repeat_end_type=0,repeat_end_value=0,repeat_count=0,repeat_src='',tag_ids='',"
                  "parent_id='',is_done=0,sort_order=0,due_time=0,remind_time=0,create_time=0,update_time=0,"
                  "completed_time=0"}));
    // The table has 22 columns, so this says that none of them accepts NULL, the primary key
    // included.
    EXPECT_EQ(rows("SELECT count(*) FROM pragma_table_info('todo') WHERE \"notnull\" = 1;"),
              std::vector<std::string> {"22"});
    EXPECT_EQ(rows("SELECT name FROM pragma_table_info('todo_tag');"),
              (std::vector<std::string> {"tag_id", "name", "color", "sort_order", "is_builtin", "create_time",
                                         "update_time"}));
    // The name pattern leaves out the indexes SQLite makes by itself for the text primary keys,
    // whose names start with sqlite_autoindex.
    EXPECT_EQ(rows("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name;"),
              (std::vector<std::string> {"idx_todo_list|todo_list", "idx_todo_order|todo", "idx_todo_tag|todo_tag"}));
    EXPECT_EQ(rows("SELECT group_concat(name) FROM pragma_index_info('idx_todo_order');"),
              std::vector<std::string> {"list_id,sort_order"});
    // Opening again in the same run touches nothing.
    exec("DROP INDEX idx_todo_tag;");
    // The dropped index is the probe: if the second open ran its CREATE INDEX statements again,
    // the count below would be 1.
    EXPECT_TRUE(openTodoStore());
    EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE name = 'idx_todo_tag';"), std::vector<std::string> {"0"});
}

// Starts from a file with the four tables in an older shape and one row in each, and checks that
// opening the store adds the columns in place and keeps the rows. A new column therefore has to
// work in two ways: in the CREATE statement and as an addition to a table that already has rows.
TEST_F(StoreTest, OldSchemaGainsEveryUpgradeColumnWithItsDefault)
{
    const std::string path = userDatabasePath().toStdString();
    // The columns left out are the ones the open has to add: box_id and color for lists, is_open
    // and is_collapsed for the window, is_builtin for tags, and the twelve from file_path to
    // parent_id for tasks.
    makeFile(path, "CREATE TABLE todo_list (list_id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '',"
                   " sort_order INTEGER NOT NULL DEFAULT 0, filter INTEGER NOT NULL DEFAULT 0,"
                   " create_time INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE todo_window (id INTEGER PRIMARY KEY CHECK(id = 1), pos_x INTEGER NOT NULL DEFAULT 0,"
                   " pos_y INTEGER NOT NULL DEFAULT 0, width INTEGER NOT NULL DEFAULT 0,"
                   " height INTEGER NOT NULL DEFAULT 0, is_top INTEGER NOT NULL DEFAULT 0,"
                   " is_locked INTEGER NOT NULL DEFAULT 0, current_list TEXT NOT NULL DEFAULT '',"
                   " update_time INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE todo (todo_id TEXT PRIMARY KEY NOT NULL, list_id TEXT NOT NULL DEFAULT '',"
                   " title TEXT NOT NULL DEFAULT '', is_done INTEGER NOT NULL DEFAULT 0,"
                   " sort_order INTEGER NOT NULL DEFAULT 0, due_time INTEGER NOT NULL DEFAULT 0,"
                   " remind_time INTEGER NOT NULL DEFAULT 0, create_time INTEGER NOT NULL DEFAULT 0,"
                   " update_time INTEGER NOT NULL DEFAULT 0, completed_time INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE todo_tag (tag_id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '',"
                   " color TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0,"
                   " create_time INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL DEFAULT 0);"
                   "INSERT INTO todo_list (list_id, name) VALUES ('L', 'old');"
                   "INSERT INTO todo_window (id, pos_x, current_list) VALUES (1, 5, 'L');"
                   "INSERT INTO todo (todo_id, list_id, title, due_time) VALUES ('T', 'L', 'old task', 42);"
                   "INSERT INTO todo_tag (tag_id, name) VALUES ('G', 'old tag');");
    ASSERT_TRUE(openTodoStore());
    EXPECT_EQ(rows("SELECT is_open, is_collapsed FROM todo_window;"), std::vector<std::string> {"0|0"});
    EXPECT_EQ(rows("SELECT is_builtin FROM todo_tag;"), std::vector<std::string> {"0"});
    // Two empty strings joined by the separator leave a lone bar.
    EXPECT_EQ(rows("SELECT box_id, color FROM todo_list;"), std::vector<std::string> {"|"});
    // Twelve values joined by eleven bars. The single 1 is repeat_interval, the one added column
    // of this table whose default is neither 0 nor empty.
    EXPECT_EQ(rows("SELECT file_path, priority, note, repeat_rule, repeat_interval, repeat_anchor, repeat_end_type,"
                   " repeat_end_value, repeat_count, repeat_src, tag_ids, parent_id FROM todo;"),
              std::vector<std::string> {"|0||0|1|0|0|0|0|||"});
    // Added columns are NOT NULL with their default, like the created ones.
    EXPECT_EQ(rows("SELECT count(*) FROM pragma_table_info('todo') WHERE \"notnull\" = 1;"),
              std::vector<std::string> {"22"});
    // The upgraded rows must also pass through the normal loaders, with the values from before the
    // upgrade (due time 42, x position 5) still in place.
    std::vector<JSTodoNode> todos;
    ASSERT_TRUE(loadTodos(&todos));
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0].repeat_interval, 1);
    EXPECT_EQ(todos[0].due_time, 42);
    JSTodoWindowState state;
    ASSERT_TRUE(loadTodoWindow(&state));
    EXPECT_EQ(state.current_list, QStringLiteral("L"));
    EXPECT_EQ(state.geometry, QRect(5, 0, 0, 0));
}

TEST_F(StoreTest, EveryRecordRoundTrips)
{
    ASSERT_TRUE(openTodoStore());
    // The expected order is c, a, b: L1 with sort orders 0 and 1, then L2. It differs both from
    // the order of writing (b, a, c) and from the order of the ids (a, b, c), so neither can pass
    // for the right sorting.
    const std::vector<JSTodoNode> written = {sampleTodo("b", "L2", 0), sampleTodo("a", "L1", 1),
                                             sampleTodo("c", "L1", 0)};
    ASSERT_TRUE(upsertTodo(written[0]));
    // The batch skips the record without an id and still succeeds, so three rows are loaded below
    // and not four.
    ASSERT_TRUE(saveTodos({written[1], written[2], JSTodoNode()}));
    // The stale entry must be gone afterwards: a load replaces what the vector held and does not
    // append to it.
    std::vector<JSTodoNode> todos {sampleTodo("stale", "x", 0)};
    ASSERT_TRUE(loadTodos(&todos));
    ASSERT_EQ(todos.size(), 3u);
    // Ordered by list, then sort order.
    expectSameTodo(todos[0], written[2]);
    expectSameTodo(todos[1], written[1]);
    expectSameTodo(todos[2], written[0]);

    JSTodoList list {"L1", QStringLiteral("清单"), 2, 1, "box-9", QStringLiteral("#123456"), 11, 12};
    // Saved after the other list but with sort order 1 against 2, so it has to load first.
    JSTodoList second {"L0", QStringLiteral("second"), 1, 0, "", "", 13, 14};
    ASSERT_TRUE(upsertTodoList(list));
    ASSERT_TRUE(saveTodoLists({second}));
    std::vector<JSTodoList> lists;
    ASSERT_TRUE(loadTodoLists(&lists));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].list_id, "L0");
    EXPECT_EQ(lists[1].name, list.name);
    EXPECT_EQ(lists[1].filter, 1);
    EXPECT_EQ(lists[1].box_id, "box-9");
    EXPECT_EQ(lists[1].color, list.color);
    EXPECT_EQ(lists[1].create_time, 11);
    EXPECT_EQ(lists[1].update_time, 12);

    JSTodoTag tag {"G", QStringLiteral("工作"), QStringLiteral("#4a90d9"), 0, true, 21, 22};
    ASSERT_TRUE(saveTodoTags({tag}));
    std::vector<JSTodoTag> tags;
    ASSERT_TRUE(loadTodoTags(&tags));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, tag.name);
    EXPECT_TRUE(tags[0].is_builtin);
    EXPECT_EQ(tags[0].update_time, 22);

    JSTodoWindowState state;
    // A negative position is valid, as on a screen to the left of the primary one, and must not be
    // cut to 0.
    state.geometry = QRect(-30, 40, 300, 500);
    state.is_top = state.is_open = true;
    state.current_list = QStringLiteral("L1");
    state.update_time = 99;
    ASSERT_TRUE(saveTodoWindow(state));
    // Reads the raw columns to show that the window is one row with id 1, that the rectangle is
    // stored as its corner and size, and that the flags are stored as 0 or 1.
    EXPECT_EQ(rows("SELECT id, pos_x, pos_y, width, height, is_top, is_locked, is_open, is_collapsed FROM todo_window;"),
              std::vector<std::string> {"1|-30|40|300|500|1|0|1|0"});
    JSTodoWindowState read;
    ASSERT_TRUE(loadTodoWindow(&read));
    EXPECT_EQ(read.geometry, state.geometry);
    EXPECT_TRUE(read.is_top && read.is_open && !read.is_locked && !read.is_collapsed);
    EXPECT_EQ(read.current_list, state.current_list);
    EXPECT_EQ(read.update_time, 99);
    // The null rectangle is stored as zeros and reads back null.
    ASSERT_TRUE(saveTodoWindow(JSTodoWindowState()));
    // read still holds the earlier rectangle, so a null one can only come from the load having
    // overwritten it.
    ASSERT_TRUE(loadTodoWindow(&read));
    EXPECT_TRUE(read.geometry.isNull());
}

// An empty table counts as a successful load, so callers can fill the state with their defaults
// first. True therefore does not mean that a row was found.
TEST_F(StoreTest, WindowLoadWithoutRowKeepsTheCallersState)
{
    JSTodoWindowState state;
    state.current_list = QStringLiteral("keep");
    ASSERT_TRUE(loadTodoWindow(&state)); // opens the store itself
    EXPECT_EQ(state.current_list, QStringLiteral("keep"));
}

// Geometry that does not fit the integers of a QRect is ignored, while the load itself still
// succeeds. A damaged row thus costs the window its place but does not stop the rest from loading.
TEST_F(StoreTest, WindowRowPastAnyScreenKeepsTheCallersGeometry)
{
    ASSERT_TRUE(openTodoStore());
    JSTodoWindowState stored;
    stored.geometry = QRect(10, 20, 300, 400);
    ASSERT_TRUE(saveTodoWindow(stored));
    // Each statement breaks one axis and puts right what the one before it broke. The first puts
    // the right edge at 2147483647 + 100 - 1, above the largest 32-bit integer; the second puts
    // the bottom edge below the smallest one; in the third the width alone needs more than 32
    // bits.
    const char *rowsPastAnyScreen[] = {
        "UPDATE todo_window SET pos_x = 2147483647, width = 100;",
        "UPDATE todo_window SET pos_x = 0, width = 100, pos_y = -2147483648, height = -5;",
        "UPDATE todo_window SET pos_y = 0, height = 100, width = 99999999999;",
    };
    for (const char *sql : rowsPastAnyScreen) {
        SCOPED_TRACE(sql);
        exec(sql);
        JSTodoWindowState read;
        // Unlike both the stored rectangle and a null one, so finding it again proves that the
        // load left the geometry alone.
        read.geometry = QRect(1, 2, 3, 4);
        ASSERT_TRUE(loadTodoWindow(&read));
        EXPECT_EQ(read.geometry, QRect(1, 2, 3, 4));
    }
}

// The ids share one text column, separated by commas. Empty ids are dropped on writing, and on
// reading the pieces are trimmed and empty ones dropped, so an id cannot contain a comma or rely
// on blanks at its ends.
TEST_F(StoreTest, TagIdsAreJoinedAndSplitByTheRules)
{
    ASSERT_TRUE(openTodoStore());
    JSTodoNode todo = sampleTodo("t", "L", 0);
    todo.tag_ids = {"one", "", "two"};
    ASSERT_TRUE(upsertTodo(todo));
    EXPECT_EQ(rows("SELECT tag_ids FROM todo;"), std::vector<std::string> {"one,two"});
    // Written past the store, because its own joining would not produce such text. Splitting gives
    // five pieces, three of which are empty once trimmed, which leaves one and two.
    exec("UPDATE todo SET tag_ids = '  one ,, two ,  , ' WHERE todo_id = 't';");
    std::vector<JSTodoNode> todos;
    ASSERT_TRUE(loadTodos(&todos));
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0].tag_ids, (std::vector<std::string> {"one", "two"}));
}

// A second write with the same id keeps a tag's first create_time, but takes the given one for a
// list or a task. Code that changes a list or a task must therefore carry the old create_time
// along, or it is lost.
TEST_F(StoreTest, TagUpsertKeepsCreateTimeTheOthersReplaceIt)
{
    ASSERT_TRUE(openTodoStore());
    JSTodoTag tag {"G", QStringLiteral("a"), "", 0, false, 100, 100};
    JSTodoList list {"L", QStringLiteral("a"), 0, 0, "", "", 100, 100};
    JSTodoNode todo = sampleTodo("T", "L", 0);
    todo.create_time = 100;
    ASSERT_TRUE(upsertTodoTag(tag) && upsertTodoList(list) && upsertTodo(todo));
    // Only the time and the name change, while the ids stay, so the second round updates the same
    // three rows: the tag stays at 100, the list and the task move to 555.
    tag.create_time = list.create_time = todo.create_time = 555;
    tag.name = list.name = todo.title = QStringLiteral("b");
    ASSERT_TRUE(upsertTodoTag(tag) && upsertTodoList(list) && upsertTodo(todo));
    EXPECT_EQ(rows("SELECT name, create_time FROM todo_tag;"), std::vector<std::string> {"b|100"});
    EXPECT_EQ(rows("SELECT name, create_time FROM todo_list;"), std::vector<std::string> {"b|555"});
    EXPECT_EQ(rows("SELECT title, create_time FROM todo;"), std::vector<std::string> {"b|555"});

    QString error;
    // A single tag without an id is refused with a message, whereas saveTodos passes over such a
    // record and succeeds.
    EXPECT_FALSE(upsertTodoTag(JSTodoTag(), &error));
    EXPECT_EQ(error, QStringLiteral("待办标签 id 为空"));
}

// The second of three records fails after the first has already been updated, so the table is
// right only if the whole batch is rolled back: a is "before" again and c never arrives. The
// reported error must be the trigger's own text and not that of a statement run during the
// clean-up.
TEST_F(StoreTest, FailedBatchLeavesTheTableAsItWasWithTheUpsertsError)
{
    ASSERT_TRUE(openTodoStore());
    ASSERT_TRUE(upsertTodoList({"a", QStringLiteral("before"), 0, 0, "", "", 1, 1}));
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so ending it
    // is up to the batch. If it did not, the autocommit check below would fail.
    exec("CREATE TRIGGER refuse_b BEFORE INSERT ON todo_list WHEN NEW.list_id = 'b'"
         " BEGIN SELECT RAISE(ABORT, 'list b refused'); END;");
    QString error;
    EXPECT_FALSE(saveTodoLists({{"a", QStringLiteral("after"), 0, 0, "", "", 1, 1},
                                {"b", QStringLiteral("b"), 1, 0, "", "", 1, 1},
                                {"c", QStringLiteral("c"), 2, 0, "", "", 1, 1}},
                               &error));
    EXPECT_EQ(error, QStringLiteral("list b refused"));
    EXPECT_EQ(rows("SELECT list_id, name FROM todo_list;"), std::vector<std::string> {"a|before"});
    // The connection is usable again: no transaction was left open.
    EXPECT_TRUE(sqlite3_get_autocommit(db()));
    // The trigger is still in place but refuses only b, so c alone goes through.
    EXPECT_TRUE(saveTodoLists({{"c", QStringLiteral("c"), 2, 0, "", "", 1, 1}}));
}

// Records without an id are sorted out before a transaction begins, so a batch with nothing to
// write succeeds without touching the database. SQLite does not nest BEGIN, which makes an open
// transaction a good detector.
TEST_F(StoreTest, BatchOfRecordsWithoutIdStartsNoTransaction)
{
    ASSERT_TRUE(openTodoStore());
    exec("BEGIN IMMEDIATE;"); // a BEGIN of the batch would fail now
    EXPECT_TRUE(saveTodos({JSTodoNode(), JSTodoNode()}));
    EXPECT_TRUE(saveTodoLists({}));
    // ROLLBACK is an error when no transaction is open, so this also shows that neither call ended
    // the one begun above.
    exec("ROLLBACK;");
}

// Fixes how far each delete reaches: a task takes only its own row, a list takes its tasks with
// it, and a tag leaves the tasks alone.
TEST_F(StoreTest, DeletesTakeWhatTheyShouldAndNoMore)
{
    ASSERT_TRUE(openTodoStore());
    ASSERT_TRUE(saveTodoLists({{"L1", QStringLiteral("1"), 0, 0, "", "", 1, 1},
                               {"L2", QStringLiteral("2"), 1, 0, "", "", 1, 1}}));
    JSTodoNode parent = sampleTodo("P", "L1", 0);
    // sampleTodo would name parent-P as the parent, and P has to be a top-level task here.
    parent.parent_id.clear();
    JSTodoNode child = sampleTodo("C", "L1", 1);
    child.parent_id = "P";
    ASSERT_TRUE(saveTodos({parent, child, sampleTodo("X", "L2", 0)}));
    ASSERT_TRUE(saveTodoTags({{"G", QStringLiteral("g"), "", 0, false, 1, 1}}));

    // The child C survives its parent, because deleteTodo does not follow parent_id. A caller that
    // wants the subtasks gone has to delete them as well.
    EXPECT_TRUE(deleteTodo("P"));
    EXPECT_EQ(rows("SELECT todo_id FROM todo ORDER BY todo_id;"), (std::vector<std::string> {"C", "X"}));
    // C goes now because it belongs to L1, whatever its parent; X in L2 stays.
    EXPECT_TRUE(deleteTodoList("L1"));
    EXPECT_EQ(rows("SELECT todo_id FROM todo;"), std::vector<std::string> {"X"});
    EXPECT_EQ(rows("SELECT list_id FROM todo_list;"), std::vector<std::string> {"L2"});
    EXPECT_TRUE(deleteTodoTag("G"));
    // Deleting an id that is not there is a success, so a repeated delete does no harm.
    EXPECT_TRUE(deleteTodoTag("never there"));
    EXPECT_EQ(rows("SELECT tags.tag_ids FROM todo AS tags;"), std::vector<std::string> {"tag-a,tag-b"});

    QString error;
    // An empty id is refused, not taken as a delete that matches nothing: '' is the default of
    // list_id, so tasks without a list could match it.
    EXPECT_FALSE(deleteTodoList("", &error));
    EXPECT_EQ(error, QStringLiteral("待办清单 id 为空"));
    EXPECT_FALSE(deleteTodo("", &error));
    EXPECT_EQ(error, QStringLiteral("待办任务 id 为空"));
}

// upsertTodoList and upsertTodo need a store that is already open and do not open it, while
// upsertTodoTag does. The texts tell a failed preparation from a failed write, and the holder
// count of 0 shows that the refused writes kept no hold on the user database.
TEST_F(StoreTest, WritesWithoutAnOpenStoreFailAtPreparation)
{
    QString error;
    EXPECT_FALSE(upsertTodoList({"L", QStringLiteral("x"), 0, 0, "", "", 1, 1}, &error));
    EXPECT_EQ(error, QStringLiteral("准备写入清单语句失败"));
    EXPECT_FALSE(upsertTodo(sampleTodo("T", "L", 0), &error));
    EXPECT_EQ(error, QStringLiteral("准备写入任务语句失败"));
    EXPECT_EQ(userDatabaseHolders(), 0);
    // The others open the store themselves.
    EXPECT_TRUE(upsertTodoTag({"G", QStringLiteral("g"), "", 0, false, 1, 1}, &error));
    EXPECT_TRUE(todoStoreIsOpen());
}

// A load is all or nothing. The rows come back in the order a, b, c and reading b fails, so a has
// already been read by then; the vector must still end up empty, or a caller could take one task
// for the whole table.
TEST_F(StoreTest, AStepErrorFailsTheWholeLoad)
{
    ASSERT_TRUE(openTodoStore());
    JSTodoNode big = sampleTodo("b", "L", 1);
    big.note = QString(2000, QLatin1Char('x'));
    ASSERT_TRUE(saveTodos({sampleTodo("a", "L", 0), big, sampleTodo("c", "L", 2)}));
    // The limit is set on the connection the store shares, so it applies to loadTodos. The note of
    // 2000 letters is over 1000 bytes, while the other two rows stay below it. The call returns
    // the earlier limit, which is put back after the load.
    const int before = sqlite3_limit(db(), SQLITE_LIMIT_LENGTH, 1000);
    std::vector<JSTodoNode> todos;
    QString error;
    EXPECT_FALSE(loadTodos(&todos, &error));
    sqlite3_limit(db(), SQLITE_LIMIT_LENGTH, before);
    EXPECT_TRUE(todos.empty());
    EXPECT_EQ(error, QStringLiteral("string or blob too big"));
    // With the limit back, the same connection reads all three rows, so the failed load left no
    // statement or state in the way.
    EXPECT_TRUE(loadTodos(&todos));
    EXPECT_EQ(todos.size(), 3u);
}

// ---- the legacy file ------------------------------------------------------------

const char *const kLegacySchema =
    "CREATE TABLE todo_list (list_id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER, create_time INTEGER,"
    " update_time INTEGER, legacy_only TEXT);"
    "CREATE TABLE todo (todo_id TEXT PRIMARY KEY, list_id TEXT, title TEXT, is_done INTEGER, sort_order INTEGER,"
    " due_time INTEGER, remind_time INTEGER, create_time INTEGER, update_time INTEGER, completed_time INTEGER);"
    "CREATE TABLE todo_window (id INTEGER PRIMARY KEY, pos_x INTEGER, pos_y INTEGER, width INTEGER, height INTEGER,"
    " is_top INTEGER, is_locked INTEGER, current_list TEXT, update_time INTEGER);"
    "INSERT INTO todo_list VALUES ('OL', 'old list', 0, 1, 2, 'x');"
    "INSERT INTO todo VALUES ('OT', 'OL', 'old task', 1, 0, 0, 0, 1, 2, 3);"
    "INSERT INTO todo_window VALUES (1, 10, 20, 300, 400, 1, 0, 'OL', 5);";

// Only columns present on both sides are copied: legacy_only is dropped, and columns the legacy
// tables lack take their defaults, as in the empty box_id and the repeat_interval of 1.
TEST_F(StoreTest, LegacyFileIsImportedIntoEmptyTablesAndRetired)
{
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    makeFile(legacy, kLegacySchema);
    QString error = QStringLiteral("untouched");
    QString legacyError;
    // The import reports through a string of its own, so a caller can tell a store that did not
    // open from one that opened without the older data.
    ASSERT_TRUE(openTodoStore(&error, &legacyError));
    EXPECT_TRUE(legacyError.isEmpty()) << legacyError.toStdString();
    EXPECT_EQ(rows("SELECT list_id, name, box_id FROM todo_list;"), std::vector<std::string> {"OL|old list|"});
    EXPECT_EQ(rows("SELECT todo_id, title, is_done, repeat_interval FROM todo;"),
              std::vector<std::string> {"OT|old task|1|1"});
    EXPECT_EQ(rows("SELECT pos_x, width, is_top, current_list FROM todo_window;"),
              std::vector<std::string> {"10|300|1|OL"});
    // The file is renamed and not deleted. The next start then finds nothing to import, and the
    // older data stays on disk.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
}

// Once the store holds a task, neither the legacy tasks nor the legacy lists are added to it. With
// an empty task table the lists would join the one present, as
// ALegacyFileReadAfterTheFirstStartBringsEveryTaskIntoAList shows.
TEST_F(StoreTest, LegacyFileIsRetiredWithoutCopyingWhenRowsExist)
{
    ASSERT_TRUE(openTodoStore());
    ASSERT_TRUE(saveTodos({sampleTodo("mine", "L", 0)}));
    ASSERT_TRUE(saveTodoLists({{"L", QStringLiteral("mine"), 0, 0, "", "", 1, 1}}));
    // The legacy file is looked for when the store opens, and opening an open store does nothing,
    // so it has to be closed first.
    closeTodoStore();
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    makeFile(legacy, kLegacySchema);
    ASSERT_TRUE(openTodoStore());
    EXPECT_EQ(rows("SELECT todo_id FROM todo;"), std::vector<std::string> {"mine"});
    EXPECT_EQ(rows("SELECT list_id FROM todo_list;"), std::vector<std::string> {"L"});
    // todo_window was empty, so its row came over.
    EXPECT_EQ(rows("SELECT current_list FROM todo_window;"), std::vector<std::string> {"OL"});
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
}

// A legacy table with the right name but no known column counts as nothing to copy. The file is
// still retired, so the same fruitless attempt is not made at each start.
TEST_F(StoreTest, LegacyFileSharingNoColumnIsRetiredWithoutAnError)
{
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    makeFile(legacy, "CREATE TABLE todo (a TEXT, b TEXT);INSERT INTO todo VALUES ('x', 'y');");
    QString legacyError;
    ASSERT_TRUE(openTodoStore(nullptr, &legacyError));
    EXPECT_TRUE(legacyError.isEmpty()) << legacyError.toStdString();
    EXPECT_TRUE(rows("SELECT todo_id FROM todo;").empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
}

TEST_F(StoreTest, CorruptLegacyFileIsSetAsideAndTheStoreStillOpens)
{
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    // These bytes lack the header text with which an SQLite database begins, so the file cannot be
    // read as one.
    ASSERT_TRUE(dvtest::writeFile(legacy, std::string(8192, 'z')));
    QString legacyError;
    ASSERT_TRUE(openTodoStore(nullptr, &legacyError));
    EXPECT_EQ(legacyError, QStringLiteral("数据库文件已损坏。")) << "the program's own words, in its language";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy)));
    // The ending .corrupt keeps this case apart from an import that worked, and moving the file
    // away spares the next start the same error.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".corrupt")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
    // The store works.
    EXPECT_TRUE(upsertTodo(sampleTodo("T", "L", 0)));
    std::vector<JSTodoNode> todos;
    EXPECT_TRUE(loadTodos(&todos));
    EXPECT_EQ(todos.size(), 1u);
}

// An import that fails for a reason other than a damaged file must not cost the user the older
// data: the store opens, the reason goes to legacyError, and the file keeps its name so that it is
// found again.
TEST_F(StoreTest, LegacyImportFailureKeepsTheFileForTheNextStart)
{
    ASSERT_TRUE(openTodoStore());
    // The trigger is stored in the user database itself, so it is still there after the close and
    // meets the import on the next open.
    exec("CREATE TRIGGER refuse_old BEFORE INSERT ON todo_list BEGIN SELECT RAISE(ABORT, 'no copies'); END;");
    closeTodoStore();
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    makeFile(legacy, kLegacySchema);
    QString legacyError;
    ASSERT_TRUE(openTodoStore(nullptr, &legacyError));
    EXPECT_EQ(legacyError, QStringLiteral("no copies"));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy)));
    EXPECT_TRUE(todoStoreIsOpen());
    // The tables after the failing one were not tried.
    EXPECT_EQ(rows("SELECT count(*) FROM todo;"), std::vector<std::string> {"0"});
    // The next start tries again.
    exec("DROP TRIGGER refuse_old;");
    closeTodoStore();
    ASSERT_TRUE(openTodoStore(nullptr, &legacyError));
    // OT arrives now, so the failed attempt left no row or mark behind that would count as an
    // import already done.
    EXPECT_EQ(rows("SELECT todo_id FROM todo;"), std::vector<std::string> {"OT"});
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy)));
}

namespace {
// Global because a Qt message handler is a plain function without a context argument. It receives
// messages of each type, not only warnings.
QStringList g_warnings;
void keepWarning(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_warnings << text;
}

// Opens the store with its log lines kept in g_warnings (from this open only).
bool openKeepingMessages(QString *legacyError)
{
    g_warnings.clear();
    // The handler applies to the whole process, so the earlier one is put back before returning.
    // No assertion stands between the two calls, as one that returned early would leave this
    // handler installed for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    const bool opened = openTodoStore(nullptr, legacyError);
    qInstallMessageHandler(previous);
    return opened;
}
} // namespace

TEST_F(StoreTest, LinkedLegacyFileIsLeftInPlaceAndTheLogSaysWhy)
{
    // The older tasks lie elsewhere; a link to them is not followed, but the
    // file must not be retired as if it had been imported.
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    const std::string real = env().path("elsewhere/todos.db");
    QDir().mkpath(QString::fromStdString(env().path("elsewhere")));
    makeFile(real, kLegacySchema);
    ASSERT_EQ(::symlink(real.c_str(), legacy.c_str()), 0);
    QString legacyError;
    ASSERT_TRUE(openKeepingMessages(&legacyError));
    EXPECT_TRUE(legacyError.isEmpty()) << legacyError.toStdString();
    EXPECT_TRUE(rows("SELECT todo_id FROM todo;").empty());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(legacy)).isSymLink()) << "the link stays where it was";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
    // Other lines may be logged during the open, so only those naming the legacy path are counted,
    // and there must be exactly one.
    const QStringList said = g_warnings.filter(QString::fromStdString(legacy));
    ASSERT_EQ(said.size(), 1) << g_warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("symbolic link"))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("not imported"))) << said[0].toStdString();

    // Once the user puts the file itself there, the next start imports it.
    closeTodoStore();
    // unlink removes the link and not the file it points to, which the next line then moves into
    // its place.
    ASSERT_EQ(::unlink(legacy.c_str()), 0);
    ASSERT_EQ(::rename(real.c_str(), legacy.c_str()), 0);
    ASSERT_TRUE(openTodoStore(nullptr, &legacyError));
    EXPECT_EQ(rows("SELECT todo_id FROM todo;"), std::vector<std::string> {"OT"});
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
}

// The first start could not read the legacy file (a link) and made a list of
// its own; the next start reads the real file: its lists come in beside that
// list, every task shows in a list, and the log says how much came in.
TEST_F(StoreTest, ALegacyFileReadAfterTheFirstStartBringsEveryTaskIntoAList)
{
    const std::string legacy = legacyTodoDatabasePath().toStdString();
    const std::string real = env().path("elsewhere/todos.db");
    QDir().mkpath(QString::fromStdString(env().path("elsewhere")));
    // The shared schema brings OL and OT, and these lines add a second list and two tasks. OT3
    // names a list that neither database has, so copied as it stands it would belong to no list at
    // all.
    makeFile(real, std::string(kLegacySchema) +
                       "INSERT INTO todo_list VALUES ('OL2', 'second old list', 1, 1, 2, 'x');"
                       "INSERT INTO todo VALUES ('OT2', 'OL2', 'second old task', 0, 0, 0, 0, 1, 2, 3);"
                       "INSERT INTO todo VALUES ('OT3', 'gone', 'task of a list not kept', 0, 1, 0, 0, 1, 2, 3);");
    ASSERT_EQ(::symlink(real.c_str(), legacy.c_str()), 0);
    ASSERT_TRUE(openTodoStore());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(legacy)).isSymLink()) << "left in place";
    // What the first start's manager made of an empty store: a list of its own, and its window row.
    ASSERT_TRUE(saveTodoLists({{"first-start", QStringLiteral("我的待办"), 0, 0, "", "", 5, 5}}));
    JSTodoWindowState window;
    window.current_list = QStringLiteral("first-start");
    ASSERT_TRUE(saveTodoWindow(window));
    closeTodoStore();

    ASSERT_EQ(::unlink(legacy.c_str()), 0);
    ASSERT_EQ(::rename(real.c_str(), legacy.c_str()), 0);
    QString legacyError;
    ASSERT_TRUE(openKeepingMessages(&legacyError));
    EXPECT_TRUE(legacyError.isEmpty()) << legacyError.toStdString();
    EXPECT_EQ(rows("SELECT list_id, name FROM todo_list ORDER BY list_id;"),
              (std::vector<std::string> {"OL|old list", "OL2|second old list", "first-start|我的待办"}));
    // OT and OT2 keep their own lists, which came in with them. Only OT3 is given a new list_id,
    // that of the list already in the store.
    EXPECT_EQ(rows("SELECT todo_id, list_id FROM todo ORDER BY todo_id;"),
              (std::vector<std::string> {"OT|OL", "OT2|OL2", "OT3|first-start"}));
    EXPECT_EQ(rows("SELECT count(*) FROM todo WHERE list_id NOT IN (SELECT list_id FROM todo_list);"),
              std::vector<std::string> {"0"});
    EXPECT_EQ(rows("SELECT current_list FROM todo_window;"), std::vector<std::string> {"first-start"});
    const QStringList said = g_warnings.filter(QStringLiteral("brought in"));
    ASSERT_EQ(said.size(), 1) << g_warnings.join(QLatin1Char('\n')).toStdString();
    // The two lists are OL and OL2, the three tasks OT, OT2 and OT3, and the one that named no
    // list is OT3. The list made by the first start is not counted.
    EXPECT_TRUE(said[0].contains(QStringLiteral("brought in 2 lists and 3 tasks"))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("1 of them named no list"))) << said[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
}

// The first start made its built-in tags before the legacy file could be
// read; the next start reads it: its tags come in beside the built-in ones
// (a tag whose id is there already stays as the first start made it), and
// every tag id of an imported task names a tag.
TEST_F(StoreTest, ALegacyFileReadAfterTheFirstStartBringsItsTags)
{
    ASSERT_TRUE(openTodoStore());
    // The id shared exists on both sides with a different name and color, which shows whose
    // version wins; builtin-work exists only here.
    ASSERT_TRUE(saveTodoTags({{"builtin-work", QStringLiteral("工作"), QStringLiteral("#4a90d9"), 0, true, 5, 5},
                              {"shared", QStringLiteral("mine"), QStringLiteral("#000000"), 1, false, 5, 5}}));
    closeTodoStore();

    const std::string legacy = legacyTodoDatabasePath().toStdString();
    makeFile(legacy,
             "CREATE TABLE todo_list (list_id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER);"
             "CREATE TABLE todo (todo_id TEXT PRIMARY KEY, list_id TEXT, title TEXT, tag_ids TEXT);"
             "CREATE TABLE todo_tag (tag_id TEXT PRIMARY KEY, name TEXT, color TEXT, sort_order INTEGER,"
             " create_time INTEGER, update_time INTEGER);"
             "INSERT INTO todo_list VALUES ('OL', 'old list', 0);"
             "INSERT INTO todo VALUES ('OT1', 'OL', 'one', 'old-home,old-car');"
             "INSERT INTO todo VALUES ('OT2', 'OL', 'two', 'shared');"
             "INSERT INTO todo_tag VALUES ('old-home', 'home', '#112233', 0, 1, 2);"
             "INSERT INTO todo_tag VALUES ('old-car', 'car', '#445566', 1, 1, 2);"
             "INSERT INTO todo_tag VALUES ('shared', 'theirs', '#ffffff', 2, 1, 2);");
    QString legacyError;
    ASSERT_TRUE(openKeepingMessages(&legacyError));
    EXPECT_TRUE(legacyError.isEmpty()) << legacyError.toStdString();
    // Four rows from two kept and two new ones. shared still reads mine and #000000, so the import
    // adds missing ids and does not overwrite.
    EXPECT_EQ(rows("SELECT tag_id, name, color FROM todo_tag ORDER BY tag_id;"),
              (std::vector<std::string> {"builtin-work|工作|#4a90d9", "old-car|car|#445566",
                                         "old-home|home|#112233", "shared|mine|#000000"}));
    std::vector<JSTodoNode> todos;
    ASSERT_TRUE(loadTodos(&todos));
    ASSERT_EQ(todos.size(), 2u);
    std::vector<JSTodoTag> tags;
    ASSERT_TRUE(loadTodoTags(&tags));
    // Collected to check the references through the loaders: OT1 names old-home and old-car, OT2
    // names shared, and each must be among the tags.
    std::set<std::string> tagIds;
    for (const JSTodoTag &tag : tags) {
        tagIds.insert(tag.tag_id);
    }
    for (const JSTodoNode &todo : todos) {
        // Without this check the loop below would also pass if the import had lost the tag ids.
        EXPECT_FALSE(todo.tag_ids.empty()) << todo.todo_id;
        for (const std::string &id : todo.tag_ids) {
            EXPECT_EQ(tagIds.count(id), 1u) << todo.todo_id << " names " << id;
        }
    }
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(legacy + ".migrated")));
}

// user_version is a number SQLite keeps in the file for the program's own use. A file marked 2 is
// refused before its tables are used, so an older program does not write into a layout it does not
// know.
TEST_F(StoreTest, NewerDatabaseDoesNotOpen)
{
    makeFile(userDatabasePath().toStdString(), "PRAGMA user_version = 2;");
    QString error;
    EXPECT_FALSE(openTodoStore(&error));
    EXPECT_EQ(error, QStringLiteral("用户数据数据库由更新版本的程序创建，请升级后再打开"));
    EXPECT_FALSE(todoStoreIsOpen());
    std::vector<JSTodoList> lists;
    // The load cannot get round the refusal: it fails as well, so a caller does not mistake the
    // refused database for one without lists.
    EXPECT_FALSE(loadTodoLists(&lists));
}

} // namespace

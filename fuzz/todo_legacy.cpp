// The older to-do database "todos.db" of the data folder, imported as the
// to-do store does when it opens: its four tables copied into a fresh user
// database, then every table loaded as the to-do window loads it. And an
// older file SQLite itself writes from the fuzz bytes, in the older form
// (lists, tasks with titles of any text, tags, done states, due times,
// repeat rules, parents, the window's place), is imported whole: every task
// loads with what its row holds.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/data/TodoStore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace todo_legacy_target {

namespace {

// Each broken promise goes through here, so it is reported under this target's name with the words
// that say which one it was.
void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("todo_legacy", what);
    }
}


// Runs one statement with its texts and numbers bound in order.
bool run(sqlite3 *db, const char *sql, const std::vector<std::string> &texts, const std::vector<std::int64_t> &numbers)
{
    sqlite3_stmt *statement = nullptr;
    // A statement that does not compile leaves the pointer null, so there is nothing to finalize
    // on this way out.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    // SQLite counts parameters from 1. The texts take the first places and the numbers go on from
    // there, so a statement's text columns must all stand before its integer columns, as they do
    // in the tables below.
    int at = 1;
    for (const std::string &text : texts) {
        // The length is passed so that a zero byte inside a text does not end it early;
        // SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text(statement, at++, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    for (const std::int64_t number : numbers) {
        sqlite3_bind_int64(statement, at++, number);
    }
    // An INSERT returns no rows, so one step ends it with SQLITE_DONE; a broken constraint gives
    // another code. The statement is finalized either way, since an unfinalized one would keep
    // sqlite3_close from closing the connection.
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
}

void checkGeneratedFile(const std::uint8_t *data, std::size_t size)
{
    const QString legacy = legacyTodoDatabasePath();
    // The tables are created without IF NOT EXISTS, so a file left in place would make the first
    // CREATE fail.
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(legacy).absolutePath()).toStdString());
    dvfuzz::ByteSource bytes(data, size);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(legacy).constData(), &db) != SQLITE_OK) {
        // sqlite3_open usually hands back a handle even when it fails, and that handle still has
        // to be closed.
        sqlite3_close(db);
        return;
    }
    bool written = sqlite3_exec(db,
                                "CREATE TABLE todo_list (list_id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER,"
                                " create_time INTEGER);"
                                "CREATE TABLE todo (todo_id TEXT PRIMARY KEY, list_id TEXT, title TEXT, tag_ids TEXT,"
                                " parent_id TEXT, is_done INTEGER, due_time INTEGER, repeat_rule INTEGER);"
                                "CREATE TABLE todo_tag (tag_id TEXT PRIMARY KEY, name TEXT, color TEXT);"
                                "CREATE TABLE todo_window (id INTEGER PRIMARY KEY, pos_x INTEGER, pos_y INTEGER,"
                                " width INTEGER, height INTEGER);",
                                nullptr, nullptr, nullptr) == SQLITE_OK;
    // At least one list, so that the tasks below have a list to belong to.
    const unsigned lists = 1 + bytes.below(3);
    for (unsigned i = 0; written && i < lists; ++i) {
        written = run(db, "INSERT INTO todo_list VALUES (?, ?, ?, ?);", {"list" + std::to_string(i), bytes.utf8Text(8)},
                      {std::int64_t(i), std::int64_t(bytes.u32())});
    }
    const unsigned tags = bytes.below(3);
    for (unsigned i = 0; written && i < tags; ++i) {
        written = run(db, "INSERT INTO todo_tag VALUES (?, ?, ?);",
                      {"tag" + std::to_string(i), "t" + bytes.utf8Text(6), "#ff8800"}, {});
    }
    std::vector<JSTodoNode> expected;
    for (unsigned i = bytes.below(6); written && i > 0; --i) {
        JSTodoNode todo;
        todo.todo_id = "todo" + std::to_string(expected.size());
        todo.list_id = "list" + std::to_string(bytes.below(lists));
        // The row is written from this same QString, so the expected title and the stored one
        // cannot differ by a conversion.
        todo.title = QString::fromStdString(bytes.utf8Text(16));
        // Tags are taken in rising order, and the comparison at the end is of whole vectors, so
        // the import has to keep that order.
        for (unsigned t = 0; t < tags; ++t) {
            if (bytes.flag()) {
                todo.tag_ids.push_back("tag" + std::to_string(t));
            }
        }
        if (!expected.empty() && bytes.flag()) {
            todo.parent_id = expected.front().todo_id;
        }
        todo.is_done = bytes.flag();
        // Either 0 or a time from 1600000000 to 1799999999: a draw of 200000005 leaves 5 and gives
        // 1600000005.
        todo.due_time = bytes.flag() ? std::int64_t(1600000000 + bytes.u32() % 200000000) : 0;
        todo.repeat_rule = int(bytes.below(6));
        written = run(db, "INSERT INTO todo VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                      {todo.todo_id, todo.list_id, todo.title.toStdString(), joinTodoTagIds(todo.tag_ids),
                       todo.parent_id},
                      {todo.is_done ? 1 : 0, todo.due_time, todo.repeat_rule});
        // A task whose row failed is added too, but then `written` is false and the function
        // returns before anything is compared.
        expected.push_back(todo);
    }
    written = written && run(db, "INSERT INTO todo_window VALUES (1, ?, ?, ?, ?);", {},
                             {std::int64_t(bytes.below(2000)), std::int64_t(bytes.below(1000)),
                              std::int64_t(200 + bytes.below(800)), std::int64_t(200 + bytes.below(800))});
    // The connection is closed before the store opens the file, so that the import meets no handle
    // of ours on it.
    sqlite3_close(db);
    if (!written) {
        return;
    }
    QString error;
    QString legacyError;
    // Opening alone is not enough: the error of the older file's import comes back apart and must
    // be empty as well.
    check(openTodoStore(&error, &legacyError) && legacyError.isEmpty(),
          "an older file SQLite wrote is not imported: " + error.toStdString() + " " + legacyError.toStdString());
    std::vector<JSTodoNode> todos;
    loadTodos(&todos);
    closeTodoStore();
    // The ids are distinct, so equal counts and a match for each expected task together rule out
    // extra or doubled tasks; the order they load in does not matter.
    check(todos.size() == expected.size(), "the tasks of an older file SQLite wrote are not all imported");
    for (const JSTodoNode &want : expected) {
        bool found = false;
        for (const JSTodoNode &todo : todos) {
            found = found || (todo.todo_id == want.todo_id && todo.list_id == want.list_id && todo.title == want.title &&
                              todo.tag_ids == want.tag_ids && todo.parent_id == want.parent_id &&
                              todo.is_done == want.is_done && todo.due_time == want.due_time &&
                              todo.repeat_rule == want.repeat_rule);
        }
        check(found, "task " + want.todo_id + " of an older file SQLite wrote is imported otherwise");
    }
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(legacy).absolutePath()).toStdString());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString legacy = legacyTodoDatabasePath();
    if (!dvfuzz::writeFile(QFile::encodeName(legacy).toStdString(), data, size)) {
        return 0;
    }
    QString error;
    QString legacyError;
    // Arbitrary bytes may well be no database, so a refusal is accepted here and neither error is
    // judged.
    if (openTodoStore(&error, &legacyError)) {
        std::vector<JSTodoList> lists;
        std::vector<JSTodoNode> todos;
        std::vector<JSTodoTag> tags;
        JSTodoWindowState window;
        loadTodoLists(&lists);
        loadTodos(&todos);
        loadTodoTags(&tags);
        loadTodoWindow(&window);
        for (const JSTodoNode &todo : todos) {
            // Tag ids are kept as one joined text, so splitting what was joined must give back the
            // same ids in the same order.
            check(splitTodoTagIds(joinTodoTagIds(todo.tag_ids)) == todo.tag_ids,
                  "a to-do's tags read back otherwise from the text they are kept as");
        }
        // The store is closed before the folder its files lie in is emptied.
        closeTodoStore();
    }
    // Every input starts from no user database and no legacy file.
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(legacy).absolutePath()).toStdString());
    // The same bytes now choose the rows of a well-formed file, whether or not the store opened on
    // them as a raw file.
    checkGeneratedFile(data, size);
    return 0;
}

} // namespace todo_legacy_target

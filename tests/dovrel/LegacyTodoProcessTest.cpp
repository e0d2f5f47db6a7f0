// The real desktop program over a legacy to-do file that turns up after the
// first start: the next start brings its lists, tasks and tags, and what it
// brought is read back from the database after the program has ended.
#include "RunningProgram.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using dvtest::RunningProgram;

// Every row of `sql` on the database file, its columns joined by "|".
std::vector<std::string> rowsOf(const std::string &path, const std::string &sql)
{
    std::vector<std::string> out;
    sqlite3 *db = nullptr;
    // Opening read-only never creates the file, so polling before the program has made its
    // database gives an empty result and leaves nothing behind in its way.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        // A query on a table that does not exist yet fails here and also gives no rows, which lets
        // callers poll with it until the program has built its tables.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                    // The text belongs to SQLite and is good only until the next step, so it is
                    // copied at once. NULL becomes an empty field; the columns "old-2" and
                    // "old-car" give "old-2|old-car".
                    row += (i ? "|" : "") + std::string(text ? text : "");
                }
                out.push_back(row);
            }
        }
        // Finalizing comes before closing, because sqlite3_close refuses a connection that still
        // has statements. After a failed prepare the pointer is null and this does nothing.
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return out;
}

// Creates the file if needed and runs all statements of `sql` in one call. Execution stops at the
// first error, which gives false; statements before it keep their effect.
bool makeDatabase(const std::string &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class LegacyTodoProcessTest : public dvtest::TempEnvTest {
protected:
    std::string dataRoot() { return env().dataHome() + "/Dovrel"; }

    // Start until "ready", then until `until` holds, and end with SIGTERM.
    void runOnce(const std::string &out, const std::function<bool()> &until)
    {
        RunningProgram program;
        ASSERT_TRUE(program.start({}, env().path(out)));
        // Its own trace, not the one the run before left.
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] {
                // The trace is read anew on each poll, under the pid of the process just started.
                for (const std::string &phase : dvtest::tracePhases(dvtest::liveTrace(program.pid()))) {
                    if (phase == "ready") {
                        return true;
                    }
                }
                return false;
            },
            60000))
            << dvtest::readFile(env().path(out));
        // A timeout here is recorded without leaving the function, so the program is still ended
        // by the signal below and its exit code checked.
        EXPECT_TRUE(dvtest::waitSleeping(until, 60000)) << dvtest::readFile(env().path(out));
        ASSERT_TRUE(program.signal(SIGTERM));
        // Waiting for the exit means the caller reads the database and files only after the
        // process has finished with them.
        ASSERT_EQ(program.waitExit(60000), 0) << dvtest::readFile(env().path(out));
    }
};

TEST_F(LegacyTodoProcessTest, ALegacyFileDroppedInAfterTheFirstStartBringsItsTasksWithTheirTags)
{
    const std::string database = dataRoot() + "/data/dovrel.db";
    // The first start makes the store with its own list and built-in tags.
    ASSERT_NO_FATAL_FAILURE(runOnce("first.out", [&] {
        return !rowsOf(database, "SELECT tag_id FROM todo_tag WHERE is_builtin = 1;").empty();
    }));
    // With no task in the store before the import, the later comparison of the whole table can
    // hold imported rows only.
    ASSERT_TRUE(rowsOf(database, "SELECT todo_id FROM todo;").empty());

    const std::string legacy = dataRoot() + "/data/todos.db";
    // The old layout keeps a task's tags as a comma-separated list in tag_ids and has no
    // is_builtin column. One task has two tags and the other one, so both list shapes are
    // imported.
    ASSERT_TRUE(makeDatabase(
        legacy,
        "CREATE TABLE todo_list (list_id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER, create_time INTEGER,"
        " update_time INTEGER);"
        "CREATE TABLE todo (todo_id TEXT PRIMARY KEY, list_id TEXT, title TEXT, tag_ids TEXT, is_done INTEGER,"
        " sort_order INTEGER, create_time INTEGER, update_time INTEGER);"
        "CREATE TABLE todo_tag (tag_id TEXT PRIMARY KEY, name TEXT, color TEXT, sort_order INTEGER,"
        " create_time INTEGER, update_time INTEGER);"
        "INSERT INTO todo_list VALUES ('old-list', 'old list', 0, 1, 2);"
        "INSERT INTO todo VALUES ('old-1', 'old-list', 'pay the rent', 'old-home,old-money', 0, 0, 1, 2);"
        "INSERT INTO todo VALUES ('old-2', 'old-list', 'wash the car', 'old-car', 0, 1, 1, 2);"
        "INSERT INTO todo_tag VALUES ('old-home', 'home', '#112233', 0, 1, 2);"
        "INSERT INTO todo_tag VALUES ('old-money', 'money', '#223344', 1, 1, 2);"
        "INSERT INTO todo_tag VALUES ('old-car', 'car', '#445566', 2, 1, 2);"));

    // The ".migrated" name beside the old file is the sign polled for; the database itself is read
    // only after this run has ended.
    ASSERT_NO_FATAL_FAILURE(runOnce("second.out", [&] { return fs::exists(legacy + ".migrated"); }));

    EXPECT_FALSE(fs::exists(legacy));
    // There is no WHERE clause, so a lost, doubled or additional task fails the comparison. The
    // comma comes from the stored value; "|" is the separator rowsOf adds.
    EXPECT_EQ(rowsOf(database, "SELECT todo_id, tag_ids FROM todo ORDER BY todo_id;"),
              (std::vector<std::string> {"old-1|old-home,old-money", "old-2|old-car"}));
    // The pattern leaves out the built-in tags. Sorting by id puts "old-car" first although it was
    // inserted last.
    const std::vector<std::string> tags =
        rowsOf(database, "SELECT tag_id, name, color FROM todo_tag WHERE tag_id LIKE 'old-%' ORDER BY tag_id;");
    EXPECT_EQ(tags, (std::vector<std::string> {"old-car|car|#445566", "old-home|home|#112233",
                                               "old-money|money|#223344"}));
    EXPECT_FALSE(rowsOf(database, "SELECT tag_id FROM todo_tag WHERE is_builtin = 1;").empty())
        << "the built-in tags of the first start stay";
    EXPECT_EQ(rowsOf(database, "SELECT list_id FROM todo WHERE list_id NOT IN (SELECT list_id FROM todo_list);"),
              std::vector<std::string> {});
}

} // namespace

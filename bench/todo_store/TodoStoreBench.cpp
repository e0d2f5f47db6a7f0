// The to-do store and manager on a large data set: 10,000 tasks in three
// lists, with subtasks, notes and tags.
//   bench_todo_store [tasks, default 10000]
// Compares, in one run and on the same disk:
//   saveTodos into a fresh dovrel.db, then again as updates, each against a
//   plain bulk insert of the same rows (one transaction, one prepared INSERT,
//   same pragmas) into another file: at most 2x;
//   loadTodos against stepping the same ordered SELECT through every column:
//   at most 6x;
//   the manager's construction against loadTodos alone: at most 3x, and its
//   SaveAll against saveTodos alone: at most 2x.
// Exits 1 when a ratio is exceeded. Runs in a private temporary HOME.
#include "BenchResult.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/data/TodoStore.h"

#include <QApplication>
#include <QDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// The private world, removed at exit after the settings store has written
// its last time (the handler is registered before the store exists).
std::string g_root;

void removeRoot()
{
    QDir(QString::fromStdString(g_root)).removeRecursively();
}

double millis(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<JSTodoNode> makeTasks(int count)
{
    const std::string lists[3] = {"list-a", "list-b", "list-c"};
    std::vector<JSTodoNode> tasks;
    tasks.reserve(size_t(count));
    std::string top;
    for (int i = 0; i < count; ++i) {
        JSTodoNode t;
        t.todo_id = newTodoId();
        t.list_id = lists[i % 3];
        t.title = QStringLiteral("任务 number %1 with a title of ordinary length").arg(i);
        t.note = i % 4 == 0 ? QStringLiteral("a note\nwith two lines %1").arg(i) : QString();
        t.tag_ids = {"tag-work", i % 2 ? "tag-life" : "tag-idea"};
        t.priority = i % 4;
        t.sort_order = i / 3;
        t.due_time = i % 5 == 0 ? 1900000000 + i : 0;
        t.repeat_rule = i % 50 == 0 ? kRepeatWeekly : kRepeatNone;
        t.repeat_count = t.repeat_rule ? 1 : 0;
        t.create_time = t.update_time = 1700000000 + i;
        if (i % 5 == 0 || top.empty() || tasks[size_t(i - 1)].list_id != t.list_id) {
            top = t.todo_id;
        } else if (i % 5 == 1) {
            t.parent_id = top;
        }
        tasks.push_back(t);
    }
    return tasks;
}

// The plain bulk insert: the same 22 columns in one transaction.
double plainInsert(const std::string &path, const std::vector<JSTodoNode> &tasks)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;"
                 "CREATE TABLE todo (todo_id TEXT PRIMARY KEY, list_id TEXT, title TEXT, file_path TEXT,"
                 " priority INTEGER, note TEXT, repeat_rule INTEGER, repeat_interval INTEGER, repeat_anchor INTEGER,"
                 " repeat_end_type INTEGER, repeat_end_value INTEGER, repeat_count INTEGER, repeat_src TEXT,"
                 " tag_ids TEXT, parent_id TEXT, is_done INTEGER, sort_order INTEGER, due_time INTEGER,"
                 " remind_time INTEGER, create_time INTEGER, update_time INTEGER, completed_time INTEGER);",
                 nullptr, nullptr, nullptr);
    const double ms = millis([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO todo VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
                           " ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22);",
                           -1, &s, nullptr);
        for (const JSTodoNode &t : tasks) {
            sqlite3_reset(s);
            auto text = [&](int i, const std::string &v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); };
            text(1, t.todo_id);
            text(2, t.list_id);
            bindQString(s, 3, t.title);
            text(4, t.file_path);
            sqlite3_bind_int64(s, 5, t.priority);
            bindQString(s, 6, t.note);
            const std::int64_t ints[] = {t.repeat_rule, t.repeat_interval, t.repeat_anchor, t.repeat_end_type,
                                         t.repeat_end_value, t.repeat_count};
            for (int i = 0; i < 6; ++i) {
                sqlite3_bind_int64(s, 7 + i, ints[i]);
            }
            text(13, t.repeat_src);
            text(14, joinTodoTagIds(t.tag_ids));
            text(15, t.parent_id);
            const std::int64_t tail[] = {t.is_done, t.sort_order, t.due_time, t.remind_time, t.create_time,
                                         t.update_time, t.completed_time};
            for (int i = 0; i < 7; ++i) {
                sqlite3_bind_int64(s, 16 + i, tail[i]);
            }
            sqlite3_step(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return ms;
}

// Steps the loads' ordered SELECT and reads every column, nothing more.
double plainSelect()
{
    sqlite3 *db = openUserDatabase();
    const double ms = millis([&] {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM todo ORDER BY list_id ASC, sort_order ASC, create_time ASC;", -1, &s,
                           nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < 22; ++i) {
                bytes += sqlite3_column_type(s, i) == SQLITE_TEXT ? size_t(sqlite3_column_bytes(s, i))
                                                                  : size_t(sqlite3_column_int64(s, i) & 1);
            }
        }
        sqlite3_finalize(s);
        if (bytes == 0) {
            std::puts("no rows");
        }
    });
    releaseUserDatabase();
    return ms;
}

bool check(const char *what, double ms, double baseMs, double limit)
{
    const double ratio = ms / baseMs;
    std::printf("%-34s %9.1f ms  vs %9.1f ms  = %5.2fx (limit %.0fx) %s\n", what, ms, baseMs, ratio, limit,
                ratio <= limit ? "ok" : "TOO SLOW");
    return dvbench::reportMs((std::string("todo store: ") + what + " vs plain SQLite").c_str(), ms, baseMs, limit);
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const char *tmp = ::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/dvbench.XXXXXX";
    if (!::mkdtemp(&root[0])) {
        std::perror("mkdtemp");
        return 2;
    }
    g_root = root;
    std::atexit(&removeRoot);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("DOVREL_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int fakeArgc = 1;
    QApplication app(fakeArgc, argv);

    std::vector<JSTodoNode> tasks = makeTasks(count);
    const double plain = plainInsert(root + "/plain.db", tasks);
    if (!openTodoStore()) {
        std::puts("the store did not open");
        return 2;
    }
    bool ok = true;
    const double inserted = millis([&] { saveTodos(tasks); });
    for (JSTodoNode &t : tasks) {
        ++t.update_time;
    }
    const double updated = millis([&] { saveTodos(tasks); });
    std::vector<JSTodoNode> loaded;
    const double load = millis([&] { loadTodos(&loaded); });
    const double select = plainSelect();
    std::printf("%d tasks (%zu read back)\n", count, loaded.size());
    ok &= check("saveTodos, fresh rows", inserted, plain, 2);
    ok &= check("saveTodos, updates", updated, plain, 2);
    ok &= check("loadTodos", load, select, 6);

    // The manager over the same rows: its lists, then construction and SaveAll.
    for (const char *id : {"list-a", "list-b", "list-c"}) {
        upsertTodoList({id, QString::fromLatin1(id), 0, 0, "", "", 1, 1});
    }
    closeTodoStore();
    dataConfig()->setValue(QStringLiteral("settings/todo_default_tags_created"), true);
    QObject owner;
    DVTodoManager *manager = nullptr;
    const double construct = millis([&] { manager = new DVTodoManager(&owner); });
    const double saveAll = millis([&] { manager->SaveAll(); });
    ok &= check("DVTodoManager construction", construct, load, 3);
    ok &= check("DVTodoManager::SaveAll", saveAll, updated, 2);
    delete manager;
    return ok ? 0 : 1;
}

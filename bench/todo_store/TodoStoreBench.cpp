// The to-do store and manager on a large data set: 10,000 tasks in three
// lists, with subtasks, notes and tags.
//   bench_todo_store [tasks, default 10000]
// Compares, in one run and on the same disk:
//   saveTodos into a fresh dovrel.db, then again as updates, each against a
//   plain bulk insert of the same rows (one transaction, one prepared INSERT,
//   same pragmas) into another fresh file: at most 2x;
//   loadTodos against stepping the same ordered SELECT through every column:
//   at most 6x;
//   the manager's construction against loadTodos alone: at most 3x, and its
//   SaveAll against saveTodos alone: at most 2x.
// A save waits for the disk, which other programs may keep busy: each
// comparison is timed in seven rounds, in each of which ours and its
// reference run five times each, in turns (ours first in every other
// round), each taking its quickest of the five; the round of the median
// ratio decides. So a flush of another program's writes that one save
// happens to wait for falls on one turn, and a busy stretch of the disk on
// one round, not on the figure. A fresh file's predecessor is removed, and
// the removal flushed, before the save is timed. And no save, ours or the
// plain insert, runs SQLite's automatic checkpoint (a flush of the whole
// database file once the write-ahead log passes 1000 pages): it would fall
// on whichever save crosses that line, which beside a busy disk costs more
// than the save; the store's log is checkpointed between the comparisons.
// Exits 1 when a ratio is exceeded. Runs in a private temporary HOME.
#include "BenchResult.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/data/TodoStore.h"

#include <QApplication>
#include <QDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <fcntl.h>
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

constexpr int kRounds = 7;
constexpr int kTurns = 5;

// One work against its reference, timed in rounds.
struct Rounds {
    struct Round {
        double ours;
        double reference;
    };
    std::vector<Round> taken;

    // One round: each runs kTurns times, the two in turns (ours first in the
    // even rounds), and keeps its quickest time.
    void take(const std::function<double()> &ours, const std::function<double()> &reference)
    {
        const bool oursFirst = taken.size() % 2 == 0;
        Round round{1e300, 1e300};
        for (int turn = 0; turn < 2 * kTurns; ++turn) {
            if ((turn % 2 == 0) == oursFirst) {
                round.ours = std::min(round.ours, ours());
            } else {
                round.reference = std::min(round.reference, reference());
            }
        }
        taken.push_back(round);
    }

    Round median() const
    {
        std::vector<Round> sorted = taken;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Round &a, const Round &b) { return a.ours / a.reference < b.ours / b.reference; });
        return sorted[sorted.size() / 2];
    }
};

// Removes a database's files, and flushes the removal (its folder synced)
// before anything is timed: the blocks it frees would otherwise go at the
// disk's next flush, which the next timed save would wait for.
void removeDatabase(const std::string &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        ::unlink((path + suffix).c_str());
    }
    const int folder = ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// The plain bulk insert: the same 22 columns in one transaction, into a
// fresh file at `path`.
double plainInsert(const std::string &path, const std::vector<JSTodoNode> &tasks)
{
    removeDatabase(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;PRAGMA wal_autocheckpoint=0;"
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

// Steps the loads' ordered SELECT over the store's file and reads every
// column, nothing more.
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

// `what` against `reference` (what the figure's name says it is compared with).
bool check(const char *what, const char *reference, double ms, double baseMs, double limit)
{
    const double ratio = ms / baseMs;
    std::printf("%-48s %9.1f ms  vs %9.1f ms  = %5.2fx (limit %.0fx) %s\n", what, ms, baseMs, ratio, limit,
                ratio <= limit ? "ok" : "TOO SLOW");
    return dvbench::reportMs((std::string("todo store: ") + what + " vs " + reference).c_str(), ms, baseMs, limit);
}

bool checkRounds(const char *what, const char *reference, const Rounds &rounds, double limit)
{
    for (std::size_t i = 0; i < rounds.taken.size(); ++i) {
        std::printf("  round %zu: %s %.1f ms, %s %.1f ms = %.2fx\n", i + 1, what, rounds.taken[i].ours, reference,
                    rounds.taken[i].reference, rounds.taken[i].ours / rounds.taken[i].reference);
    }
    const Rounds::Round median = rounds.median();
    const std::string name = std::string(what) + " (median of " + std::to_string(rounds.taken.size()) + " rounds)";
    // (Each round's figures are the quickest of its kTurns turns.)
    return check(name.c_str(), reference, median.ours, median.reference, limit);
}

// SQLite's automatic checkpoint (a flush of the whole database file once the
// write-ahead log passes 1000 pages) held off on the store's connection, as
// on the plain insert's, so that it falls on no timed save: each appends its
// rows to the log and flushes it once.
void holdCheckpoints()
{
    sqlite3 *db = openUserDatabase();
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
    releaseUserDatabase();
}

// Moves what the store's write-ahead log holds into its database file and
// empties the log, between the comparisons.
void checkpointStore()
{
    sqlite3 *db = openUserDatabase();
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    releaseUserDatabase();
}

// saveTodos into a fresh store: the store closed, its file removed, opened anew.
double freshSave(const std::vector<JSTodoNode> &tasks)
{
    closeTodoStore();
    if (userDatabaseHolders() != 0) {
        std::puts("the user database is held elsewhere: no fresh file");
        std::exit(2);
    }
    removeDatabase(userDatabasePath().toStdString());
    if (!openTodoStore()) {
        std::puts("the store did not open");
        std::exit(2);
    }
    holdCheckpoints();
    return millis([&] { saveTodos(tasks); });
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
    const std::string plainPath = root + "/plain.db";
    const auto plain = [&] { return plainInsert(plainPath, tasks); };
    const auto updates = [&] {
        for (JSTodoNode &t : tasks) {
            ++t.update_time;
        }
        holdCheckpoints();
        return millis([&] { saveTodos(tasks); });
    };
    Rounds fresh;
    Rounds updated;
    for (int i = 0; i < kRounds; ++i) {
        // Ours runs first in the even rounds, its reference in the odd ones;
        // the updates follow the fresh rows they update.
        fresh.take([&] { return freshSave(tasks); }, plain);
        updated.take(updates, plain);
    }
    std::vector<JSTodoNode> loaded;
    const auto load = [&] {
        openTodoStore();
        return millis([&] { loadTodos(&loaded); });
    };
    checkpointStore();
    Rounds loads;
    for (int i = 0; i < kRounds; ++i) {
        loads.take(load, plainSelect);
    }
    std::printf("%d tasks (%zu read back)\n", count, loaded.size());
    bool ok = checkRounds("saveTodos, fresh rows", "plain SQLite", fresh, 2);
    ok &= checkRounds("saveTodos, updates", "plain SQLite", updated, 2);
    ok &= checkRounds("loadTodos", "plain SQLite", loads, 6);

    // The manager over the same rows: its lists, then its construction (which
    // opens the store) against loadTodos, and its SaveAll against saveTodos
    // of the same rows as updates.
    for (const char *id : {"list-a", "list-b", "list-c"}) {
        upsertTodoList({id, QString::fromLatin1(id), 0, 0, "", "", 1, 1});
    }
    dataConfig()->setValue(QStringLiteral("settings/todo_default_tags_created"), true);
    QObject owner;
    Rounds construction;
    for (int i = 0; i < kRounds; ++i) {
        construction.take(
            [&] {
                closeTodoStore();
                DVTodoManager *made = nullptr;
                const double ms = millis([&] { made = new DVTodoManager(&owner); });
                delete made; // saves and closes the store
                return ms;
            },
            load);
    }
    closeTodoStore();
    DVTodoManager *manager = new DVTodoManager(&owner);
    checkpointStore();
    Rounds saveAll;
    for (int i = 0; i < kRounds; ++i) {
        saveAll.take(
            [&] {
                holdCheckpoints();
                return millis([&] { manager->SaveAll(); });
            },
            updates);
    }
    ok &= checkRounds("DVTodoManager construction", "loadTodos", construction, 3);
    ok &= checkRounds("DVTodoManager::SaveAll", "saveTodos", saveAll, 2);
    delete manager;
    return ok ? 0 : 1;
}

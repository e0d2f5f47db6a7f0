// The real desktop program started over a data folder that holds one damaged,
// foreign or strange store: it always starts, answers a second instance, ends
// on SIGTERM, keeps the original bytes and tells the user once.
#include "RunningProgram.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using dvtest::RunningProgram;

std::string randomBytes(std::size_t count)
{
    std::mt19937 gen(91);
    std::string out(count, '\0');
    for (char &c : out) {
        c = static_cast<char>(gen() & 0xff);
    }
    return out;
}

std::string nestedJson(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

bool makeFifo(const std::string &path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool makeSparse(const std::string &path, off_t size)
{
    return dvtest::writeFile(path, "") && ::truncate(path.c_str(), size) == 0;
}

bool makeNewerDatabase(const std::string &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE later(x);INSERT INTO later VALUES(42);PRAGMA user_version=7;", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// What a row puts into the data folder, and where the original must be after the run.
enum class Kind { Bytes, Fifo, Folder, Sparse, Link };

struct Row {
    const char *name;
    const char *file;    // relative to the data root ("@desk", "@widgets": found after a first run;
                         // "@hkcu": the user's registry hive)
    Kind kind;
    std::string bytes;   // Bytes: the content; Link: the content of the link's target
    const char *message; // the name one notice must carry ("" : none expected)
    bool goodBackup = false; // desk layout: a good ".bak" beside the damaged file
    bool newerDatabase = false;
};

std::ostream &operator<<(std::ostream &out, const Row &row)
{
    return out << row.name;
}

class DamagedStoreProcessTest : public dvtest::TempEnvTest, public ::testing::WithParamInterface<Row> {
protected:
    std::string dataRoot() { return env().dataHome() + "/Dovrel"; }
    std::string appLog() { return dvtest::readFile(dataRoot() + "/diag/app.log"); }

    static bool hasPhase(const std::string &traceText, const std::string &phase)
    {
        for (const std::string &p : dvtest::tracePhases(traceText)) {
            if (p == phase) {
                return true;
            }
        }
        return false;
    }

    // One full run: start, "ready", SIGTERM, exit 0.
    void runOnce(const std::string &out)
    {
        RunningProgram program;
        ASSERT_TRUE(program.start({}, env().path(out)));
        ASSERT_TRUE(dvtest::waitSleeping([&] { return hasPhase(dvtest::liveTrace(program.pid()), "ready"); }, 60000))
            << dvtest::readFile(env().path(out));
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(60000), 0);
    }

    // The first file in the data folder whose name starts with `prefix` and ends in ".json".
    std::string findDocument(const std::string &prefix)
    {
        for (const auto &entry : fs::directory_iterator(dataRoot() + "/data")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
                return entry.path().string();
            }
        }
        return std::string();
    }

    // Any entry under the environment's root matching `test`.
    bool anyEntry(const std::function<bool(const fs::directory_entry &)> &test)
    {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(env().root(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) {
                break;
            }
            if (test(*it)) {
                return true;
            }
        }
        return false;
    }

    bool bytesKept(const std::string &bytes)
    {
        return anyEntry([&](const fs::directory_entry &e) {
            std::error_code ec;
            return !e.is_symlink(ec) && e.is_regular_file(ec) && fs::file_size(e.path(), ec) == bytes.size() &&
                   dvtest::readFile(e.path().string()) == bytes;
        });
    }

    int noticesNaming(const std::string &name) { return dvtest::noticeLinesNaming(appLog(), name); }
};

TEST_P(DamagedStoreProcessTest, StartsAnswersEndsAndKeepsTheOriginal)
{
    const Row &row = GetParam();
    std::string path = dataRoot() + "/" + row.file;
    std::string backupBytes;
    if (std::string(row.file) == "@hkcu") {
        path = env().registryDir() + "/HKCU.json"; // the user's own registry hive
    } else if (path.find('@') != std::string::npos) {
        // The layout documents are named after the screens: a first run makes them.
        runOnce("warmup.out");
        const std::string desk = findDocument("userv1-desk-");
        ASSERT_FALSE(desk.empty());
        if (std::string(row.file) == "@desk") {
            path = desk;
        } else {
            const std::string boxPos = findDocument("userv1-box-pos-");
            ASSERT_FALSE(boxPos.empty());
            path = boxPos;
            path.replace(path.find("box-pos"), 7, "widgets");
        }
        if (row.goodBackup) {
            // The backup holds an arrangement of its own: the bin moved along the top row
            // (two cells over: a place on the grid whatever its cell height).
            backupBytes = dvtest::readFile(desk);
            const std::size_t at = backupBytes.find("\"pos\":\"0,0\"");
            ASSERT_NE(at, std::string::npos) << backupBytes;
            backupBytes.replace(at, 11, "\"pos\":\"150,0\"");
            ASSERT_TRUE(dvtest::writeFile(desk + ".bak", backupBytes));
        }
        std::remove(path.c_str());
        std::remove((dataRoot() + "/diag/app.log").c_str());
    }
    fs::create_directories(fs::path(path).parent_path());
    switch (row.kind) {
    case Kind::Bytes:
        ASSERT_TRUE(row.newerDatabase ? makeNewerDatabase(path) : dvtest::writeFile(path, row.bytes));
        break;
    case Kind::Fifo: ASSERT_TRUE(makeFifo(path)); break;
    case Kind::Folder: ASSERT_TRUE(fs::create_directory(path)); break;
    case Kind::Sparse: ASSERT_TRUE(makeSparse(path, off_t(2) << 30)); break;
    case Kind::Link:
        ASSERT_TRUE(dvtest::writeFile(env().path("elsewhere/store"), row.bytes));
        ASSERT_EQ(::symlink(env().path("elsewhere/store").c_str(), path.c_str()), 0);
        break;
    }
    const std::string original = row.newerDatabase ? dvtest::readFile(path) : row.bytes;

    RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("first.out")));
    ASSERT_TRUE(dvtest::waitSleeping([&] { return hasPhase(dvtest::liveTrace(program.pid()), "ready"); }, 60000))
        << dvtest::readFile(env().path("first.out"));
    const std::string trace = dvtest::liveTrace(program.pid());

    dvtest::ChildOptions options;
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.timeoutMs = 60000;
    const dvtest::ChildResult second = dvtest::runChild(dvtest::builtProgram("dovrel64"), {"--open-settings=3"}, options);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(dvtest::waitSleeping([&] { return appLog().find("[settings] open page=3") != std::string::npos; }, 60000))
        << appLog();

    const std::string name = fs::path(path).filename().string();
    const std::string message = row.message;
    if (!message.empty() && message != "trace") {
        // Some documents are read a few seconds after "ready" (the widget layout).
        EXPECT_TRUE(dvtest::waitSleeping([&] { return noticesNaming(name) > 0; }, 60000)) << appLog();
    }
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);

    switch (row.kind) {
    case Kind::Bytes:
        EXPECT_TRUE(bytesKept(original)) << "the damaged bytes are kept";
        break;
    case Kind::Fifo:
        EXPECT_TRUE(anyEntry([](const fs::directory_entry &e) {
            std::error_code ec;
            return e.is_fifo(ec);
        }));
        break;
    case Kind::Folder:
        EXPECT_TRUE(anyEntry([&](const fs::directory_entry &e) {
            std::error_code ec;
            return e.is_directory(ec) && e.path().filename().string().rfind(fs::path(path).filename().string(), 0) == 0;
        }));
        break;
    case Kind::Sparse:
        EXPECT_TRUE(anyEntry([](const fs::directory_entry &e) {
            std::error_code ec;
            return e.is_regular_file(ec) && fs::file_size(e.path(), ec) == (std::uintmax_t(2) << 30);
        }));
        break;
    case Kind::Link:
        EXPECT_EQ(dvtest::readFile(env().path("elsewhere/store")), row.bytes) << "the target is not touched";
        break;
    }
    if (row.newerDatabase) {
        EXPECT_EQ(dvtest::readFile(path), original) << "a newer database stays as it is, where it is";
    }
    if (row.goodBackup) {
        // The arrangement of the backup was used and saved again (as the
        // document and, from the next save on, as its backup), never defaults.
        EXPECT_NE(dvtest::readFile(path).find("\"pos\":\"150,0\""), std::string::npos) << dvtest::readFile(path);
        EXPECT_NE(dvtest::readFile(path + ".bak").find("\"pos\":\"150,0\""), std::string::npos)
            << dvtest::readFile(path + ".bak");
        EXPECT_NE(appLog().find("[layout] desk restored from"), std::string::npos) << appLog();
    }
    if (message == "trace") {
        EXPECT_NE(trace.find("startup.log was not a regular file; moved aside to"), std::string::npos) << trace;
    } else if (*row.message) {
        EXPECT_EQ(noticesNaming(name), 1) << appLog();
        if (message == "db" || message == "cfg") { // found while the windows are built
            EXPECT_TRUE(hasPhase(dvtest::readFile(dataRoot() + "/startup.log"), "user-notices.shown"));
        }
        if (row.kind == Kind::Link) {
            // The user learns it is a link the program does not follow, not that it is damaged
            // (the test session speaks English).
            EXPECT_EQ(noticesNaming("is a symbolic link, which the program does not follow"), 1) << appLog();
        }
    }
}

const std::string kTruncatedJson = "{\"comm\":{\"version\":1},\"screens\":[{\"items\":[";

INSTANTIATE_TEST_SUITE_P(
    Stores, DamagedStoreProcessTest,
    ::testing::Values(
        Row{"DatabaseRandomBytes", "data/dovrel.db", Kind::Bytes, randomBytes(8192), "db"},
        Row{"DatabaseNewerVersion", "data/dovrel.db", Kind::Bytes, "", "db", false, true},
        Row{"DatabaseFifo", "data/dovrel.db", Kind::Fifo, "", "db"},
        Row{"DatabaseFolder", "data/dovrel.db", Kind::Folder, "", "db"},
        Row{"DatabaseSparse", "data/dovrel.db", Kind::Sparse, "", "db"},
        Row{"LegacyTodosRandomBytes", "data/todos.db", Kind::Bytes, randomBytes(4096), "todos"},
        Row{"SettingsRandomBytes", "dvconfig.dat", Kind::Bytes, randomBytes(8192), "cfg"},
        Row{"SettingsFifo", "dvconfig.dat", Kind::Fifo, "", "cfg"},
        Row{"SettingsFolder", "dvconfig.dat", Kind::Folder, "", "cfg"},
        Row{"SettingsSparse", "dvconfig.dat", Kind::Sparse, "", "cfg"},
        Row{"TraceFifo", "startup.log", Kind::Fifo, "", "trace"},
        Row{"DiagLogFifo", "diag/app.log", Kind::Fifo, "", ""},
        Row{"BoxContentTruncated", "data/userv1-box-public.json", Kind::Bytes, kTruncatedJson, "box"},
        Row{"BoxContentNestedDeep", "data/userv1-box-public.json", Kind::Bytes, nestedJson(5000), "box"},
        Row{"BoxContentLinkElsewhere", "data/userv1-box-public.json", Kind::Link, "{\"boxes\":[]}", "box"},
        Row{"DeskLayoutTruncatedWithGoodBackup", "@desk", Kind::Bytes, kTruncatedJson, "desk", true},
        Row{"DeskLayoutNestedDeep", "@desk", Kind::Bytes, nestedJson(5000), "desk"},
        Row{"DeskLayoutSparse", "@desk", Kind::Sparse, "", "desk"},
        Row{"DeskLayoutLinkElsewhere", "@desk", Kind::Link, randomBytes(2048), "desk"},
        Row{"WidgetLayoutRandomBytes", "@widgets", Kind::Bytes, randomBytes(4096), "widgets"},
        Row{"UserHiveRandomBytes", "@hkcu", Kind::Bytes, randomBytes(4096), "hkcu"},
        Row{"UserHiveFifo", "@hkcu", Kind::Fifo, "", "hkcu"}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace

namespace {

class ReadOnlyDatabaseProcessTest : public dvtest::TempEnvTest {
protected:
    std::string dataRoot() { return env().dataHome() + "/Dovrel"; }
};

// Every save of the to-do list fails at session end: the failure is logged and
// the program ends at once instead of waiting for a click on a box.
TEST_F(ReadOnlyDatabaseProcessTest, SigtermEndsByItselfWhenTheFinalSaveFails)
{
    {
        RunningProgram first; // makes the database
        ASSERT_TRUE(first.start({}, env().path("warmup.out")));
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] { return dvtest::readFile(dataRoot() + "/startup.log").find("] ready") != std::string::npos; }, 60000));
        ASSERT_TRUE(first.signal(SIGTERM));
        ASSERT_EQ(first.waitExit(60000), 0);
    }
    const std::string db = dataRoot() + "/data/dovrel.db";
    ASSERT_TRUE(fs::is_regular_file(db));
    ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
    std::remove((dataRoot() + "/startup.log").c_str()); // "ready" below is the next run's
    std::remove((dataRoot() + "/diag/app.log").c_str());

    // The owner of a read-only file may still write it when it is the
    // superuser: the run then belongs to an ordinary account.
    dvtest::ChildOptions options;
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.timeoutMs = 60000;
    if (::geteuid() == 0) {
        for (const auto &entry : fs::recursive_directory_iterator(env().root())) {
            ::lchown(entry.path().c_str(), 65534, 65534);
        }
        ::lchown(env().root().c_str(), 65534, 65534);
        options.uid = 65534;
        options.gid = 65534;
    }
    const std::string script =
        "\"$1\" >/dev/null 2>&1 & pid=$!\n"
        "i=0; until grep -q '] ready' \"$2\" 2>/dev/null; do sleep 0.1; i=$((i+1)); [ $i -gt 300 ] && exit 90; done\n"
        "t0=$(date +%s%N); kill -TERM $pid; wait $pid; rc=$?; t1=$(date +%s%N)\n"
        "echo \"$rc $(( (t1 - t0) / 1000000 ))\"\n";
    const dvtest::ChildResult r = dvtest::runChild(
        "/bin/sh", {"-c", script, "sh", dvtest::builtProgram("dovrel64"), dataRoot() + "/startup.log"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    int code = -1;
    long ms = -1;
    std::istringstream(r.out) >> code >> ms;
    // A run held by a box would be ended by the 12 s exit bound, with the
    // code of a forced end: 0 says it ended by itself.
    EXPECT_EQ(code, 0) << r.out;
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 12000) << "SIGTERM to exit";
    const std::string log = dvtest::readFile(dataRoot() + "/diag/app.log");
    // The reason in the program's words, in the language the run chose.
    EXPECT_TRUE(log.find("[todo] save failed: Access is denied.") != std::string::npos ||
                log.find("[todo] save failed: 拒绝访问。") != std::string::npos)
        << log;
    EXPECT_NE(log.find("[notice] "), std::string::npos) << log;
}

} // namespace

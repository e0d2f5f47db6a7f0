/*
 * Builds small data folders and checks how they are measured and how their caches are cleared.
 * Measuring and clearing must agree on what counts as cache: fixed folders, diagnostic files at
 * the top level, and folders that carry a marker file. Clearing also depends on the updater's
 * state file, and both operations can be ended early by a cancel token or a time budget.
 */
#include "dovrel/clean/CleanEngine.h"
#include "dovrel/clean/StorageStats.h"

#include "CleanTestUtil.h"
#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage_stats;
using cleantest::exists;
using cleantest::makeFile;

TEST(StorageStats, DiagnosticFileNames)
{
    // The false cases are near misses: a plain diag.log without a prefix, a known stem with the
    // wrong ending, and a rotation suffix that is empty or not purely a number. Startup.DMP shows
    // that letter case is ignored.
    const struct {
        const char *name;
        bool diag;
    } cases[] = {{"startup_3.log", true},        {"Startup.DMP", true},          {"settings_diag_1.txt", true},
                 {"dlgtest_x", true},            {"ui-diag.log.1", true},        {"app_diag.20240101.log.old", true},
                 {"x_diag.log", true},           {"crash-diag.2.dmp", true},     {"notes.log", false},
                 {"diag.log", false},            {"ui-diag.txt", false},         {"startup.txt", false},
                 {"ui-diag.log.1a", false},      {"ui-diag.log.", false},        {"a_diagx.log", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(isDiagnosticFile(QString::fromLatin1(c.name)), c.diag) << c.name;
    }
}

class StorageStatsTest : public cleantest::CleanEnvTest {
protected:
    // An updater that other tests start on this machine must not count as ours.
    void SetUp() override
    {
        // The base class installs its own probe in SetUp, so this one has to be set afterwards to
        // replace it. It reports every program as not running, which leaves the state file to
        // decide whether the updater is idle.
        cleantest::CleanEnvTest::SetUp();
        dvclean::setProcessProbeForTest([](const QStringList &) { return false; });
    }
    void TearDown() override
    {
        dvclean::setProcessProbeForTest(nullptr);
        cleantest::CleanEnvTest::TearDown();
    }

    std::string d() { return env().root() + "/D"; }
    QString qd() { return QString::fromStdString(d()); }
};

TEST_F(StorageStatsTest, MeasuresCacheKindsAndClearsThem)
{
    makeFile(d() + "/news/a.json", 10);
    makeFile(d() + "/Update/logs/u.log", 20);
    makeFile(d() + "/Update/staging/pkg", 40);
    makeFile(d() + "/startup_3.log", 1);
    makeFile(d() + "/ui-diag.log.1", 2);
    makeFile(d() + "/notes.log", 100);
    makeFile(d() + "/x/ui-diag.log", 200);
    makeFile(d() + "/videocache/sub/v.mp4", 30);
    // Only the marker turns videocache into a cache folder, as its name is not enough to rely on.
    // The markers written below, in data/x and at the top of the data folder, must not have that
    // effect, or keep.db and layout.json would be lost.
    ASSERT_TRUE(writeCacheMarker(QString::fromStdString(d() + "/videocache")));
    makeFile(d() + "/data/x/.dvcache", 13);
    makeFile(d() + "/data/x/keep.db", 300);
    makeFile(d() + "/.dvcache", 13);
    makeFile(d() + "/layout.json", 400);

    const AppDataStats m = measureAppData(qd(), nullptr, 0);
    EXPECT_TRUE(m.complete);
    EXPECT_FALSE(m.timed_out);
    // The six cache files add up to 103 bytes. The copy of ui-diag.log in x is left out because
    // diagnostic names count at the top level only.
    EXPECT_EQ(m.cache_bytes, 10 + 20 + 40 + 1 + 2 + 30);
    EXPECT_EQ(m.cache_files, 6);
    // The total covers all files, 1142 bytes, including three markers of 13 bytes each.
    EXPECT_EQ(m.total_bytes, 10 + 20 + 40 + 1 + 2 + 100 + 200 + 30 + 13 + 13 + 300 + 13 + 400);

    const AppCacheClearResult c = clearAppCaches(qd(), nullptr, 0);
    EXPECT_FALSE(c.update_busy);
    EXPECT_EQ(c.removed_files, 6);
    EXPECT_EQ(c.removed_bytes, 103);
    EXPECT_EQ(c.skipped, 0);
    // The marker outlives the clearing, so the folder is still known as a cache next time.
    EXPECT_TRUE(exists(d() + "/videocache/.dvcache"));
    EXPECT_FALSE(exists(d() + "/videocache/sub"));
    EXPECT_TRUE(exists(d() + "/news"));
    EXPECT_FALSE(exists(d() + "/startup_3.log"));
    for (const char *kept : {"/notes.log", "/x/ui-diag.log", "/data/x/keep.db", "/layout.json"}) {
        EXPECT_TRUE(exists(d() + kept)) << kept;
    }
}

TEST_F(StorageStatsTest, UpdateFoldersWaitForAnIdleUpdater)
{
    makeFile(d() + "/Update/staging/pkg", 40);
    makeFile(d() + "/Update/backup/old", 50);
    const std::string state = d() + "/Update/state.json";
    // The phase is trimmed and compared without regard to case. Idle, done, rolledback, an empty
    // text, null and a missing member count as idle; another word, another type or an unreadable
    // document counts as busy, so doubt keeps the update files.
    const struct {
        const char *content;
        bool idle;
    } cases[] = {{R"({"phase": "applying"})", false}, {R"({"phase": "failed"})", false}, {"garbage", false},
                 {"[]", false},                       {R"({"phase": " Rolledback "})", true},
                 {R"({"phase": 1})", false},          {R"({"phase": null})", true},
                 {R"({"phase": ["idle"]})", false},   {R"({"phase": "rolledback"})", true},
                 {R"({"phase": "done"})", true},      {R"({})", true},
                 {R"({"phase": "Rolledback"})", true}, {R"({"phase": " done "})", true},
                 {R"({"phase": ""})", true},          {R"({"phase": "\tIDLE\n"})", true},
                 {R"({"phase": " Applying "})", false}, {R"({"phase": "FAILED"})", false},
                 {R"({"phase": "done!"})", false}};
    for (const auto &c : cases) {
        dvtest::writeFile(state, c.content);
        EXPECT_EQ(isUpdateIdle(qd()), c.idle) << c.content;
    }
    ::unlink(state.c_str());
    // Without a state file there is no update under way.
    EXPECT_TRUE(isUpdateIdle(qd()));
    {
        // A pipe in place of the state file: not known to be idle, and no wait.
        fifoguard::FifoGuard fifo(state);
        ASSERT_TRUE(fifo.created());
        EXPECT_FALSE(isUpdateIdle(qd()));
        EXPECT_TRUE(fifo.finish());
    }

    dvtest::writeFile(state, R"({"phase": "applying"})");
    const AppCacheClearResult busy = clearAppCaches(qd(), nullptr, 0);
    // A busy updater keeps both its staging and its backup folder, since an update in progress may
    // still need them.
    EXPECT_TRUE(busy.update_busy);
    EXPECT_TRUE(exists(d() + "/Update/staging/pkg"));
    EXPECT_TRUE(exists(d() + "/Update/backup/old"));

    dvtest::writeFile(state, R"({"phase": "RolledBack"})");
    const AppCacheClearResult idle = clearAppCaches(qd(), nullptr, 0);
    EXPECT_FALSE(idle.update_busy);
    EXPECT_FALSE(exists(d() + "/Update/staging/pkg"));
    EXPECT_FALSE(exists(d() + "/Update/backup/old"));
    // Once idle, the two folders are emptied, but the state file is not part of the cache.
    EXPECT_TRUE(exists(state));
}

TEST_F(StorageStatsTest, OddFoldersAndStops)
{
    // A missing folder or an empty path has nothing to measure and counts as complete, while a
    // plain file in the folder's place does not.
    EXPECT_TRUE(measureAppData(QString::fromStdString(env().root() + "/none"), nullptr, 0).complete);
    EXPECT_TRUE(measureAppData(QString(), nullptr, 0).complete);
    makeFile(env().root() + "/afile", 1);
    EXPECT_FALSE(measureAppData(QString::fromStdString(env().root() + "/afile"), nullptr, 0).complete);

    // A fixed cache path that is a file, and a link in a cache folder.
    makeFile(d() + "/weather", 3);
    makeFile(env().root() + "/outside/victim", 1);
    makeFile(d() + "/diag/ro.log", 1);
    ::chmod((d() + "/diag/ro.log").c_str(), 0444);
    ASSERT_EQ(::symlink((env().root() + "/outside").c_str(), (d() + "/diag/link").c_str()), 0);
    const AppCacheClearResult c = clearAppCaches(qd(), nullptr, 0);
    // The two skipped entries are weather, a file where a folder is expected, and the link in
    // diag, which is not followed.
    EXPECT_EQ(c.skipped, 2);
    // The read-only log is removed all the same: on Linux deleting a file depends on the rights of
    // its folder, not on the file's mode.
    EXPECT_EQ(c.removed_files, 1);
    EXPECT_TRUE(exists(env().root() + "/outside/victim"));

    // Ten thousand files, 500 in each of 20 folders, give the walk more work than a budget of 1
    // allows.
    for (int i = 0; i < 10000; ++i) {
        makeFile(d() + "/news/n" + std::to_string(i % 20) + "/f" + std::to_string(i), 1);
    }
    const AppDataStats timed = measureAppData(qd(), nullptr, 1);
    EXPECT_FALSE(timed.complete);
    EXPECT_TRUE(timed.timed_out);
    storage_stats::CancelToken token;
    // The token is set before the call, so the walk stops at once. A cancelled run is incomplete
    // but must not be reported as timed out.
    token.cancel = true;
    const AppDataStats cancelled = measureAppData(qd(), &token, 0);
    EXPECT_FALSE(cancelled.complete);
    EXPECT_FALSE(cancelled.timed_out);
    EXPECT_EQ(clearAppCaches(qd(), &token, 0).removed_files, 0);
}

TEST_F(StorageStatsTest, CacheMarker)
{
    const std::string folder = env().root() + "/new/videocache";
    // Blanks around the path are trimmed, and the missing parent folders are created.
    ASSERT_TRUE(writeCacheMarker(QString::fromStdString("  " + folder + "  ")));
    EXPECT_EQ(dvtest::readFile(folder + "/.dvcache"), "dovrel cache\n");
    dvtest::writeFile(folder + "/.dvcache", "first");
    // An existing marker counts as success and keeps its content.
    EXPECT_TRUE(writeCacheMarker(QString::fromStdString(folder)));
    EXPECT_EQ(dvtest::readFile(folder + "/.dvcache"), "first");
    EXPECT_FALSE(writeCacheMarker(QStringLiteral("   ")));
    makeFile(env().root() + "/blocker", 1);
    // The parent is a plain file, so the folder cannot be created and the call must report
    // failure.
    EXPECT_FALSE(writeCacheMarker(QString::fromStdString(env().root() + "/blocker/sub")));
}

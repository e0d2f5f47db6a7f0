#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/DiagWriter.h"

#include "FileLines.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<qint64> g_fakeNow{0};
qint64 fakeNow()
{
    return g_fakeNow.load();
}

// A local-time stamp "HH:mm:ss.zzz" and one blank precede every text.
constexpr std::size_t kStampLength = 13;

std::vector<std::string> texts(const std::string &path)
{
    std::vector<std::string> out;
    for (const std::string &line : fileLines(path)) {
        out.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
    }
    return out;
}

class DiagLogTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        root = env().root() + "/Dovrel";
        diag = root + "/diag";
    }
    void TearDown() override
    {
        shutdownDiagnostics();
        setDiagClock(nullptr);
        TempEnvTest::TearDown();
    }
    void init() { initDiagnostics(QString::fromStdString(root)); }
    std::string file(const char *name) const { return diag + "/" + name; }

    std::string root;
    std::string diag;
};

TEST_F(DiagLogTest, FileNamesFollowTheCategoryTable)
{
    const std::vector<std::pair<int, std::string>> table = {
        {0, "interaction.log"}, {1, "dialog.log"}, {2, "ui.log"}, {3, "config.log"},
        {4, "refresh.log"}, {5, "topology.log"}, {6, "menu.log"}, {7, "desktop-items.log"},
        {8, "dpi.log"}, {9, "app.log"}, {10, "misc.log"}, {-1, "misc.log"}};
    for (const auto &row : table) {
        EXPECT_EQ(diagLogFileName(row.first), row.second) << row.first;
    }
}

TEST_F(DiagLogTest, SwitchedOffByZeroOrOffInAnyCase)
{
    for (const char *value : {"0", "off", "OFF", "oFf"}) {
        env().setVar("DOVREL_DIAG", value);
        init();
        diagLog(DiagCategory::Config, QStringLiteral("[config] hidden"));
        flushDiagLog();
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(diag))) << value;
        EXPECT_EQ(diagDir().toStdString(), diag) << "computed even while off";
        shutdownDiagnostics();
    }
    for (const char *value : std::vector<const char *>{"1", "yes", "", nullptr}) {
        if (value) {
            env().setVar("DOVREL_DIAG", value);
        } else {
            env().unsetVar("DOVREL_DIAG");
        }
        init();
        diagLog(DiagCategory::Config, QStringLiteral("[config] shown"));
        flushDiagLog();
        shutdownDiagnostics();
        ASSERT_FALSE(texts(file("config.log")).empty()) << (value ? value : "unset");
        EXPECT_EQ(texts(file("config.log")).back(), "[config] shown");
    }
}

TEST_F(DiagLogTest, StartLineReportsFolderAndVerboseFlag)
{
    const std::vector<std::pair<const char *, int>> table = {{"TRUE", 1}, {"1", 1}, {"2", 0}, {"yes", 0}};
    for (const auto &row : table) {
        env().setVar("DOVREL_DIAG_VERBOSE", row.first);
        init();
        flushDiagLog();
        shutdownDiagnostics();
        const std::vector<std::string> ui = texts(file("ui.log"));
        ASSERT_EQ(ui.size(), 1u) << row.first;
        EXPECT_EQ(ui[0], "[ui] diag started dir=" + diag + " verbose=" + std::to_string(row.second));
    }
}

TEST_F(DiagLogTest, RateLimitKeeps200PerSecondAndReportsTheRest)
{
    init();
    setDiagClock(fakeNow);
    const qint64 second = 1700000000000LL;
    g_fakeNow = second + 250;
    for (int i = 0; i < 250; ++i) {
        diagLog(DiagCategory::Refresh, QStringLiteral("line %1").arg(i));
    }
    for (int i = 0; i < 3; ++i) {
        diagLog(DiagCategory::Topology, QStringLiteral("other %1").arg(i));
    }
    g_fakeNow = second + 1400;
    diagLog(DiagCategory::Refresh, QStringLiteral("later"));
    flushDiagLog();

    const std::vector<std::string> all = fileLines(file("refresh.log"));
    ASSERT_EQ(all.size(), 202u);
    EXPECT_EQ(all[0].substr(kStampLength), "line 0");
    EXPECT_EQ(all[199].substr(kStampLength), "line 199");
    EXPECT_EQ(all[200].substr(kStampLength), "[rate] suppressed=50");
    EXPECT_EQ(all[201].substr(kStampLength), "later");
    EXPECT_EQ(all[200].substr(0, kStampLength), all[201].substr(0, kStampLength)) << "stamped with the later time";
    EXPECT_NE(all[0].substr(0, kStampLength), all[200].substr(0, kStampLength));
    EXPECT_EQ(texts(file("topology.log")).size(), 3u);
}

TEST_F(DiagLogTest, RotatesOnlyPastTwoMebibytes)
{
    const qint64 limit = 2097152;
    init();
    // The writer appends to a file that is already there: fill it to 20 bytes
    // below the limit, then add one line of exactly 20 bytes.
    ASSERT_TRUE(dvtest::writeFile(file("misc.log"), std::string(limit - 20, 'x')));
    diagLog(42, QStringLiteral("abcdef")); // 13 + 6 + 1 bytes
    flushDiagLog();
    EXPECT_EQ(QFileInfo(QString::fromStdString(file("misc.log"))).size(), limit);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file("misc.log.old"))));

    diagLog(-7, QStringLiteral("z")); // one more line: past the limit
    flushDiagLog();
    EXPECT_EQ(QFileInfo(QString::fromStdString(file("misc.log.old"))).size(), limit + 15);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file("misc.log"))));

    diagLog(42, QStringLiteral("fresh"));
    flushDiagLog();
    EXPECT_EQ(texts(file("misc.log")), std::vector<std::string>{"fresh"});
}

TEST_F(DiagLogTest, RestartKeepsPreviousRunAsOldAndVanishedFilesStartAnew)
{
    init();
    diagLog(DiagCategory::Dpi, QStringLiteral("first run"));
    shutdownDiagnostics();

    init();
    diagLog(DiagCategory::Dpi, QStringLiteral("second run"));
    flushDiagLog();
    EXPECT_EQ(texts(file("dpi.log.old")), std::vector<std::string>{"first run"});
    EXPECT_EQ(texts(file("dpi.log")), std::vector<std::string>{"second run"});

    diagLog(DiagCategory::Dpi, QStringLiteral("still open"));
    flushDiagLog();
    dvtest::removeTree(diag); // a cache clean-up takes the whole folder
    diagLog(DiagCategory::Dpi, QStringLiteral("after clean"));
    flushDiagLog();
    EXPECT_EQ(texts(file("dpi.log")), std::vector<std::string>{"after clean"});
}

TEST_F(DiagLogTest, QtWarningsGoToAppLogWithRepeatCount)
{
    // The repeat table lives as long as the process: a text of its own per run.
    static int run = 0;
    const std::string text = "dv repeat probe " + std::to_string(++run);
    init();
    setDiagClock(fakeNow);
    const qint64 start = 1700000100000LL;
    g_fakeNow = start;
    for (int i = 0; i < 50; ++i) {
        qWarning("%s", text.c_str());
    }
    g_fakeNow = start + 9999;
    qWarning("%s", text.c_str());
    g_fakeNow = start + 10000;
    qWarning("%s", text.c_str());
    qCritical("dv critical probe %d", run);
    qDebug("dv debug probe");
    qInfo("dv info probe");
    flushDiagLog();
    EXPECT_EQ(texts(file("app.log")),
              (std::vector<std::string>{"[WARN] " + text, "[WARN] " + text + " (前一条重复 50 次)",
                                        "[CRIT] dv critical probe " + std::to_string(run)}));
}

TEST_F(DiagLogTest, NothingIsLoggedAfterShutdown)
{
    init();
    shutdownDiagnostics();
    diagLog(DiagCategory::Ui, QStringLiteral("[ui] too late"));
    flushDiagLog();
    for (const std::string &text : texts(file("ui.log"))) {
        EXPECT_EQ(text.find("too late"), std::string::npos);
    }
}

// A writer stuck in a write must not take the process down at shutdown, and
// a later start must work beside it.
// The first batch written holds its writer until the test lets it go.
std::atomic<int> g_heldBatches{0};
std::atomic<bool> g_releaseHeld{false};

void holdFirstBatch()
{
    if (g_heldBatches.fetch_add(1) == 0) {
        while (!g_releaseHeld.load()) {
            ::usleep(5 * 1000);
        }
    }
}

TEST_F(DiagLogTest, ShutdownLeavesAStuckWriterBehindSafely)
{
    g_heldBatches = 0;
    g_releaseHeld = false;
    diagdetail::setDiagBatchHookForTest(&holdFirstBatch);
    init();
    diagLog(99, QStringLiteral("blocked line")); // its writer stops as on a disk that does not answer
    // Once the writer has taken the line it writes it whatever happens next.
    const auto queueTaken = [] {
        diagdetail::DiagState &s = diagdetail::diagState();
        QMutexLocker lock(&s.mutex);
        return s.queue.empty();
    };
    for (int i = 0; i < 3000 && !queueTaken(); ++i) {
        ::usleep(10 * 1000);
    }
    ASSERT_TRUE(queueTaken());
    shutdownDiagnostics(200);

    init();
    diagLog(DiagCategory::Menu, QStringLiteral("[menu] new run"));
    flushDiagLog();
    EXPECT_EQ(texts(file("menu.log")), std::vector<std::string>{"[menu] new run"});
    g_releaseHeld = true; // the old writer goes on
    for (int i = 0; i < 300 && texts(file("misc.log")).empty(); ++i) {
        ::usleep(10 * 1000);
    }
    EXPECT_EQ(texts(file("misc.log")), std::vector<std::string>{"blocked line"});
    diagdetail::setDiagBatchHookForTest(nullptr);
}

// A named pipe, a folder or a link under a log's name would hold or misdirect
// the writer: it is moved aside and the lines go to a fresh log.
TEST_F(DiagLogTest, StrangeEntryUnderALogNameIsMovedAsideAndLoggingGoesOn)
{
    init();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(diag)));
    ASSERT_EQ(::mkfifo(file("misc.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(file("menu.log").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/dev/null", file("app.log").c_str()), 0);
    diagLog(99, QStringLiteral("to misc"));
    diagLog(DiagCategory::Menu, QStringLiteral("[menu] to menu"));
    diagLog(DiagCategory::App, QStringLiteral("to app"));
    flushDiagLog(); // returns: nothing waits for a reader of the pipe
    EXPECT_EQ(texts(file("misc.log")), std::vector<std::string>{"to misc"});
    EXPECT_EQ(texts(file("menu.log")), std::vector<std::string>{"[menu] to menu"});
    const std::vector<std::string> app = texts(file("app.log"));
    EXPECT_NE(std::find(app.begin(), app.end(), "to app"), app.end());
    struct stat st {};
    ASSERT_EQ(::lstat(file("misc.log.corrupt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(file("menu.log.corrupt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(::lstat(file("app.log.corrupt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Warnings that come while the process exits, after the globals made during
// the run are gone (a thread still ending, a global's destructor), pass
// through the log's message handler without harm.
void warnDuringExit()
{
    for (int i = 0; i < 500; ++i) {
        qWarning("dv late warning %d", i % 250);
    }
}

using DiagLogDeathTest = DiagLogTest;

TEST_F(DiagLogDeathTest, WarningsDuringTheExitAreSafe)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered first, so it runs after everything made below is destroyed.
            std::atexit(&warnDuringExit);
            init();
            qWarning("dv first warning");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

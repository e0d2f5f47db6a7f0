/*
 * Checks that a StartupTrace writes a start's phases to startup.log and that its watchdog reports
 * a start that is not ready in time. The fixture's cases run on a fake clock whose sleeps cost no
 * real time, so a stall of half a minute is over at once. The watchdog moves that clock by
 * sleeping, the clock passes the new time to a hook, and the hook marks the trace ready at the
 * moment the test chose. Hooks are therefore set before start(), and a case that wants no watchdog
 * calls markReady() before start().
 */
#include "dovrel/core/diag/StartupTrace.h"

#include "dovrel/core/diag/MainThreadSampler.h"
#include "FileLines.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace {

// Time moves only when the watchdog sleeps; a hook sees every new time.
class FakeClock : public TraceClock {
public:
    std::uint64_t nowMs() override { return now.load(); }
    // Runs on the watchdog's thread. While `running` is false the sleep does not return and time
    // stands still, so a test can finish its set-up first. After that it adds `ms` without waiting
    // and calls the hook on the same thread, before the watchdog gets to act on the new time.
    void sleepMs(int ms) override
    {
        while (!running.load()) {
            std::this_thread::yield();
        }
        now += static_cast<std::uint64_t>(ms);
        if (onTime) {
            onTime(now.load());
        }
    }

    // Atomic because the test thread reads and moves it while a watchdog may be sleeping on it. It
    // starts far from zero, so a trace that printed the clock's value instead of the time elapsed
    // would fail the checks.
    std::atomic<std::uint64_t> now{1000000};
    std::atomic<bool> running{true};
    // No lock guards it: set it before the trace starts, because the watchdog's thread reads it in
    // sleepMs().
    std::function<void(std::uint64_t)> onTime;
};

// Keeps the order of the file. A line that holds the word twice is added once, so size() is a
// number of lines.
std::vector<std::string> matching(const std::vector<std::string> &all, const std::string &word)
{
    std::vector<std::string> out;
    for (const std::string &line : all) {
        if (line.find(word) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

class StartupTraceTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // Only the path is formed here. The folder is not made, so a trace has to create it when
        // it starts.
        root = env().root() + "/Dovrel";
        clock = std::make_shared<FakeClock>();
    }
    // Starts the trace and lets the watchdog run until the start is ready
    // after `readyMs` of fake time.
    void runUntilReadyAfter(StartupTrace &trace, std::uint64_t readyMs)
    {
        // Taken at this call and not when the trace was made, so time that a test let pass earlier
        // is not part of `readyMs`.
        const std::uint64_t base = clock->now.load();
        clock->onTime = [&trace, base, readyMs](std::uint64_t now) {
            // Not an equality, because a sleep may step past the exact moment.
            if (now - base >= readyMs) {
                trace.markReady();
            }
        };
        trace.start(root);
        // The hook holds a reference to `trace`, so the watchdog has to be finished before the
        // caller lets the trace go.
        trace.waitForWatchdog();
    }
    std::string root;
    std::shared_ptr<FakeClock> clock;
};

TEST_F(StartupTraceTest, HeaderAndPhaseLines)
{
    StartupTrace trace(clock);
    trace.markReady(); // no watchdog in this test
    trace.start(root);
    clock->now += 1234;
    trace.phase("alpha");
    // An empty detail must give the same form as none, without brackets, and the null name below
    // is written as "?".
    trace.phase("beta", "");
    trace.phase("gamma", "x=1");
    trace.phase(nullptr);
    const std::vector<std::string> all = crlfFileLines(root + "/startup.log");
    // Six header lines and the four phases.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0], "=== Dovrel startup trace ===");
    // The day may begin with a space, since __DATE__ pads days below ten that way.
    EXPECT_TRUE(std::regex_match(all[1], std::regex(R"(build [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d  pid=\d+  tid=\d+  path=/.+)")))
        << all[1];
    EXPECT_EQ(all[2].rfind("cmdline=", 0), 0u);
    EXPECT_EQ(all[3].rfind("cwd=/", 0), 0u);
    EXPECT_TRUE(std::regex_match(all[4], std::regex(R"(parent=pid=\d+ image=.+)"))) << all[4];
    EXPECT_TRUE(std::regex_match(all[5], std::regex(R"(process=il=0x[23]000 elevated=[01])"))) << all[5];
    const std::string tid = std::to_string(currentThreadId());
    // The id is right-aligned in six places: 4321 gets two spaces in front, a seven-digit id gets
    // none. Without std::min the unsigned subtraction would wrap for the longer id and ask for an
    // enormous string.
    const std::string prefix = "[    1234 ms] [tid " + std::string(6 - std::min<std::size_t>(6, tid.size()), ' ') + tid + "] ";
    EXPECT_EQ(all[6], prefix + "alpha");
    EXPECT_EQ(all[7], prefix + "beta");
    EXPECT_EQ(all[8], prefix + "gamma (x=1)");
    EXPECT_EQ(all[9], prefix + "?");
    EXPECT_EQ(trace.lastPhase(), "?");
}

TEST_F(StartupTraceTest, PreviousStartIsKept)
{
    {
        // The inner scope ends this trace before the second one starts. A trace still held by a
        // live object is not renamed, as the next test shows.
        StartupTrace first(clock);
        first.markReady();
        first.start(root);
        first.phase("first.run");
    }
    StartupTrace second(clock);
    second.markReady();
    second.start(root);
    EXPECT_EQ(matching(fileLines(root + "/startup-prev.log"), "first.run").size(), 1u);
    EXPECT_TRUE(matching(crlfFileLines(root + "/startup.log"), "first.run").empty());
}

TEST_F(StartupTraceTest, TraceHeldByARunningInstanceIsLeftAlone)
{
    {
        StartupTrace earlier(clock);
        earlier.markReady();
        earlier.start(root);
        earlier.phase("earlier.run");
    }
    StartupTrace running(clock);
    running.markReady();
    running.start(root);
    running.phase("running.one");
    // Starting `running` has just moved the earlier trace here. The content is kept so that a
    // second rename, by the third start, would show as a difference.
    const std::string previous = dvtest::readFile(root + "/startup-prev.log");

    StartupTrace later(clock);
    later.markReady();
    later.start(root);
    later.phase("later.run");
    // Written after `later` tried to start, so it proves that the running trace still owns the
    // file under its usual name.
    running.phase("running.two");

    const std::vector<std::string> lines = crlfFileLines(root + "/startup.log");
    EXPECT_EQ(matching(lines, "running.one").size(), 1u);
    EXPECT_EQ(matching(lines, "running.two").size(), 1u);
    EXPECT_TRUE(matching(lines, "later.run").empty());
    EXPECT_TRUE(matching(lines, "<LF only>").empty());
    EXPECT_EQ(dvtest::readFile(root + "/startup-prev.log"), previous);
    EXPECT_EQ(matching(fileLines(root + "/startup-prev.log"), "earlier.run").size(), 1u);
}

TEST_F(StartupTraceTest, ReadyWithinTenSecondsLeavesNoWatchdogLine)
{
    StartupTrace trace(clock);
    // 8000 ms ends the start before the first report, which is due at 10000 ms.
    runUntilReadyAfter(trace, 8000);
    EXPECT_TRUE(matching(crlfFileLines(root + "/startup.log"), "WATCHDOG").empty());
    EXPECT_FALSE(trace.markReady()) << "only the first call changes the flag";
}

TEST_F(StartupTraceTest, WaitBeforeTheTraceOpensIsNoHang)
{
    StartupTrace trace(clock);
    trace.phase("main.enter");
    // Ready comes 28000 ms after main.enter but 8000 ms after start(). A watchdog that counted
    // from the first phase would be past its ten seconds on its first look.
    clock->now += 20000; // the predecessor took its time to end
    runUntilReadyAfter(trace, 8000);
    const std::vector<std::string> all = crlfFileLines(root + "/startup.log");
    EXPECT_TRUE(matching(all, "WATCHDOG").empty());
    EXPECT_EQ(matching(all, "main.enter").size(), 1u);
    struct stat info {};
    EXPECT_NE(::stat(trace.hangReportPath().c_str(), &info), 0);
}

TEST_F(StartupTraceTest, StuckStartReportsEveryFiveSecondsAndOneHangReport)
{
    StartupTrace trace(clock);
    const std::uint64_t base = clock->now.load();
    clock->running = false; // hold the watchdog until the phase is written
    clock->onTime = [&](std::uint64_t now) {
        // 32000 ms lets the reports at 10, 15, 20, 25 and 30 s through and comes before the one
        // due at 35 s.
        if (now - base >= 32000) {
            trace.markReady();
        }
    };
    trace.start(root);
    trace.phase("stuck.here", "step 3");
    clock->running = true;
    trace.waitForWatchdog(); // this thread waits here, as a hung GUI thread would

    const std::vector<std::string> all = crlfFileLines(root + "/startup.log");
    const std::vector<std::string> reports = matching(all, "WATCHDOG: still starting");
    ASSERT_EQ(reports.size(), 5u);
    // The address is accepted as a module name with an offset or as a bare hex number. The first
    // group takes the elapsed time for the check in the loop.
    const std::regex format(
        R"(\[ *(\d+) ms\] WATCHDOG: still starting, last phase = stuck\.here \(step 3\) \| rip=(\S+\+0x[0-9a-f]+|0x[0-9a-f]+) rsp=\S+)");
    for (std::size_t i = 0; i < reports.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(reports[i], match, format)) << reports[i];
        // i = 0 gives 10000 and i = 4 gives 30000. The stamps can be compared exactly because no
        // real delay enters them.
        EXPECT_EQ(match[1].str(), std::to_string(10000 + 5000 * i));
    }
    const std::vector<std::string> dump = matching(all, "WATCHDOG: minidump written");
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0], "WATCHDOG: minidump written ok=1 path=" + root + "/startup_hang.dmp");
    // The hang report is written in the pass that reaches 30 s, just before its report.
    const auto at = [&](const std::string &line) { return std::find(all.begin(), all.end(), line) - all.begin(); };
    // The reports differ in their time, so looking up the whole line finds each at its own place:
    // reports[3] is the one at 25 s, reports[4] the one at 30 s.
    EXPECT_GT(at(dump[0]), at(reports[3]));
    EXPECT_LT(at(dump[0]), at(reports[4]));

    const std::string report = dvtest::readFile(root + "/startup_hang.dmp");
    EXPECT_NE(report.find("last_phase=stuck.here (step 3)\n"), std::string::npos) << report;
    // start() was called on this thread, so its id is the one expected as the main thread's.
    EXPECT_NE(report.find("main_thread tid=" + std::to_string(currentThreadId()) + " rip="), std::string::npos)
        << report;
    EXPECT_NE(report.find("backtrace:\n  #0 "), std::string::npos) << report;
    EXPECT_NE(report.find("threads:\n"), std::string::npos);
    EXPECT_NE(report.find("modules:\n"), std::string::npos);
}

// A thread stopped while it holds the trace's lock (inside phase()) must not
// silence the watchdog: the stalled start is reported all the same.
TEST_F(StartupTraceTest, StallIsReportedWhileAnotherThreadHoldsTheTraceLock)
{
    StartupTrace trace(clock);
    const std::uint64_t base = clock->now.load();
    clock->running = false;
    clock->onTime = [&](std::uint64_t now) {
        // 12000 ms leaves room for the report at 10 s and ends before the one at 15 s.
        if (now - base >= 12000) {
            trace.markReady();
        }
    };
    trace.start(root);
    trace.phase("stuck.here");
    std::atomic<bool> reportedWhileHeld{false};
    std::thread holder([&] {
        // The lock is taken before the clock may run. The other way round, the watchdog could
        // report before the lock was held and the test would prove nothing.
        const std::unique_lock<std::mutex> held = trace.holdLockForTest();
        clock->running = true;
        // Real time: a watchdog that waits for the lock never writes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && !reportedWhileHeld.load()) {
            reportedWhileHeld = !matching(crlfFileLines(root + "/startup.log"), "WATCHDOG: still starting").empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The holder gives the lock back once it sees the report, or after ten seconds. Joining it
    // first means that even a watchdog blocked on the lock can go on, so the wait below ends and
    // the test fails instead of hanging.
    holder.join();
    trace.waitForWatchdog();
    EXPECT_TRUE(reportedWhileHeld.load());
    const std::vector<std::string> reports = matching(crlfFileLines(root + "/startup.log"), "WATCHDOG: still starting");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("last phase = stuck.here | rip="), std::string::npos) << reports[0];
}

TEST_F(StartupTraceTest, ReadyBeforeThirtySecondsLeavesNoHangReport)
{
    StartupTrace trace(clock);
    // Past the report at 25 s, but before the pass at 30 s that would write the hang report.
    runUntilReadyAfter(trace, 27000);
    const std::vector<std::string> all = crlfFileLines(root + "/startup.log");
    EXPECT_EQ(matching(all, "WATCHDOG: still starting").size(), 4u); // 10, 15, 20 and 25 s
    EXPECT_TRUE(matching(all, "minidump").empty());
    struct stat st {};
    EXPECT_NE(::stat((root + "/startup_hang.dmp").c_str(), &st), 0);
}

TEST_F(StartupTraceTest, MainThreadThatIsGoneGivesTheFailureText)
{
    StartupTrace trace(clock);
    const std::uint64_t base = clock->now.load();
    clock->running = false;
    clock->onTime = [&](std::uint64_t now) {
        // Ready is set inside the sleep that reaches 10000 ms. The report due at that time is
        // still expected, and none after it.
        if (now - base >= 10000) {
            trace.markReady();
        }
    };
    // The watchdog samples the thread that called start(). This one is joined while the clock is
    // still held, so it is gone before the first report.
    std::thread([&] { trace.start(root); }).join();
    clock->running = true;
    trace.waitForWatchdog();
    const std::vector<std::string> reports = matching(crlfFileLines(root + "/startup.log"), "WATCHDOG");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "[   10000 ms] WATCHDOG: still starting, last phase = (none) | SuspendThread failed");
}

TEST_F(StartupTraceTest, FirstStartMakesNoPreviousTrace)
{
    StartupTrace trace(clock);
    trace.markReady();
    trace.start(root);
    struct stat info {};
    EXPECT_NE(::stat((root + "/startup-prev.log").c_str(), &info), 0) << "only an existing trace is renamed";
}

// A start that waits for its predecessor first: the phases until the trace
// opens are written then, with their times, after the header.
TEST_F(StartupTraceTest, PhasesBeforeStartAreWrittenOnceTheTraceOpens)
{
    StartupTrace trace(clock);
    trace.markReady();
    trace.phase("main.enter");
    clock->now += 700;
    trace.phase("wait-for-pid.done");
    clock->now += 50;
    trace.start(root);
    trace.phase("after");
    const std::vector<std::string> all = crlfFileLines(root + "/startup.log");
    // Six header lines, two phases from before start() and one from after it. Times run on across
    // the opening of the file: 0, then 700, then 700 + 50 = 750.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_NE(all[6].find("[       0 ms]"), std::string::npos) << all[6];
    EXPECT_NE(all[6].find("] main.enter"), std::string::npos) << all[6];
    EXPECT_NE(all[7].find("[     700 ms]"), std::string::npos) << all[7];
    EXPECT_NE(all[7].find("] wait-for-pid.done"), std::string::npos) << all[7];
    EXPECT_NE(all[8].find("[     750 ms]"), std::string::npos) << all[8];
}

// Something other than a file under the trace's name never holds the start:
// it is moved aside under a numbered name and a fresh trace says where.
TEST_F(StartupTraceTest, StrangeEntryUnderTheTraceNameIsMovedAside)
{
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    // Opening a FIFO can block until something opens its other end, so a trace that opened this
    // name unchecked could hang the start.
    ASSERT_EQ(::mkfifo((root + "/startup.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root + "/startup.log.corrupt").c_str(), 0600), 0); // an earlier one stays
    StartupTrace trace(clock);
    trace.markReady();
    trace.start(root);
    trace.phase("goes.on");
    struct stat info {};
    // The plain .corrupt name is taken, so the entry gets number 1. That it is still a FIFO shows
    // it was renamed and not replaced.
    ASSERT_EQ(::stat((root + "/startup.log.1.corrupt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    const std::vector<std::string> all = crlfFileLines(root + "/startup.log");
    EXPECT_EQ(matching(all, "startup.log was not a regular file; moved aside to " + root + "/startup.log.1.corrupt").size(),
              1u);
    EXPECT_EQ(matching(all, "goes.on").size(), 1u);
}

TEST_F(StartupTraceTest, FreshAccountGetsItsDataFolderAndTrace)
{
    // No application-data folder yet: its parents are made with it.
    const std::string fresh = env().root() + "/fresh/.local/share/Dovrel";
    StartupTrace trace(clock);
    trace.markReady();
    trace.start(fresh);
    trace.phase("first.start");
    EXPECT_EQ(matching(crlfFileLines(fresh + "/startup.log"), "first.start").size(), 1u);
}

TEST_F(StartupTraceTest, UnwritableDataFolderMeansNoTrace)
{
    // A regular file in the place of a parent folder makes creating the folder fail even for root,
    // whom a missing write permission would not stop.
    dvtest::writeFile(env().root() + "/plain", "file");
    StartupTrace trace(clock);
    trace.start(env().root() + "/plain/Dovrel");
    trace.phase("still.remembered");
    // Nothing here marks the trace ready, so with a watchdog running this wait would not return.
    trace.waitForWatchdog(); // none was started
    EXPECT_EQ(trace.lastPhase(), "still.remembered");
    struct stat info {};
    EXPECT_NE(::stat((env().root() + "/plain/Dovrel/startup.log").c_str(), &info), 0);
}

TEST(StartupTraceAddressTest, AddressesAreNamedByTheirModule)
{
    // The ranges overlap on purpose. An end is exclusive and the first match in the list wins:
    // 0x1900 lies in both and goes to a.so, while 0x2000 is just past a.so and becomes 0x2000 -
    // 0x1800 = 0x800 in b.so. 0x3000 is past both and stays a bare number.
    const std::vector<TraceModule> modules = {{0x1000, 0x2000, "a.so"}, {0x1800, 0x3000, "b.so"}};
    const std::vector<std::pair<std::uint64_t, std::string>> table = {
        {0x1000, "a.so+0x0"}, {0x1fff, "a.so+0xfff"}, {0x1900, "a.so+0x900"},
        {0x2000, "b.so+0x800"}, {0x3000, "0x3000"}, {0xfff, "0xfff"}};
    for (const auto &row : table) {
        EXPECT_EQ(StartupTrace::formatAddress(row.first, modules), row.second);
    }
}

TEST(StartupTraceGlobalTest, PhaseBeforeStartIsOnlyRemembered)
{
    // Goes to the process-wide trace, not to one made by a test. The empty path holds as long as
    // nothing in this test program starts that trace.
    tracePhase("before.start", "d");
    EXPECT_EQ(startupTrace().lastPhase(), "before.start (d)");
    EXPECT_TRUE(startupTrace().logPath().empty());
}

} // namespace

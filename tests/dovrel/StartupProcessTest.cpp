// The desktop program run as a real process in a private environment.
#include "RunningProgram.h"
#include "dovrel/core/startup/SingleInstance.h"
#include "platform/process/NamedObjectName.h"

#include "platform/process/NamedEvent.h"
#include "platform/process/ProcessMark.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using dvtest::RunningProgram;
using dvtest::tracePhases;

const char *const kHealthyEvent = "Local\\Dovrel.UpdateHealthy";

class StartupProcessTest : public dvtest::TempEnvTest {
protected:
    void TearDown() override
    {
        // The program leaves its event behind, as it would for the updater.
        platform::NamedEvent::remove(kHealthyEvent);
        dvtest::TempEnvTest::TearDown();
    }

    std::string dataRoot() { return env().dataHome() + "/Dovrel"; }
    std::string trace() { return dvtest::readFile(dataRoot() + "/startup.log"); }
    std::string appLog() { return dvtest::readFile(dataRoot() + "/diag/app.log"); }
    std::string outPath(const std::string &name) { return env().path(name); }

    bool startFirst(RunningProgram &program, const std::vector<std::string> &args = {})
    {
        if (!program.start(args, outPath("first.out"))) {
            return false;
        }
        return dvtest::waitSleeping([&] { return hasPhase(dvtest::liveTrace(program.pid()), "ready"); }, 60000);
    }

    // The updater's flag for the run `pid`.
    static std::string closingFlagFor(pid_t pid)
    {
        platform::ProcessMark mark;
        EXPECT_TRUE(platform::markOfProcess(pid, mark));
        return "closing " + platform::formatProcessMark(mark);
    }

    static bool hasPhase(const std::string &traceText, const std::string &phase)
    {
        const auto phases = tracePhases(traceText);
        return std::find(phases.begin(), phases.end(), phase) != phases.end();
    }

    dvtest::ChildResult runSecond(const std::vector<std::string> &args, const std::map<std::string, std::string> &extra = {})
    {
        dvtest::ChildOptions options;
        options.env = extra;
        options.env["QT_QPA_PLATFORM"] = "offscreen";
        options.timeoutMs = 60000;
        return dvtest::runChild(dvtest::builtProgram("dovrel64"), args, options);
    }
};

TEST_F(StartupProcessTest, TraceHoldsStartupPhasesInOrderAndUpdateFlagQuits)
{
    RunningProgram program;
    ASSERT_TRUE(startFirst(program, {"--wait-for-pid=0"}));
    const std::string flag = dataRoot() + "/update_closing.flag";
    ASSERT_TRUE(dvtest::writeFileWhole(flag, closingFlagFor(program.pid())));
    // The poll runs every 500 ms; the generous limit allows for a loaded machine.
    EXPECT_EQ(program.waitExit(60000), 0);
    struct stat st;
    EXPECT_NE(::stat(flag.c_str(), &st), 0) << "the flag is deleted";

    const std::vector<std::string> expected = {
        "main.enter", "lar.init", "kinitbk", "qt.app.created", "user-paths.ready", "dpi.install", "aumid",
        "language.init", "modules.load", "background.create.begin", "background.create.done", "config.init",
        "background.show", "background.shown", "qt.exec", "eventloop.started", "ready",
        "update.closing: quit for update", "about-to-quit: flush"};
    const auto phases = tracePhases(trace());
    std::size_t at = 0;
    for (const std::string &phase : phases) {
        if (at < expected.size() && phase == expected[at]) {
            ++at;
        }
    }
    EXPECT_EQ(at, expected.size()) << "missing or out of order: " << (at < expected.size() ? expected[at] : "")
                                   << "\n" << trace();
    for (const std::string &phase : phases) {
        EXPECT_EQ(phase.find("wait-for-pid.done"), std::string::npos) << "pid 0 means no wait";
        EXPECT_EQ(phase.find("single-instance"), std::string::npos);
    }
}

// Makes a file immune to removal, even by root, for the scope (the attribute
// is taken off again at its end so the test's folder can go). False from
// made() where the file system or the process may not set it.
class UnremovableFile {
public:
    explicit UnremovableFile(const std::string &path) : path_(path) { made_ = setImmutable(true); }
    ~UnremovableFile()
    {
        if (made_) {
            setImmutable(false);
        }
    }
    UnremovableFile(const UnremovableFile &) = delete;
    UnremovableFile &operator=(const UnremovableFile &) = delete;
    bool made() const { return made_; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return ok;
    }

    std::string path_;
    bool made_ = false;
};

// What lies at the flag's name when the program starts.
struct LeftoverFlag {
    const char *what;
    const char *content;  // nullptr: a folder
    long secondsAhead;    // the file's time against the clock (negative: before)
    bool removable;
    const char *said;     // the warning's words
};

const LeftoverFlag kLeftoverFlags[] = {
    // A folder is never the updater's request.
    {"a folder", nullptr, 0, false, "is a folder, not the updater's file: ignored"},
    // An older updater's plain request, left from an earlier update and impossible to remove.
    {"a plain flag from before", "closing", -60, false,
     "names no run and cannot be removed (Operation not permitted); it is not for this run, so it is ignored"},
    // The same, dated two hours ahead (a clock set back since, or another
    // machine's clock): its time says nothing about the run it was meant for.
    {"a plain flag two hours ahead", "closing", 7200, false,
     "names no run and cannot be removed (Operation not permitted); it is not for this run, so it is ignored"},
    // The flag of a run that is over, dated ahead.
    {"a flag of a run that is over", "closing pid=1 start=99999999999", 7200, false,
     "names a run that is over and cannot be removed"},
    // One that can be removed is tidied away.
    {"a removable plain flag", "closing", 7200, true, "names no run, so it is not for this run: removed"},
};

// Nothing left at the flag's name ends a later start, whatever its time, and
// the log says why, once.
TEST_F(StartupProcessTest, ALeftoverUpdateFlagEndsNoLaterStart)
{
    for (const LeftoverFlag &row : kLeftoverFlags) {
        SCOPED_TRACE(row.what);
        const std::string flag = dataRoot() + "/update_closing.flag";
        std::unique_ptr<UnremovableFile> unremovable;
        ::mkdir(dataRoot().c_str(), 0700);
        if (!row.content) {
            ASSERT_EQ(::mkdir(flag.c_str(), 0700), 0);
        } else {
            ASSERT_TRUE(dvtest::writeFile(flag, row.content));
            const struct timespec when[2] = {{::time(nullptr) + row.secondsAhead, 0},
                                             {::time(nullptr) + row.secondsAhead, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, flag.c_str(), when, 0), 0);
            if (!row.removable) {
                unremovable = std::make_unique<UnremovableFile>(flag);
                if (!unremovable->made()) {
                    GTEST_SKIP() << "this file system or process cannot make a file unremovable";
                }
            }
        }
        RunningProgram program;
        // The first poll of the flag says what it found (it comes before the
        // start is marked ready: no need to wait for that).
        ASSERT_TRUE(program.start({}, outPath("first.out")));
        ASSERT_TRUE(dvtest::waitSleeping([&] { return appLog().find("update.closing: " + flag) != std::string::npos; }, 60000))
            << appLog() << dvtest::readFile(outPath("first.out"));
        // Several more polls: the program stays up.
        EXPECT_EQ(program.waitEndSignal(2500), -1) << "the start was ended";
        const std::string log = appLog();
        EXPECT_NE(log.find(row.said), std::string::npos) << log;
        EXPECT_EQ(log.find("update.closing: "), log.rfind("update.closing: ")) << "said once\n" << log;
        EXPECT_FALSE(hasPhase(trace(), "update.closing: quit for update")) << trace();
        struct stat st;
        EXPECT_EQ(::lstat(flag.c_str(), &st) != 0, row.removable);
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0);
        unremovable.reset();
        std::error_code ignored;
        std::filesystem::remove_all(flag, ignored);
        std::filesystem::remove_all(dataRoot() + "/diag", ignored);
    }
}

// A request the program cannot remove, dated ahead, still ends the run it
// names, once; the next start is not ended by it.
TEST_F(StartupProcessTest, AnUnremovableUpdateFlagEndsOnlyTheRunItNames)
{
    const std::string flag = dataRoot() + "/update_closing.flag";
    RunningProgram first;
    ASSERT_TRUE(startFirst(first));
    // Held still while the flag is written and made unremovable, so no poll takes it first.
    ASSERT_TRUE(first.signal(SIGSTOP));
    ASSERT_TRUE(dvtest::writeFile(flag, closingFlagFor(first.pid())));
    const struct timespec ahead[2] = {{::time(nullptr) + 7200, 0}, {::time(nullptr) + 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, flag.c_str(), ahead, 0), 0);
    UnremovableFile unremovable(flag);
    ASSERT_TRUE(first.signal(SIGCONT));
    if (!unremovable.made()) {
        GTEST_SKIP() << "this file system or process cannot make a file unremovable";
    }
    EXPECT_EQ(first.waitExit(60000), 0);
    EXPECT_TRUE(hasPhase(trace(), "update.closing: quit for update")) << trace();
    EXPECT_NE(appLog().find("names this run but cannot be removed"), std::string::npos) << appLog();

    RunningProgram next;
    ASSERT_TRUE(startFirst(next));
    ASSERT_TRUE(dvtest::waitSleeping([&] { return appLog().find("names a run that is over and cannot be removed") != std::string::npos; },
                        60000))
        << appLog();
    EXPECT_EQ(next.waitEndSignal(2500), -1) << "the next start was ended";
    ASSERT_TRUE(next.signal(SIGTERM));
    EXPECT_EQ(next.waitExit(60000), 0);
}

TEST_F(StartupProcessTest, FirstStartLeavesNoPreviousTrace)
{
    RunningProgram program;
    ASSERT_TRUE(startFirst(program));
    struct stat st;
    EXPECT_NE(::stat((dataRoot() + "/startup-prev.log").c_str(), &st), 0) << "only an existing trace is renamed";
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);

    RunningProgram next;
    ASSERT_TRUE(startFirst(next));
    EXPECT_TRUE(hasPhase(dvtest::readFile(dataRoot() + "/startup-prev.log"), "ready")) << "the first start's trace";
    ASSERT_TRUE(next.signal(SIGTERM));
    EXPECT_EQ(next.waitExit(60000), 0);
}

// A start made by a restart waits for its predecessor, then runs as the only
// instance with a trace and watchdog of its own.
TEST_F(StartupProcessTest, WaitingStartTracesIntoItsOwnFileOnceItsPredecessorIsGone)
{
    RunningProgram first;
    ASSERT_TRUE(startFirst(first));
    RunningProgram waiting;
    ASSERT_TRUE(waiting.start({"--wait-for-pid=" + std::to_string(first.pid())}, outPath("waiting.out")));
    ::usleep(1500 * 1000);
    EXPECT_EQ(dvtest::liveTrace(waiting.pid()), "") << "no trace while it waits";
    EXPECT_TRUE(hasPhase(trace(), "ready")) << "the running instance's trace is left alone";

    ASSERT_TRUE(first.signal(SIGTERM));
    EXPECT_EQ(first.waitExit(60000), 0);
    ASSERT_TRUE(dvtest::waitSleeping([&] { return hasPhase(dvtest::liveTrace(waiting.pid()), "ready"); }, 60000))
        << dvtest::readFile(outPath("waiting.out"));
    const std::string own = dvtest::liveTrace(waiting.pid());
    EXPECT_NE(own.find("pid=" + std::to_string(waiting.pid()) + " "), std::string::npos) << own;
    for (const char *phase : {"main.enter", "qt.app.created", "wait-for-pid.done", "eventloop.started"}) {
        EXPECT_TRUE(hasPhase(own, phase)) << phase << "\n" << own;
    }
    EXPECT_NE(dvtest::readFile(dataRoot() + "/startup-prev.log").find("pid=" + std::to_string(first.pid()) + " "),
              std::string::npos)
        << "the predecessor's trace became the previous one";
    ASSERT_TRUE(waiting.signal(SIGTERM));
    EXPECT_EQ(waiting.waitExit(60000), 0);
}

// A GUI thread held in a call never runs the orderly shutdown: a few seconds
// after SIGTERM the process is ended anyway, and the trace and the
// diagnostics log say why.
TEST_F(StartupProcessTest, SigtermEndsTheProgramWhoseGuiThreadIsHeld)
{
    RunningProgram program;
    ASSERT_TRUE(program.start({}, outPath("held.out"), {{"DV_TEST_HOLD_GUI_THREAD", "1"}}));
    ASSERT_TRUE(dvtest::waitSleeping([&] { return hasPhase(dvtest::liveTrace(program.pid()), "test: GUI thread held"); }, 60000))
        << dvtest::readFile(outPath("held.out"));
    ASSERT_TRUE(program.signal(SIGTERM));
    // Five seconds of grace, then the end; the rest is room for a loaded machine.
    EXPECT_EQ(program.waitEndSignal(15000), SIGTERM);

    const std::vector<std::string> phases = tracePhases(trace());
    const auto forced = std::find_if(phases.begin(), phases.end(), [](const std::string &phase) {
        return phase.rfind("session-end: forced (SIGTERM: the orderly shutdown did not begin within 5 s", 0) == 0;
    });
    ASSERT_NE(forced, phases.end()) << trace();
    EXPECT_NE(forced->find("last phase: test: GUI thread held"), std::string::npos) << *forced;
    EXPECT_NE(forced->find("GUI thread: rip="), std::string::npos) << *forced;
    EXPECT_FALSE(hasPhase(trace(), "session-end: sigterm")) << "no flush ran on another thread";
    EXPECT_NE(appLog().find("[session-end] SIGTERM: the orderly shutdown did not begin"), std::string::npos)
        << appLog();
}

TEST_F(StartupProcessTest, SecondInstanceSendsSettingsPageOrRaisesFirst)
{
    RunningProgram program;
    ASSERT_TRUE(startFirst(program));
    const std::string previous = dvtest::readFile(dataRoot() + "/startup-prev.log");

    const dvtest::ChildResult settings = runSecond({"--open-settings=15"});
    EXPECT_EQ(settings.exitCode, 0) << settings.err;
    EXPECT_TRUE(dvtest::waitSleeping([&] { return appLog().find("[settings] open page=9") != std::string::npos; },
                        60000))
        << appLog();

    const dvtest::ChildResult raise = runSecond({});
    EXPECT_EQ(raise.exitCode, 0) << raise.err;
    const dvtest::ChildResult again = runSecond({});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The running instance keeps its own trace on disk: the later starts wrote
    // none and moved nothing aside.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return hasPhase(trace(), "already-running: raised desktop window"); }, 60000)) << trace();
    EXPECT_FALSE(hasPhase(trace(), "single-instance: another instance, signal and exit"));
    EXPECT_EQ(dvtest::readFile(dataRoot() + "/startup-prev.log"), previous);
    // A command is carried out once: one settings call in all.
    const std::string log = appLog();
    EXPECT_EQ(log.find("[settings] open"), log.rfind("[settings] open"));

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}

// The lock held by a process that can take no message (here a plain flock of
// the lock file; a first desktop without its command channel is the same): a
// second start does not end without a word after its second of tries, it says
// what failed and why, naming the holder by id and program.
TEST_F(StartupProcessTest, ASecondStartWhoseLockHolderTakesNoMessageSaysSoAndNamesIt)
{
    std::string lock;
    ASSERT_EQ(platform::sessionLockPath(kSingleInstanceMutexName, lock), platform::kOk);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // A group of its own, away from the test's output: it goes whole at the end.
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/bin/flock", "flock", "-x", lock.c_str(), "/bin/sleep", "600", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{holder};
    ASSERT_TRUE(dvtest::waitSleeping([&] {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return held;
    }));
    RunningProgram second;
    ASSERT_TRUE(second.start({}, outPath("second.out")));
    const auto said = [&] { return dvtest::readFile(outPath("second.out")); };
    EXPECT_TRUE(dvtest::waitSleeping([&] { return said().find("命令通道") != std::string::npos; }, 60000))
        << "the second start ended without a word: " << said();
    const std::string text = said();
    EXPECT_NE(text.find(std::to_string(holder) + "（flock）"), std::string::npos) << text;
    EXPECT_NE(text.find("没有打开窗口"), std::string::npos) << text;
    EXPECT_NE(trace().find("single-instance: the running instance has no command channel (" + std::to_string(holder) +
                           "（flock）"),
              std::string::npos)
        << trace();
    second.signal(SIGKILL); // it waits on its box
    second.waitEndSignal(60000);
}

TEST_F(StartupProcessTest, SigtermFlushesEveryStoreOnceInOrderAndExitsCleanly)
{
    RunningProgram program;
    ASSERT_TRUE(startFirst(program));
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);

    const auto phases = tracePhases(trace());
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "session-end: sigterm"), 1);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "about-to-quit: flush"), 0) << "within the 3000 ms guard";

    const std::string log = appLog();
    // The box manager wrote its content document; the to-do manager logs its save.
    EXPECT_NE(dvtest::readFile(dataRoot() + "/data/userv1-box-public.json").find("\"id\""), std::string::npos);
    const std::vector<std::string> order = {
        "[layout] desk save async=0 force=1",
        "DVTodoManager::SaveAll"};
    std::size_t from = 0;
    for (const std::string &call : order) {
        const std::size_t at = log.find(call, from);
        ASSERT_NE(at, std::string::npos) << call << "\n" << log;
        from = at;
    }
    EXPECT_NE(dvtest::readFile(dataRoot() + "/diag/config.log").find("[config] save"), std::string::npos);

    // Every part of the program is built: nothing anywhere says it was only logged.
    std::vector<std::string> outputs = {outPath("first.out")};
    if (DIR *diag = ::opendir((dataRoot() + "/diag").c_str())) {
        while (const dirent *e = ::readdir(diag)) {
            if (e->d_name[0] != '.') {
                outputs.push_back(dataRoot() + "/diag/" + e->d_name);
            }
        }
        ::closedir(diag);
    }
    ASSERT_GT(outputs.size(), 2u);
    for (const std::string &path : outputs) {
        EXPECT_EQ(dvtest::readFile(path).find("[seam]"), std::string::npos) << path;
    }
}

// A session that ends sends its processes SIGTERM and SIGHUP together
// (logind), a closing terminal SIGHUP alone: each way the stores are flushed
// once and the exit is clean, not a death by the signal.
TEST_F(StartupProcessTest, EverySessionEndSignalFlushesOnceAndExitsCleanly)
{
    const std::vector<std::vector<int>> cases = {{SIGHUP}, {SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}};
    for (const std::vector<int> &sent : cases) {
        SCOPED_TRACE(::testing::PrintToString(sent));
        RunningProgram program;
        ASSERT_TRUE(startFirst(program));
        for (const int sig : sent) {
            ASSERT_TRUE(program.signal(sig));
        }
        EXPECT_EQ(program.waitExit(60000), 0) << "an exit of its own with 0, not a death by the signal";
        const auto phases = tracePhases(trace());
        EXPECT_EQ(std::count(phases.begin(), phases.end(), "session-end: sigterm"), 1);
    }
}

TEST_F(StartupProcessTest, UpdateResultFileIsHonouredOnlyForSuccessAndAlwaysRemoved)
{
    const struct {
        const char *text;
        bool success;
    } cases[] = {{"success\n", true}, {"Success", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = dataRoot() + "/update_result.txt";
        ASSERT_TRUE(dvtest::writeFile(env().path("data/Dovrel/update_result.txt"), c.text));
        std::remove((dataRoot() + "/diag/app.log").c_str());
        RunningProgram program;
        ASSERT_TRUE(startFirst(program));
        struct stat st;
        EXPECT_NE(::stat(file.c_str(), &st), 0) << "removed";
        // The update-done notice follows 3000 ms after the start ("ready" comes
        // at 2000 ms); waiting long for the expected notice costs nothing.
        EXPECT_EQ(dvtest::waitSleeping([&] { return appLog().find("ShowUpdateDoneToast") != std::string::npos; },
                          c.success ? 15000 : 4000),
                  c.success);
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0);
    }
}

TEST_F(StartupProcessTest, HealthEventIsSetTenSecondsAfterStart)
{
    const char *name = kHealthyEvent;
    // What the updater does before it starts the new build.
    platform::NamedEvent event;
    ASSERT_EQ(event.create(name, true, false), platform::kOk);

    RunningProgram program;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(startFirst(program));
    // Only meaningful while the start is known to be well within 10 s.
    if (std::chrono::steady_clock::now() - started < std::chrono::seconds(8)) {
        EXPECT_FALSE(event.isSet()) << "not before 10 s";
    }
    EXPECT_EQ(event.wait(60000), platform::kOk);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9500));

    // Another process opening the event by name sees it set.
    platform::NamedEvent other;
    ASSERT_EQ(other.open(name), platform::kOk);
    EXPECT_EQ(other.wait(0), platform::kOk);

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}

TEST_F(StartupProcessTest, CleanReportRunsWithoutTakingTheInstanceLock)
{
    RunningProgram program;
    ASSERT_TRUE(startFirst(program));
    const std::string report = env().path("clean/report.json");
    const dvtest::ChildResult result = runSecond(
        {}, {{"DOVREL_CLEAN_DRYRUN", "1"}, {"DOVREL_CLEAN_RULES", env().path("no-such-rules.json")},
             {"DOVREL_CLEAN_OUT", report}});
    EXPECT_EQ(result.exitCode, 2) << "the rule set could not be loaded";
    EXPECT_FALSE(dvtest::readFile(report).empty());
    const std::string cleanTrace = trace();
    EXPECT_EQ(cleanTrace.find("single-instance"), std::string::npos) << cleanTrace;
    EXPECT_TRUE(hasPhase(cleanTrace, "qt.app.created"));

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}

} // namespace

// The desktop's runs started by its own fork: a desktop killed at any moment
// of a start, even while the run's process is held between its fork and its
// exec, leaves nothing of itself behind (no copy holding its single-instance
// lock), and the next start takes the lock and runs. And the run behaves as
// the callers expect of it: output, exit code, a crash, a failed start.
#include "dovrel/core/base/GuardedRun.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/NamedMutex.h"
#include "platform/process/Process.h"
#include "support/QtWait.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *kModeVar = "DV_GUARDED_RUN_MODE";
constexpr const char *kDirVar = "DV_GUARDED_RUN_DIR";
constexpr const char *kMarkVar = "DV_GUARDED_RUN_MARK";
constexpr const char *kLockVar = "DV_GUARDED_RUN_LOCK";
// The test's runtime folder, where the lock lives (each test program run
// gets a fresh world of its own).
constexpr const char *kRuntimeVar = "DV_GUARDED_RUN_RUNTIME";

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string selfPath()
{
    return platform::ownExecutablePath();
}

struct Leftover {
    pid_t pid;
    std::string exe;
    long parent;
};

long parentOf(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) {
        return -1;
    }
    return std::strtol(stat.c_str() + close + 4, nullptr, 10);
}

// Every live process whose environment carries `mark`: the stand-in, its
// copies and whatever they started.
std::vector<Leftover> processesMarked(const std::string &mark)
{
    std::vector<Leftover> found;
    const std::string entry = std::string(kMarkVar) + "=" + mark;
    for (pid_t pid : platform::listProcessIds()) {
        if (!platform::processExists(pid)) {
            continue; // a zombie holds nothing
        }
        const std::string env = readFile("/proc/" + std::to_string(pid) + "/environ");
        std::size_t at = 0;
        bool marked = false;
        while (at < env.size() && !marked) {
            const std::size_t end = env.find('\0', at);
            marked = env.compare(at, (end == std::string::npos ? env.size() : end) - at, entry) == 0;
            at = end == std::string::npos ? env.size() : end + 1;
        }
        if (marked) {
            found.push_back({pid, platform::executablePathOf(pid), parentOf(pid)});
        }
    }
    return found;
}

std::string describe(const std::vector<Leftover> &list)
{
    std::string text;
    for (const Leftover &l : list) {
        text += "pid " + std::to_string(l.pid) + " parent " + std::to_string(l.parent) + " exe " + l.exe + "\n";
    }
    return text;
}

class GuardedRunTest : public dvtest::TempEnvTest {
protected:
    // Starts this test program as the stand-in for the desktop in `mode`.
    pid_t startStandIn(const std::string &mode, const std::string &dir, const std::string &mark)
    {
        platform::Environment env = platform::currentEnvironment();
        env[kModeVar] = mode;
        env[kDirVar] = dir;
        env[kMarkVar] = mark;
        env[kLockVar] = lockName();
        env[kRuntimeVar] = env["XDG_RUNTIME_DIR"];
        const std::string self = selfPath();
        const platform::ExecArray argv = platform::execArgv(self, {"--gtest_filter=GuardedRunStandIn.*"});
        const platform::ExecArray envp = platform::execEnvp(env);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execve(self.c_str(), argv.get(), envp.get());
            ::_exit(127);
        }
        return pid;
    }

    static std::string lockName() { return "Local\\DvTest.GuardedRun.SingleInstance"; }

    // After the stand-in was killed: nothing of it is left, the lock is free,
    // and a new start takes it and runs a program.
    void expectNothingLeftAndNextStartWorks(const std::string &mark)
    {
        std::vector<Leftover> left;
        const bool gone = dvtest::waitSleeping([&] {
            left = processesMarked(mark);
            return left.empty();
        });
        EXPECT_TRUE(gone) << "left behind:\n" << describe(left);
        // A killed process no longer shows what marks it a moment before it
        // closes its descriptors (its memory goes first): the lock is free
        // once the last of them is gone, and a copy that lives on holds it
        // for good.
        std::vector<pid_t> holders;
        const bool freed = dvtest::waitSleeping([&] {
            platform::NamedMutex lock;
            if (lock.create(lockName()) != platform::kOk) {
                return false;
            }
            holders = platform::NamedMutex::holders(lockName());
            return !lock.alreadyExisted();
        });
        EXPECT_TRUE(freed) << "the single-instance lock is still held by " << holders.size() << " process(es)";
        GuardedRun run;
        run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo next")});
        ASSERT_TRUE(run.waitForFinished(dvtest::kWaitMs));
        EXPECT_EQ(run.readAllStandardOutput(), QByteArray("next\n"));
    }

    static void killAndReap(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

} // namespace

// The stand-in for the desktop: holds the single-instance lock and starts
// runs until it is killed ("hold": one run held before its exec; "loop": one
// short run after another).
TEST(GuardedRunStandIn, HoldsTheLockAndStartsRuns)
{
    const QString mode = qEnvironmentVariable(kModeVar);
    if (mode.isEmpty()) {
        GTEST_SKIP() << "started by GuardedRunTest";
    }
    const std::string dir = qEnvironmentVariable(kDirVar).toStdString();
    ASSERT_TRUE(qputenv("XDG_RUNTIME_DIR", qgetenv(kRuntimeVar)));
    platform::NamedMutex lock;
    ASSERT_EQ(lock.create(qEnvironmentVariable(kLockVar).toStdString()), platform::kOk);
    ASSERT_FALSE(lock.alreadyExisted());
    if (mode == QLatin1String("hold")) {
        int hold[2];
        int tell[2];
        ASSERT_EQ(::pipe(hold), 0); // never written: the run's process waits for good
        ASSERT_EQ(::pipe(tell), 0);
        GuardedRun::setHoldBeforeExecForTest(hold[0], tell[1]);
        GuardedRun run;
        run.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        std::ofstream(dir + "/guard") << run.processId() << "\n";
        pid_t held = 0;
        ASSERT_EQ(::read(tell[0], &held, sizeof held), ssize_t(sizeof held));
        std::ofstream(dir + "/held") << held << "\n";
        for (;;) {
            ::pause();
        }
    }
    std::ofstream(dir + "/looping") << "1\n";
    for (;;) {
        GuardedRun run;
        run.start(QStringLiteral("/bin/true"), {});
        run.waitForFinished(-1);
    }
}

TEST_F(GuardedRunTest, ADesktopKilledWhileItsRunWaitsBeforeItsExecLeavesNoCopy)
{
    const std::string dir = env().path("hold");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string mark = "hold-" + std::to_string(::getpid());
    const pid_t standIn = startStandIn("hold", dir, mark);
    ASSERT_GT(standIn, 0);
    long guard = 0;
    ASSERT_TRUE(dvtest::waitSleeping([&] {
        guard = std::atol(readFile(dir + "/guard").c_str());
        return guard > 0;
    }));
    // The run's process is held before its exec: a copy of the stand-in,
    // with the lock's descriptor.
    pid_t held = 0;
    ASSERT_TRUE(dvtest::waitSleeping([&] {
        held = pid_t(std::atol(readFile(dir + "/held").c_str()));
        return held > 0;
    }));
    EXPECT_EQ(platform::executablePathOf(held), selfPath()) << "not held before its exec";
    killAndReap(standIn);
    expectNothingLeftAndNextStartWorks(mark);
}

TEST_F(GuardedRunTest, ADesktopKilledAtAnyMomentOfItsStartsLeavesNoCopy)
{
    std::mt19937 random(138);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string dir = env().path("loop" + std::to_string(round));
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const std::string mark = "loop-" + std::to_string(::getpid()) + "-" + std::to_string(round);
        const pid_t standIn = startStandIn("loop", dir, mark);
        ASSERT_GT(standIn, 0);
        ASSERT_TRUE(dvtest::waitSleeping([&] { return !readFile(dir + "/looping").empty(); }));
        if (round % 2 == 0) {
            // The moment it has a child: the child has just been forked.
            const std::string children =
                "/proc/" + std::to_string(standIn) + "/task/" + std::to_string(standIn) + "/children";
            while (readFile(children).empty() && platform::processExists(standIn)) {
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        }
        killAndReap(standIn);
        expectNothingLeftAndNextStartWorks(mark);
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(GuardedRunTest, ARunEndsAsItsProgramDid)
{
    struct Case {
        const char *name;
        const char *script;
        QProcess::ExitStatus status;
        int code;
        QByteArray output;
    };
    const Case cases[] = {
        {"exit 0 with output", "printf 'a\\nb'; exit 0", QProcess::NormalExit, 0, "a\nb"},
        {"exit 7", "echo x; exit 7", QProcess::NormalExit, 7, "x\n"},
        {"killed by SIGSEGV", "kill -SEGV $$", QProcess::CrashExit, SIGSEGV, ""},
        // More than a pipe holds: read while it is written, nothing lost.
        {"a lot of output", "head -c 300000 /dev/zero", QProcess::NormalExit, 0, QByteArray(300000, '\0')},
        {"standard error is not output", "echo err >&2; echo out", QProcess::NormalExit, 0, "out\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedRun run;
        QSignalSpy finished(&run, &GuardedRun::finished);
        QSignalSpy errors(&run, &GuardedRun::errorOccurred);
        run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(run.waitForFinished(dvtest::kWaitMs));
        EXPECT_EQ(run.state(), QProcess::NotRunning);
        EXPECT_EQ(run.exitStatus(), c.status);
        EXPECT_EQ(run.exitCode(), c.code);
        EXPECT_EQ(run.readAllStandardOutput(), c.output);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(errors.count(), c.status == QProcess::CrashExit ? 1 : 0);
    }
}

TEST_F(GuardedRunTest, SignalsComeThroughTheEventLoop)
{
    GuardedRun run;
    QByteArray output;
    int code = -1;
    bool started = false;
    QObject::connect(&run, &GuardedRun::started, [&] { started = true; });
    QObject::connect(&run, &GuardedRun::readyReadStandardOutput, [&] { output += run.readAllStandardOutput(); });
    QObject::connect(&run, &GuardedRun::finished, [&](int exitCode, QProcess::ExitStatus) { code = exitCode; });
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo one; sleep 0.2; echo two; exit 4")});
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return code >= 0; }));
    EXPECT_TRUE(started);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(output + run.readAllStandardOutput(), QByteArray("one\ntwo\n"));
}

TEST_F(GuardedRunTest, AFailedStartIsReportedOnceAndNoFinished)
{
    const std::string notProgram = env().path("plain.txt");
    std::ofstream(notProgram) << "text\n";
    const QString programs[] = {QStringLiteral("/nonexistent/program"), QStringLiteral("no-such-program-138"),
                                QString::fromStdString(notProgram)};
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        GuardedRun run;
        QSignalSpy finished(&run, &GuardedRun::finished);
        QSignalSpy errors(&run, &GuardedRun::errorOccurred);
        run.start(program, {});
        EXPECT_FALSE(run.waitForStarted(dvtest::kWaitMs));
        EXPECT_FALSE(run.waitForFinished(dvtest::kWaitMs));
        EXPECT_EQ(run.state(), QProcess::NotRunning);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).value<QProcess::ProcessError>(), QProcess::FailedToStart);
        EXPECT_EQ(finished.count(), 0);
    }
}

TEST_F(GuardedRunTest, ARunEndedOrDestroyedLeavesNothing)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "terminated");
        auto run = std::make_unique<GuardedRun>();
        run->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 600")});
        ASSERT_TRUE(run->waitForReadyRead(dvtest::kWaitMs));
        const pid_t program = pid_t(run->readAllStandardOutput().trimmed().toLong());
        ASSERT_GT(program, 0);
        if (destroy) {
            run.reset();
        } else {
            run->terminate();
            ASSERT_TRUE(run->waitForFinished(dvtest::kWaitMs));
            EXPECT_EQ(run->exitStatus(), QProcess::CrashExit);
        }
        EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(program); }));
    }
}

// The guard alone killed (SIGKILL), as a user's kill of the forked desktop
// that watches a run would: the program ends with it by its death signal,
// even before anyone reaps the guard, and what the program started in the
// run's group goes when the guard is reaped.
TEST_F(GuardedRunTest, ARunWhoseGuardAloneIsKilledEndsWithWhatItStarted)
{
    GuardedRun run;
    run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $$ $!; wait")});
    ASSERT_TRUE(run.waitForReadyRead(dvtest::kWaitMs));
    const QList<QByteArray> ids = run.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(ids.size(), 2);
    const pid_t program = pid_t(ids.at(0).toLong());
    const pid_t child = pid_t(ids.at(1).toLong());
    ASSERT_GT(program, 0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(pid_t(run.processId()), SIGKILL), 0);
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(program); }));
    ASSERT_TRUE(run.waitForFinished(dvtest::kWaitMs));
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(run.exitCode(), SIGKILL);
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(child); }));
}

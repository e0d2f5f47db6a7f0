// Tied children: nothing the program started outlives the wait for it or the
// process that waits, however either ends, not even what left the program's
// process group with setsid.
#include "platform/process/ChildStop.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "platform/process/TiedChild.h"
#include "support/RunDescendants.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class TiedChildTest : public dvtest::TempEnvTest {
protected:
    // mkdir fails on a directory that already exists, so each run within a test needs a name of
    // its own.
    std::string freshDir(const std::string &name)
    {
        const std::string dir = env().path(name);
        EXPECT_EQ(::mkdir(dir.c_str(), 0700), 0);
        return dir;
    }
    // Returns the id to wait for, or -1 when the start fails; the failed expectation does not end
    // the test, so callers check the id. The start structure holds bare pointers into command and
    // argv, which therefore live until startTiedChild() returns.
    static pid_t startRun(const dvtest::RunDescendants &run, bool endAtOnce)
    {
        const std::vector<std::string> command = run.command(endAtOnce);
        const platform::ExecArray argv(command);
        platform::TiedChildStart start;
        start.program = command[0].c_str();
        start.argv = argv.get();
        pid_t pid = -1;
        EXPECT_EQ(platform::startTiedChild(start, pid), platform::kOk);
        return pid;
    }
};

} // namespace

TEST_F(TiedChildTest, NothingTheProgramStartedOutlivesTheWait)
{
    enum class End { ByItself, TimeLimit, Stop };
    struct Case {
        const char *name;
        End end;
        platform::ChildWait wait;
    };
    const Case cases[] = {
        {"the program ends by itself", End::ByItself, platform::ChildWait::Exited},
        {"the time limit", End::TimeLimit, platform::ChildWait::TimedOut},
        {"the stop of the service", End::Stop, platform::ChildWait::Stopped},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dvtest::RunDescendants descendants(freshDir("run" + std::to_string(++n)));
        // Only the first case lets the program end at once; in the other two it must still be
        // running when the limit or the stop arrives.
        const pid_t pid = startRun(descendants, c.end == End::ByItself);
        ASSERT_GT(pid, 0);
        // Without this, gone() could hold simply because the sleepers had not been started yet.
        ASSERT_TRUE(descendants.started());
        platform::ChildStop stop;
        std::thread stopper;
        if (c.end == End::Stop) {
            stopper = std::thread([&stop] {
                // Holds the stop back until a wait is counted as running, so that it interrupts a
                // wait in progress.
                dvtest::waitSleeping([&stop] { return stop.running() == 1; });
                stop.stop();
            });
        }
        int status = 0;
        platform::ChildWait wait;
        {
            // waitForChild() is not handed the stop; it gets it through this scope, which spans
            // just the one call.
            const platform::ChildStop::Scope scope(&stop);
            // 200 ms makes the limit strike while the program runs; in the other cases a minute
            // keeps a broken wait from hanging the test and would show up as TimedOut.
            wait = platform::waitForChild(pid, true, c.end == End::TimeLimit ? 200 : 60000, status);
        }
        if (stopper.joinable()) {
            stopper.join();
        }
        EXPECT_EQ(int(wait), int(c.wait));
        if (c.end == End::ByItself) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status; // as the program ended
        }
        EXPECT_TRUE(descendants.gone());
    }
}

// kill -9 of the process that waits (the service): the guard ends both
// sleepers, the one in the program's group and the one in a session of its own.
TEST_F(TiedChildTest, NothingOfTheProgramOutlivesTheProcessThatWaitsKilled)
{
    // Everything the start needs is built before the fork, so the forked process only has to fill
    // in pointers to it.
    dvtest::RunDescendants descendants(freshDir("killed"));
    const std::vector<std::string> command = descendants.command(false);
    const platform::ExecArray argv(command);
    const pid_t service = ::fork();
    ASSERT_GE(service, 0);
    if (service == 0) {
        platform::TiedChildStart start;
        start.program = command[0].c_str();
        start.argv = argv.get();
        pid_t pid = -1;
        if (platform::startTiedChild(start, pid) != platform::kOk) {
            ::_exit(1);
        }
        int status = 0;
        platform::waitForChild(pid, true, -1, status);
        ::_exit(0);
    }
    // Kept for later instead of asserted here: a failed assertion would return at once and leave
    // the forked process and its sleepers running.
    const bool started = descendants.started();
    ::kill(service, SIGKILL);
    int status = 0;
    // Once this returns, the waiting process is certainly dead, so what ends the sleepers from
    // here on is the guard.
    ASSERT_EQ(::waitpid(service, &status, 0), service);
    ASSERT_TRUE(started);
    EXPECT_TRUE(descendants.gone());
}

// The guard alone killed (SIGKILL): the program ends by its death signal,
// and the wait kills what it left in the run's group.
TEST_F(TiedChildTest, AGuardKilledAloneTakesItsProgramAlong)
{
    const std::string ids = env().path("ids");
    // The ids are written to a temporary file and then renamed, so once the final name exists both
    // numbers are complete. $$ is the shell, $! its background sleep, and the closing wait keeps
    // the shell alive.
    const std::vector<std::string> command{"/bin/sh", "-c", "sleep 600 & echo $$ $! > '" + ids + ".tmp'; mv '" +
                                                                ids + ".tmp' '" + ids + "'; wait"};
    const platform::ExecArray argv(command);
    platform::TiedChildStart start;
    start.program = command[0].c_str();
    start.argv = argv.get();
    pid_t guard = -1;
    ASSERT_EQ(platform::startTiedChild(start, guard), platform::kOk);
    ASSERT_TRUE(dvtest::waitSleeping([&] { return ::access(ids.c_str(), F_OK) == 0; }));
    long program = 0;
    long child = 0;
    ASSERT_EQ(std::sscanf(dvtest::readFile(ids).c_str(), "%ld %ld", &program, &child), 2);
    ASSERT_EQ(::kill(guard, SIGKILL), 0);
    // Checked before waitForChild() is called, so the program's end cannot be the work of the
    // wait's kill.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(pid_t(program)); }));
    int status = 0;
    platform::waitForChild(guard, true, 60000, status);
    // The sleep is the program's child, not the guard's, and is looked for only after the wait,
    // whose kill of the group is what ends it.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(pid_t(child)); }));
}

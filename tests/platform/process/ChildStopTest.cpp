// Children waited for with waitForChild: their time limit, the stop of the
// thread's ChildStop, and what their process group held.
#include "platform/fs/Paths.h"
#include "platform/process/ChildStop.h"
#include "platform/process/Process.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable itself.
extern char **environ;

namespace {

class ChildStopTest : public dvtest::TempEnvTest {
protected:
    // A shell in a group of its own that starts a sleeper, writes its id to
    // "sleeper.pid", waits for it, then leaves the mark "finished".
    pid_t startSleeper(int seconds)
    {
        // posix_spawn takes pointers to writable characters, so the arguments live in strings that
        // last until the call returns.
        std::string sh = "/bin/sh", c = "-c";
        std::string script = "sleep " + std::to_string(seconds) + " & echo $! > '" + env().path("sleeper.pid") +
                             "'; wait; : > '" + env().path("finished") + "'";
        char *argv[] = {sh.data(), c.data(), script.data(), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 with POSIX_SPAWN_SETPGROUP makes the child leader of a new group whose id is its
        // own pid. The sleeper inherits that group, so a signal to it reaches both of them and not
        // the test program.
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ), 0);
        posix_spawnattr_destroy(&attr);
        return pid;
    }
    // Polls for up to about ten seconds (2000 times 5 ms) and returns 0 if no id appears, which
    // callers must check before using it as a pid.
    pid_t sleeperPid()
    {
        for (int i = 0; i < 2000; ++i) {
            const std::string text = dvtest::readFile(env().path("sleeper.pid"));
            // The newline is the last thing echo writes, so a number only partly written is not
            // taken for the id.
            if (!text.empty() && text.back() == '\n') {
                return pid_t(std::atoi(text.c_str()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    // Allows about five seconds, because a killed process stays visible until it has been reaped.
    // The sleeper is not this process's child, so its reaping is up to another process.
    static bool gone(pid_t pid)
    {
        for (int i = 0; i < 1000 && platform::processExists(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !platform::processExists(pid);
    }
};

TEST_F(ChildStopTest, AChildThatEndsInTimeIsReapedWithItsStatus)
{
    std::string sh = "/bin/sh", c = "-c", script = "exit 7";
    char *argv[] = {sh.data(), c.data(), script.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // The second argument is false because this child was started without a group of its own; the
    // calls on startSleeper's shell pass true.
    EXPECT_EQ(platform::waitForChild(pid, false, 30000, status), platform::ChildWait::Exited);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_NE(::waitpid(pid, nullptr, WNOHANG), pid); // reaped already
}

TEST_F(ChildStopTest, TheTimeLimitKillsTheChildsWholeGroup)
{
    const pid_t pid = startSleeper(60);
    const pid_t sleeper = sleeperPid();
    ASSERT_GT(sleeper, 0);
    int status = 0;
    EXPECT_EQ(platform::waitForChild(pid, true, 50, status), platform::ChildWait::TimedOut);
    EXPECT_TRUE(gone(pid));
    EXPECT_TRUE(gone(sleeper)) << "the group's sleeper outlived its leader";
    // Had only the sleeper been killed, the shell's wait would have returned and it would have
    // written the mark.
    EXPECT_FALSE(platform::isRegularFile(env().path("finished")));
}

TEST_F(ChildStopTest, TheStopEndsEveryWaitedChildAndEachOneStartedAfterIt)
{
    platform::ChildStop stop;
    const pid_t pid = startSleeper(60);
    const pid_t sleeper = sleeperPid();
    ASSERT_GT(sleeper, 0);
    std::atomic<int> result {-1};
    std::thread waiter([&] {
        // The scope is made inside the waiting thread because it sets the stop for that thread
        // alone; one made in the main thread would not cover this wait.
        const platform::ChildStop::Scope scope(&stop);
        int status = 0;
        result = int(platform::waitForChild(pid, true, 60000, status));
    });
    // Waits until the child is counted as running, so that stop() meets a wait already under way.
    // The other order is tried further down.
    for (int i = 0; i < 2000 && stop.running() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(stop.running(), 1);
    stop.stop();
    waiter.join();
    EXPECT_EQ(result.load(), int(platform::ChildWait::Stopped));
    EXPECT_TRUE(gone(sleeper));
    EXPECT_EQ(stop.running(), 0);

    // Stopped already: a child whose wait begins now is ended at once.
    std::string program = "/bin/sleep", seconds = "60";
    char *argv[] = {program.data(), seconds.data(), nullptr};
    pid_t late = 0;
    // This child shares the test program's process group, so the wait gets false and must end the
    // child alone.
    ASSERT_EQ(posix_spawn(&late, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    {
        const platform::ChildStop::Scope scope(&stop);
        int status = 0;
        EXPECT_EQ(platform::waitForChild(late, false, 60000, status), platform::ChildWait::Stopped);
    }
    EXPECT_TRUE(gone(late));
    EXPECT_EQ(platform::ChildStop::current(), nullptr); // the scope is over
}

} // namespace

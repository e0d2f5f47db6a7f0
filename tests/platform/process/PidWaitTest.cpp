// Waiting for an older process at start-up stays bounded while signals keep
// interrupting the waiting thread, as the start-up watchdog's samples do.
#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void ignoreSignal(int) {}

// A child that lives until it is killed.
pid_t startSleeper()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) {
            ::pause();
        }
    }
    return pid;
}

void endChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

TEST(PidWait, EndedProcessReturnsAtOnce)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(platform::waitForPid(pid, 60000), platform::kOk);
}

TEST(PidWait, TimeOutHoldsWhileSignalsInterruptTheWait)
{
    const int sig = SIGRTMIN + 6;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = &ignoreSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(sig, &action, &previous), 0);

    const pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    const pthread_t waiter = pthread_self();
    std::atomic<bool> done{false};
    std::atomic<bool> gaveUp{false};
    // Interrupts the wait far more often than its time-out, for a long while.
    std::thread interrupter([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.load()) {
            if (std::chrono::steady_clock::now() >= until) {
                gaveUp = true;
                return;
            }
            ::pthread_kill(waiter, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const auto started = std::chrono::steady_clock::now();
    const bool ended = platform::waitForPid(child, 1000) == platform::kOk;
    const auto waited = std::chrono::steady_clock::now() - started;
    done = true;
    interrupter.join();
    endChild(child);
    ::sigaction(sig, &previous, nullptr);

    EXPECT_FALSE(ended);
    EXPECT_FALSE(gaveUp.load()) << "the wait only ended once the interruptions stopped";
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
}

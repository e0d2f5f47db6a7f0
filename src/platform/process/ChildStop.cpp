#include "platform/process/ChildStop.h"

#include "platform/process/RunOrphans.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

thread_local ChildStop *t_current = nullptr;

// A tied child's guard is asked to end its run (it ends all the run started,
// even what left the group, and then itself); a plain child is killed.
void endChild(pid_t pid, bool guard)
{
    ::kill(pid, guard ? SIGTERM : SIGKILL);
}

void killGroup(pid_t leader)
{
    ::kill(-leader, SIGKILL);
}

// A descriptor that becomes readable when the child ends, -1 where the
// system has none (the wait then looks every few milliseconds).
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits until the child ends or `deadline` (steady ms) passes.
bool waitEnded(pid_t pid, int pidFd, std::int64_t deadline)
{
    for (;;) {
        if (childHasEnded(pid)) {
            return true;
        }
        const std::int64_t left = deadline - monotonicMs();
        if (left <= 0) {
            return false;
        }
        if (pidFd >= 0) {
            pollfd p {pidFd, POLLIN, 0};
            ::poll(&p, 1, int(std::min<std::int64_t>(left, INT_MAX)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, 5)));
        }
    }
}

} // namespace

bool childHasEnded(pid_t pid)
{
    for (;;) {
        siginfo_t info {};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            return info.si_pid == pid;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

void ChildStop::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (const auto &child : children_) {
        endChild(child.first, child.second);
    }
}

void ChildStop::reopen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = false;
}

bool ChildStop::stopped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

int ChildStop::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(children_.size());
}

bool ChildStop::add(pid_t pid, bool group)
{
    std::lock_guard<std::mutex> lock(mutex_);
    children_.insert({pid, group});
    if (stopped_) {
        endChild(pid, group);
        return false;
    }
    return true;
}

void ChildStop::remove(pid_t pid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = children_.begin(); it != children_.end();) {
        it = it->first == pid ? children_.erase(it) : std::next(it);
    }
}

ChildStop::Scope::Scope(ChildStop *stop)
    : previous_(t_current)
{
    t_current = stop;
}

ChildStop::Scope::~Scope()
{
    t_current = previous_;
}

ChildStop *ChildStop::current()
{
    return t_current;
}

ChildWait waitForChild(pid_t pid, bool ownGroup, int timeoutMs, int &status, int killWaitMs)
{
    status = 0;
    ChildStop *const stop = ChildStop::current();
    if (stop) {
        stop->add(pid, ownGroup);
    }
    const int pidFd = openPidFd(pid);
    const std::int64_t deadline = timeoutMs < 0 ? INT64_MAX : monotonicMs() + timeoutMs;
    bool ended = waitEnded(pid, pidFd, deadline);
    const bool timedOut = !ended;
    if (timedOut) {
        endChild(pid, ownGroup);
        ended = waitEnded(pid, pidFd, monotonicMs() + killWaitMs);
        if (!ended && ownGroup) { // a guard that does not end: its whole group goes
            killGroup(pid);
            ended = waitEnded(pid, pidFd, monotonicMs() + killWaitMs);
        }
    }
    if (pidFd >= 0) {
        ::close(pidFd);
    }
    // Whatever its group still holds goes with it: nothing it started
    // outlives the wait. The leader is not reaped yet, so the group's id
    // is still its own.
    if (ended && ownGroup) {
        killGroup(pid);
    }
    const bool stopped = stop && stop->stopped();
    if (stop) {
        stop->remove(pid);
    }
    if (!ended) {
        return timedOut ? ChildWait::TimedOut : ChildWait::Stopped;
    }
    int reaped = 0;
    while (::waitpid(pid, &reaped, 0) < 0) {
        if (errno != EINTR) {
            reaped = 0;
            break;
        }
    }
    ownChildReaped(pid);
    if (ownGroup) {
        runGuardReaped(); // what a guard killed alone left comes to this process: ended now
    }
    if (stopped && WIFSIGNALED(reaped)) {
        return ChildWait::Stopped;
    }
    if (timedOut) {
        return ChildWait::TimedOut;
    }
    status = reaped;
    return ChildWait::Exited;
}

} // namespace platform

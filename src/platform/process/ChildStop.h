#pragma once
// Children a program waits for, ended together when it stops. A server
// makes its ChildStop the current one of each thread that serves a caller
// (ChildStop::Scope); a child that thread starts and waits for with
// waitForChild is then recorded there while it runs, and stop() ends it at
// once (a tied child's guard is asked to end its whole run), wherever the
// waiting thread is. A child started after the stop is killed as soon as its wait
// begins. A child is only ever signalled while it is not reaped yet, so its
// id cannot belong to another process by then.
#include <mutex>
#include <set>
#include <sys/types.h>

namespace platform {

// True once the child `pid` has ended (or is no child of ours any more); it
// is not reaped here.
bool childHasEnded(pid_t pid);

class ChildStop {
public:
    ChildStop() = default;
    ChildStop(const ChildStop &) = delete;
    ChildStop &operator=(const ChildStop &) = delete;

    // Kills every recorded child and, from now on, every child whose wait
    // begins. Safe from any thread.
    void stop();
    // Lets children run again after a stop.
    void reopen();
    bool stopped() const;
    // Children being waited for now.
    int running() const;

    // The current thread's stop while the scope lives (nullptr: none).
    class Scope {
    public:
        explicit Scope(ChildStop *stop);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        ChildStop *previous_;
    };
    static ChildStop *current();

    // The records waitForChild keeps: add() kills the child at once (and
    // answers false) once stopped; remove() comes before the child is reaped.
    bool add(pid_t pid, bool group);
    void remove(pid_t pid);

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::set<std::pair<pid_t, bool>> children_; // id, a tied child's guard
};

enum class ChildWait {
    Exited,   // it ended by itself within the time; `status` is its wait status
    TimedOut, // the time passed: it was ended (with all its run started) and reaped
    Stopped,  // the current ChildStop ended it
};

// Waits up to `timeoutMs` (negative: no limit) for the child `pid` of this
// process and reaps it. `ownGroup`: it is a tied child's guard
// (TiedChild.h), leading the group of its run: it is ended with SIGTERM (it
// then ends everything its run started), its group is killed when it does not
// end within `killWaitMs`, and whatever the group still holds when it has
// ended goes with it. A plain child is killed. A child still there after
// being ended is waited for up to `killWaitMs` more; `status` is 0 then.
ChildWait waitForChild(pid_t pid, bool ownGroup, int timeoutMs, int &status, int killWaitMs = 5000);

} // namespace platform

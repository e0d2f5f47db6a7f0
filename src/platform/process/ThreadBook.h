#pragma once
// Background jobs that each run on a thread of their own and are never
// detached: the book keeps every thread until it is joined, so that quitting
// can stop and join them all before the application and the statics they use
// go away. A job may bring a stop call that asks it to end early (a download
// is abandoned, a scan gives up); a job without one is waited for.
//
// Ended threads are joined at the next start or stop, or whenever the owner
// calls joinEnded (the `ended` hook tells when there is one to join).
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class ThreadBook {
public:
    // `ended`, when given, is called on a job's thread once its work is over
    // and it can be joined; it must not block. `name` counts the jobs in the
    // census of worker threads (ShutdownList.h) while their work runs.
    explicit ThreadBook(std::function<void()> ended = nullptr, std::string name = "ThreadBook job");
    // Stops without a bound: every thread is joined.
    ~ThreadBook();
    ThreadBook(const ThreadBook &) = delete;
    ThreadBook &operator=(const ThreadBook &) = delete;

    // Runs `work` on a new thread; `stop`, when given, is called on the
    // stopping thread while the job still runs and may only ask it to end.
    // Refused (false, nothing runs) once stopped, or when no thread can be
    // started (the system's reason in errno).
    bool start(std::function<void()> work, std::function<void()> stop = nullptr);

    // Jobs whose work has not ended yet.
    int running() const;
    // Threads started and not joined yet (ended ones included).
    int unjoined() const;
    // Joins the threads whose work has ended (the join returns at once).
    void joinEnded();

    // Refuses new jobs, asks each running one to stop and waits up to
    // `boundMs` (a negative bound: as long as it takes) for all of them to
    // end, joining each. True when none is left. A thread still running
    // afterwards stays in the book, never detached: a later stop joins it,
    // and the caller must not let what it uses go away meanwhile.
    bool stop(int boundMs);
    // Accepts new jobs again after a stop.
    void reopen();

private:
    struct Job;
    void joinEndedLocked();

    std::function<void()> ended_;
    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable endedCondition_;
    std::list<std::shared_ptr<Job>> jobs_;
    bool stopped_ = false;
};

} // namespace platform

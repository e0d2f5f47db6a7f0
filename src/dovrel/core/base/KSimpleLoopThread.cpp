/*
 * Calls a delegate's OnLoop repeatedly on a worker thread, pausing between passes. Start makes a
 * fresh Run with its own lock and flags and shares it with the thread, so a loop that outlives the
 * object still has valid state.
 */
#include "dovrel/core/base/KSimpleLoopThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dvbase {

// State of one run; a fresh one per Start, shared with its thread.
struct KSimpleLoopThread::Run {
    std::mutex mutex;
    std::condition_variable wakeup;
    bool stop = false;
    bool ended = false;
    int intervalMs = 0;
};

KSimpleLoopThread::KSimpleLoopThread(Delegate *delegate, int intervalMs)
    : delegate_(delegate), intervalMs_(intervalMs)
{
}

KSimpleLoopThread::~KSimpleLoopThread()
{
    Stop();
}

void KSimpleLoopThread::Start()
{
    if (worker_.active()) {
        // An active worker may already have left its loop, which `ended` shows; only then is it
        // joined and replaced.
        std::lock_guard<std::mutex> lock(run_->mutex);
        if (!run_->ended || worker_.isCurrent()) {
            return;
        }
    }
    worker_.finish();
    auto run = std::make_shared<Run>();
    run->intervalMs = intervalMs_;
    run_ = run;
    worker_.launch([run, delegate = delegate_] { loop(run, delegate); },
                   detail::ownerName(delegate_, "KSimpleLoopThread") + " loop");
}

void KSimpleLoopThread::Stop()
{
    if (!worker_.active()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(run_->mutex);
        run_->stop = true;
    }
    run_->wakeup.notify_all();
    worker_.finish();
}

void KSimpleLoopThread::loop(const std::shared_ptr<Run> &run, Delegate *delegate)
{
    unsigned iteration = 0;
    std::unique_lock<std::mutex> lock(run->mutex);
    while (!run->stop && delegate) {
        // Unlocked during the pass: a Stop called from inside OnLoop takes this same mutex and
        // would deadlock.
        lock.unlock();
        const bool goOn = detail::callReportingExceptions("KSimpleLoopThread pass", true, [&] {
            return delegate->OnLoop(nullptr, iteration);
        });
        lock.lock();
        if (!goOn) {
            break;
        }
        ++iteration;
        const int ms = run->intervalMs > 0 ? run->intervalMs : 1;
        // The pause counts from the end of a pass: a 100 ms interval with 30 ms passes starts one
        // every 130 ms. A stop set during the pass skips the wait.
        run->wakeup.wait_for(lock, std::chrono::milliseconds(ms), [&] { return run->stop; });
    }
    run->ended = true;
}

} // namespace dvbase

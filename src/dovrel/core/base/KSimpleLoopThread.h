#pragma once
// A thread that calls its delegate at once when started and then every
// interval milliseconds (1 ms when the interval is 0), until the delegate
// returns false or the thread is stopped. A stop ends the wait at once.
#include "dovrel/core/base/WorkerThread.h"

#include <memory>

namespace dvbase {

class KSimpleLoopThread {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // One pass of work; `context` is always null, `iteration` counts the
        // calls from 0. Returning false ends the loop.
        virtual bool OnLoop(void *context, unsigned iteration) = 0;
    };

    KSimpleLoopThread(Delegate *delegate, int intervalMs);
    ~KSimpleLoopThread();
    KSimpleLoopThread(const KSimpleLoopThread &) = delete;
    KSimpleLoopThread &operator=(const KSimpleLoopThread &) = delete;

    // Starts a loop thread when none runs (one that ended on its own is
    // joined first). A thread that cannot be created throws std::system_error.
    void Start();
    // Requests the stop, wakes the wait and joins; from inside OnLoop it
    // returns at once and the loop ends when that pass returns.
    void Stop();

private:
    struct Run;
    static void loop(const std::shared_ptr<Run> &run, Delegate *delegate);

    Delegate *delegate_;
    const int intervalMs_;
    std::shared_ptr<Run> run_;
    detail::WorkerThread worker_;
};

} // namespace dvbase

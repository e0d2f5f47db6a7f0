#pragma once
// A worker thread with a first-in first-out queue of owned tasks. The owner
// implements Delegate and receives each task on the worker thread, outside
// the queue's lock, one at a time in the order posted.
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/core/base/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace dvbase {

template <class Task = BaseTask>
class KQueueThread {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Runs one task on the worker thread; `context` is always null. The
        // queue deletes the task afterwards.
        virtual void HandleTask(void *context, Task *task) = 0;
    };

    explicit KQueueThread(Delegate *delegate)
        : delegate_(delegate), shared_(std::make_shared<Shared>())
    {
    }
    ~KQueueThread() { Stop(); }
    KQueueThread(const KQueueThread &) = delete;
    KQueueThread &operator=(const KQueueThread &) = delete;

    // Starts the worker when none runs. A thread that cannot be created
    // throws std::system_error.
    void Start()
    {
        if (worker_.active()) {
            return;
        }
        auto stop = std::make_shared<bool>(false);
        runStop_ = stop;
        worker_.launch([shared = shared_, stop, delegate = delegate_] { run(shared, stop, delegate); },
                       detail::ownerName(delegate_, "KQueueThread") + " queue");
    }

    // Takes ownership of `task` and queues it; works whether or not the
    // worker runs. Never waits for a running task.
    void PostTask(Task *task)
    {
        std::unique_ptr<Task> owned(task);
        if (!owned) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->queue.push_back(std::move(owned));
        }
        shared_->wakeup.notify_one();
    }

    // Waits for a running task to finish, ends the worker and deletes the
    // tasks still queued without running them. From inside a task it returns
    // at once; the worker ends when that task returns.
    void Stop()
    {
        if (worker_.active()) {
            {
                std::lock_guard<std::mutex> lock(shared_->mutex);
                *runStop_ = true;
            }
            shared_->wakeup.notify_all();
            worker_.finish();
        }
        ClearTasks();
    }

    // Deletes every queued task, front to back, without running it.
    void ClearTasks()
    {
        std::deque<std::unique_ptr<Task>> dropped;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            dropped.swap(shared_->queue);
        }
        while (!dropped.empty()) {
            dropped.pop_front();
        }
    }

private:
    // Lives as long as the object or a worker that still runs, whichever is
    // longer, so that an owner deleted from inside a task leaves no dangling state.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wakeup;
        std::deque<std::unique_ptr<Task>> queue;
    };

    static void run(const std::shared_ptr<Shared> &shared, const std::shared_ptr<bool> &stop,
                    Delegate *delegate)
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            shared->wakeup.wait(lock, [&] { return *stop || !shared->queue.empty(); });
            if (*stop) {
                return;
            }
            std::unique_ptr<Task> task = std::move(shared->queue.front());
            shared->queue.pop_front();
            lock.unlock();
            if (delegate) {
                detail::callReportingExceptions("KQueueThread task", true, [&] {
                    delegate->HandleTask(nullptr, task.get());
                    return true;
                });
            }
            // Deleted before the lock is taken again: a task whose destructor
            // posts to this queue must not deadlock.
            task.reset();
            lock.lock();
        }
    }

    Delegate *delegate_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<bool> runStop_;
    detail::WorkerThread worker_;
};

} // namespace dvbase

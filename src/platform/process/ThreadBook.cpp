/*
 * Runs each job on a thread of its own and holds that thread in a list until it is joined. A job
 * is marked ended under mutex_, which also guards the list and the stopped flag; only then does
 * joinEndedLocked join and drop it. start, joinEnded and stop reach that helper with the lock
 * held, while the work, the stop calls and the ended hook run without it.
 */
#include "platform/process/ThreadBook.h"

#include "platform/process/ShutdownList.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

struct ThreadBook::Job {
    std::thread thread;
    std::function<void()> stop;
    bool ended = false; // under the book's mutex
};

ThreadBook::ThreadBook(std::function<void()> ended, std::string name)
    : ended_(std::move(ended)), name_(std::move(name))
{
}

ThreadBook::~ThreadBook()
{
    // The job threads use this object's mutex and condition, so none may outlive it.
    stop(-1);
}

bool ThreadBook::start(std::function<void()> work, std::function<void()> stop)
{
    if (!work) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) {
        return false;
    }
    joinEndedLocked();
    auto job = std::make_shared<Job>();
    job->stop = std::move(stop);
    // Counted before the thread exists: a quick job could otherwise count itself out first, which
    // workerJoined would ignore, and the name would stay counted.
    workerStarted(name_);
    try {
        // The job's own shared pointer: the record lives until both the book
        // and the thread are done with it.
        job->thread = std::thread([this, job, work = std::move(work), name = name_]() mutable {
            work();
            work = nullptr; // what the work holds goes before the thread counts as ended
            workerJoined(name);
            std::function<void()> ended;
            {
                std::lock_guard<std::mutex> done(mutex_);
                job->ended = true;
                job->stop = nullptr;
                endedCondition_.notify_all();
                // Copied under the lock and called after it. The hook must not call into the book:
                // a joiner holds mutex_ while it waits for this thread to return.
                ended = ended_;
            }
            if (ended) {
                ended();
            }
        });
    } catch (const std::system_error &e) {
        workerJoined(name_);
        errno = e.code().value();
        return false;
    }
    // The lock held since the stopped_ check keeps a fast job from marking itself ended before it
    // is listed, and stop() from missing it.
    jobs_.push_back(std::move(job));
    return true;
}

int ThreadBook::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const std::shared_ptr<Job> &job : jobs_) {
        count += job->ended ? 0 : 1;
    }
    return count;
}

int ThreadBook::unjoined() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(jobs_.size());
}

void ThreadBook::joinEnded()
{
    std::lock_guard<std::mutex> lock(mutex_);
    joinEndedLocked();
}

void ThreadBook::joinEndedLocked()
{
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if ((*it)->ended) {
            if ((*it)->thread.joinable()) {
                (*it)->thread.join();
            }
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

bool ThreadBook::stop(int boundMs)
{
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        for (const std::shared_ptr<Job> &job : jobs_) {
            if (!job->ended && job->stop) {
                // Copies, since a job that ends meanwhile clears its own stop under the lock, and
                // the calls below are made without it.
                stops.push_back(job->stop);
            }
        }
    }
    for (const std::function<void()> &stop : stops) {
        stop();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const auto allEnded = [this] {
        for (const std::shared_ptr<Job> &job : jobs_) {
            if (!job->ended) {
                return false;
            }
        }
        return true;
    };
    if (boundMs < 0) {
        endedCondition_.wait(lock, allEnded);
    } else {
        endedCondition_.wait_for(lock, std::chrono::milliseconds(boundMs), allEnded);
    }
    // After a timeout this joins just the ended threads; the others stay listed, and the result is
    // false.
    joinEndedLocked();
    return jobs_.empty();
}

void ThreadBook::reopen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = false;
}

} // namespace platform

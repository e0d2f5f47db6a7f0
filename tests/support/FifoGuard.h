#pragma once
// A named pipe that a careless reader or writer would wait on for ever. While
// the guard lives, a watchdog lets such a reader go after `patience` (it opens
// the pipe for writing and closes it, which hands the reader an end of file)
// and such a writer too (it holds a read end open and drains what comes), so
// a faulty build fails its test instead of hanging it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace fifoguard {

class FifoGuard {
public:
    explicit FifoGuard(const std::string &path, std::chrono::seconds patience = std::chrono::seconds(30))
        : path_(path), created_(::mkfifo(path.c_str(), 0600) == 0)
    {
        watchdog_ = std::thread([this, patience] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, patience, [this] { return done_; })) {
                return;
            }
            intervened_ = true;
            const int drain = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            while (!done_) {
                lock.unlock();
                char sink[4096];
                while (drain >= 0 && ::read(drain, sink, sizeof sink) > 0) {
                }
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
                lock.lock();
                wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
            }
            if (drain >= 0) {
                ::close(drain);
            }
        });
    }
    ~FifoGuard()
    {
        finish();
        ::unlink(path_.c_str());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool created() const { return created_; }

    // Ends the watch; true when no reader had to be let go.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable()) {
            watchdog_.join();
        }
        return !intervened_;
    }

private:
    std::string path_;
    bool created_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool intervened_ = false;
    std::thread watchdog_;
};

} // namespace fifoguard

#pragma once
// The joinable thread under both worker classes: started once per run, joined
// by whoever stops it. A stop issued on the thread itself (a delegate that
// stops or deletes its owner) cannot join; the thread is then handed over and
// ends by itself once the current pass returns, so nothing deadlocks, and the
// program's quit joins it (see ProgramThreads.h).
#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace dvbase {
namespace detail {

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // True while a thread object is held (running, or ended and not joined).
    bool active() const { return thread_.joinable(); }
    // True when the caller is this worker thread.
    bool isCurrent() const;
    // Starts the thread; a failure throws std::system_error to the caller.
    void launch(std::function<void()> body);
    // Joins the thread, or hands it to the program's quit when called from
    // the thread itself.
    void finish();

private:
    std::thread thread_;
};

// Reports an exception that escaped a task or a loop pass; the worker goes on.
void reportEscapedException(const char *where, const char *what);

// Runs `fn`, reporting anything it throws. Returns `fallback` after a throw.
template <class Fn>
auto callReportingExceptions(const char *where, bool fallback, Fn &&fn) -> bool
{
    try {
        return fn();
    } catch (const std::exception &e) {
        reportEscapedException(where, e.what());
    } catch (...) {
        reportEscapedException(where, "unknown exception");
    }
    return fallback;
}

} // namespace detail
} // namespace dvbase

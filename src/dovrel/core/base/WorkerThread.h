#pragma once
// The joinable thread under both worker classes: started once per run, joined
// by whoever stops it. A stop issued on the thread itself (a delegate that
// stops or deletes its owner) cannot join; the thread is then handed over and
// ends by itself once the current pass returns, so nothing deadlocks, and the
// program's quit joins it (see ProgramThreads.h).
//
// Every such thread is counted in the process's census of workers while its
// body runs (platform/process/ShutdownList.h). When the application object is
// destroyed, the program's stop steps run once more and a worker that still
// runs then is a fault: it is logged loudly and marked, and the test programs
// fail on it.
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>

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
    // `owner` names it in the census (see ownerName).
    void launch(std::function<void()> body, const std::string &owner);
    // Joins the thread, or hands it to the program's quit when called from
    // the thread itself.
    void finish();

private:
    std::thread thread_;
};

// The name of the dynamic type of `object` ("DVIconCache"), or `fallback`
// for a null pointer.
template <class T>
std::string ownerName(const T *object, const char *fallback);
std::string demangledTypeName(const char *mangled);

// Installs, once per application object, the check made when it is
// destroyed (see above). Done by every worker's start; callable any time.
void watchApplicationEnd();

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

template <class T>
std::string ownerName(const T *object, const char *fallback)
{
    return object ? demangledTypeName(typeid(*object).name()) : std::string(fallback);
}

} // namespace detail
} // namespace dvbase

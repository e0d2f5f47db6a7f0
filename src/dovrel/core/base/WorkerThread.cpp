#include "dovrel/core/base/WorkerThread.h"

#include "dovrel/core/base/ProgramThreads.h"

#include <QtGlobal>

#include <future>

namespace dvbase {
namespace detail {

WorkerThread::~WorkerThread()
{
    finish();
}

bool WorkerThread::isCurrent() const
{
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void WorkerThread::launch(std::function<void()> body)
{
    // The body may end this object's owner at once (a first task that deletes
    // it): it starts only once the thread is stored here, so that neither the
    // store lands in freed memory nor the owner's end misses the thread.
    std::promise<void> stored;
    std::shared_future<void> mayStart = stored.get_future().share();
    thread_ = std::thread([mayStart, body = std::move(body)] {
        mayStart.wait();
        body();
    });
    stored.set_value();
}

void WorkerThread::finish()
{
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        keepUntilQuit(std::move(thread_));
    } else {
        thread_.join();
    }
}

void reportEscapedException(const char *where, const char *what)
{
    // Warnings reach the diagnostics log's app category through its Qt handler.
    qWarning("[thread] %s: exception escaped: %s", where, what ? what : "");
}

} // namespace detail
} // namespace dvbase

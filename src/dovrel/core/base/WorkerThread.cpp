#include "dovrel/core/base/WorkerThread.h"

#include <QtGlobal>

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
    thread_ = std::thread(std::move(body));
}

void WorkerThread::finish()
{
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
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

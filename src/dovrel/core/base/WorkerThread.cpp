#include "dovrel/core/base/WorkerThread.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "platform/process/ShutdownList.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <future>
#include <vector>

namespace dvbase {
namespace detail {

namespace {

// What the application's end gives the stop steps still listed.
constexpr int kApplicationEndBoundMs = 10000;

// The application object the check below is installed for.
std::atomic<const QCoreApplication *> g_watched{nullptr};

void checkWorkersAtApplicationEnd()
{
    g_watched.store(nullptr);
    // Qt's own pool is waited for only after the application has let go of
    // itself; its tasks post to the application, so they end here.
    if (QThreadPool *pool = QThreadPool::globalInstance()) { // none once the application is closing down
        pool->waitForDone(kApplicationEndBoundMs);
    }
    std::vector<std::string> unfinished;
    if (!platform::runShutdownSteps(kApplicationEndBoundMs, &unfinished)) {
        for (const std::string &name : unfinished) {
            qCritical("[thread] the stop of %s did not end its threads in time", name.c_str());
        }
    }
    std::vector<std::string> names;
    if (platform::workersRunning(&names) == 0) {
        return;
    }
    std::string list;
    for (const std::string &name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    // Such a worker may still reach the application's fonts, screens or
    // events while they go: its owner must stop it before this point.
    qCritical("[thread] FAULT: worker threads still run as the application object is destroyed: %s",
              list.c_str());
    platform::noteWorkerOutlivedApplication();
}

} // namespace

void watchApplicationEnd()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && g_watched.exchange(app) != app) {
        qAddPostRoutine(&checkWorkersAtApplicationEnd);
    }
}

std::string demangledTypeName(const char *mangled)
{
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name;
}

WorkerThread::~WorkerThread()
{
    finish();
}

bool WorkerThread::isCurrent() const
{
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void WorkerThread::launch(std::function<void()> body, const std::string &owner)
{
    watchApplicationEnd();
    // The body may end this object's owner at once (a first task that deletes
    // it): it starts only once the thread is stored here, so that neither the
    // store lands in freed memory nor the owner's end misses the thread.
    std::promise<void> stored;
    std::shared_future<void> mayStart = stored.get_future().share();
    platform::workerStarted(owner);
    try {
        thread_ = std::thread([mayStart, body = std::move(body), owner] {
            mayStart.wait();
            body();
            platform::workerJoined(owner);
        });
    } catch (...) {
        platform::workerJoined(owner);
        throw;
    }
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

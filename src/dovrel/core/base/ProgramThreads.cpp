#include "dovrel/core/base/ProgramThreads.h"

#include "platform/process/ThreadBook.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace dvbase {

namespace {

// What the application's destructor waits for jobs a shutdown left.
constexpr int kApplicationEndBoundMs = 10000;

platform::ThreadBook &programThreads()
{
    // Never destroyed: a thread it keeps still finds it.
    static auto *book = new platform::ThreadBook;
    return *book;
}

std::atomic<bool> g_routineAdded{false};

// Threads ending by themselves, joined at the stop. Never destroyed.
struct KeptThreads {
    std::mutex mutex;
    std::vector<std::thread> threads;
};

KeptThreads &keptThreads()
{
    static auto *kept = new KeptThreads;
    return *kept;
}

void stopAtApplicationEnd()
{
    if (!stopProgramThreads(kApplicationEndBoundMs)) {
        qWarning("[thread] a worker thread was still running when the application ended");
    }
}

} // namespace

bool startProgramThread(std::function<void()> work, std::function<void()> stop)
{
    errno = 0;
    if (QCoreApplication::instance() && !g_routineAdded.exchange(true)) {
        qAddPostRoutine(&stopAtApplicationEnd);
    }
    if (programThreads().start(std::move(work), std::move(stop))) {
        return true;
    }
    if (errno != 0) {
        qWarning("[thread] no worker thread: %s", std::strerror(errno));
    }
    return false;
}

int programThreadCount()
{
    return programThreads().running();
}

bool stopProgramThreads(int boundMs)
{
    const bool stopped = programThreads().stop(boundMs);
    std::vector<std::thread> ending;
    {
        std::lock_guard<std::mutex> lock(keptThreads().mutex);
        ending.swap(keptThreads().threads);
    }
    for (std::thread &thread : ending) {
        thread.join();
    }
    return stopped;
}

void keepUntilQuit(std::thread thread)
{
    if (!thread.joinable()) {
        return;
    }
    if (QCoreApplication::instance() && !g_routineAdded.exchange(true)) {
        qAddPostRoutine(&stopAtApplicationEnd);
    }
    std::lock_guard<std::mutex> lock(keptThreads().mutex);
    keptThreads().threads.push_back(std::move(thread));
}

namespace programthreads_detail {

void reopen()
{
    programThreads().reopen();
}

} // namespace programthreads_detail

} // namespace dvbase

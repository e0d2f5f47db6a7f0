#include "dovrel/core/base/ProgramThreads.h"

#include "platform/process/ThreadBook.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>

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
    return programThreads().stop(boundMs);
}

namespace programthreads_detail {

void reopen()
{
    programThreads().reopen();
}

} // namespace programthreads_detail

} // namespace dvbase

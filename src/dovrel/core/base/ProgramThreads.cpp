#include "dovrel/core/base/ProgramThreads.h"

#include "dovrel/core/base/WorkerThread.h"
#include "platform/process/ShutdownList.h"
#include "platform/process/ThreadBook.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace dvbase {

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

platform::ThreadBook &programThreads()
{
    // Never destroyed: a thread it keeps still finds it.
    static auto *book = new platform::ThreadBook;
    return *book;
}

// Whether the book's stop is in the program's shutdown list.
std::atomic<bool> g_threadsListed{false};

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

// Puts the stop of the book into the program's shutdown list (again after a
// run of the list took it out), and has the application's end check it.
void listForShutdown()
{
    detail::watchApplicationEnd();
    if (!g_threadsListed.exchange(true)) {
        platform::addShutdownStep("program jobs", [](int boundMs) {
            g_threadsListed.store(false);
            return stopProgramThreads(boundMs);
        });
    }
}

} // namespace

bool startProgramThread(std::function<void()> work, std::function<void()> stop)
{
    listForShutdown();
    errno = 0;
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
    listForShutdown();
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

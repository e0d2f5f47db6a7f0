#include "dovrel/settings/SettingsThreads.h"

#include "dovrel/core/base/WorkerThread.h"
#include "platform/process/ShutdownList.h"
#include "platform/process/ThreadBook.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <atomic>

namespace {

void joinEndedOnApplication();

// Never destroyed: the threads it keeps are joined before the application ends.
platform::ThreadBook &threadBook()
{
    static auto *book = new platform::ThreadBook(&joinEndedOnApplication, "settings job");
    return *book;
}

// An ended thread is joined soon on the GUI thread: without a join it keeps
// its stack until the next job starts.
void joinEndedOnApplication()
{
    postToApplication([] { threadBook().joinEnded(); });
}

// Whether the book's stop is in the program's shutdown list, which runs
// before the application object goes (and once more as it goes).
std::atomic<bool> g_listed{false};

} // namespace

bool startSettingsThread(std::function<void()> work, std::function<void()> stop)
{
    dvbase::detail::watchApplicationEnd();
    if (!g_listed.exchange(true)) {
        platform::addShutdownStep("settings jobs", [](int boundMs) {
            g_listed.store(false);
            return stopSettingsThreads(boundMs);
        });
    }
    return threadBook().start(std::move(work), std::move(stop));
}

int settingsThreadCount()
{
    return threadBook().running();
}

bool stopSettingsThreads(int boundMs)
{
    return threadBook().stop(boundMs < 0 ? 0 : boundMs);
}

void postToApplication(std::function<void()> call)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
    }
}

namespace settingsthreads_detail {

int unjoinedThreadCount()
{
    return threadBook().unjoined();
}

void resetAfterStop()
{
    threadBook().reopen();
}

} // namespace settingsthreads_detail

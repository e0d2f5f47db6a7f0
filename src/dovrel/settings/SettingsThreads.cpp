#include "dovrel/settings/SettingsThreads.h"

#include "platform/process/ThreadBook.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <atomic>

namespace {

// What the application's destructor waits for threads a shutdown left.
constexpr int kApplicationEndBoundMs = 10000;

void joinEndedOnApplication();

// Never destroyed: the threads it keeps are joined before the application ends.
platform::ThreadBook &threadBook()
{
    static auto *book = new platform::ThreadBook(&joinEndedOnApplication);
    return *book;
}

// An ended thread is joined soon on the GUI thread: without a join it keeps
// its stack until the next job starts.
void joinEndedOnApplication()
{
    postToApplication([] { threadBook().joinEnded(); });
}

std::atomic<bool> g_routineAdded{false};

void stopAtApplicationEnd()
{
    if (!stopSettingsThreads(kApplicationEndBoundMs)) {
        qWarning("settings: a worker thread was still running when the application ended");
    }
}

} // namespace

bool startSettingsThread(std::function<void()> work, std::function<void()> stop)
{
    if (QCoreApplication::instance() && !g_routineAdded.exchange(true)) {
        qAddPostRoutine(&stopAtApplicationEnd);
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

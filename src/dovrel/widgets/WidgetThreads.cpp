/*
 * Runs the widgets' jobs on one shared thread book, made on first use. The first start also
 * registers the shutdown step that stops them.
 */
#include "dovrel/widgets/WidgetThreads.h"

#include "dovrel/core/base/HttpGet.h"
#include "dovrel/core/base/WorkerThread.h"
#include "platform/process/ShutdownList.h"
#include "platform/process/ThreadBook.h"

#include <atomic>

namespace {

// Never destroyed: the program's shutdown list stops it before the
// application and the statics its jobs use go.
platform::ThreadBook &threadBook()
{
    static auto *book = new platform::ThreadBook(nullptr, "widget download");
    return *book;
}

std::atomic<bool> g_listed{false};

} // namespace

bool startWidgetThread(std::function<void()> work)
{
    dvbase::detail::watchApplicationEnd();
    // The exchange lets just one of several simultaneous callers register the step; the step
    // clears the flag when it runs.
    if (!g_listed.exchange(true)) {
        platform::addShutdownStep("widget downloads", [](int boundMs) {
            g_listed.store(false);
            return stopWidgetThreads(boundMs);
        });
    }
    return threadBook().start(std::move(work));
}

int widgetThreadCount()
{
    return threadBook().running();
}

bool stopWidgetThreads(int boundMs)
{
    // Downloads are told to abort before the wait; otherwise it could use up its bound on a slow
    // transfer.
    setHttpAbortAll(true);
    return threadBook().stop(boundMs < 0 ? 0 : boundMs);
}

namespace widgetthreads_detail {

void resetAfterStop()
{
    threadBook().reopen();
    setHttpAbortAll(false);
}

} // namespace widgetthreads_detail

#include "dovrel/widgets/WidgetThreads.h"

#include "dovrel/core/base/HttpGet.h"
#include "platform/process/ThreadBook.h"

namespace {

// Never destroyed: the program stops it before the statics its jobs use go.
platform::ThreadBook &threadBook()
{
    static auto *book = new platform::ThreadBook;
    return *book;
}

} // namespace

bool startWidgetThread(std::function<void()> work)
{
    return threadBook().start(std::move(work));
}

int widgetThreadCount()
{
    return threadBook().running();
}

bool stopWidgetThreads(int boundMs)
{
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

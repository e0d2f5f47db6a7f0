#include "dovrel/widgets/WidgetThreads.h"

#include "dovrel/core/base/HttpGet.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: a thread left behind by a bounded stop still finds it.
struct ThreadBook {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    bool stopped = false;
};

ThreadBook &threadBook()
{
    static auto *book = new ThreadBook;
    return *book;
}

} // namespace

bool startWidgetThread(std::function<void()> work)
{
    ThreadBook &book = threadBook();
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        if (book.stopped) {
            return false;
        }
        ++book.running;
    }
    std::thread([work = std::move(work), &book]() mutable {
        work();
        work = nullptr; // the thread's copies go before it counts as ended
        std::lock_guard<std::mutex> lock(book.mutex);
        --book.running;
        book.ended.notify_all();
    }).detach();
    return true;
}

int widgetThreadCount()
{
    ThreadBook &book = threadBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    return book.running;
}

bool stopWidgetThreads(int boundMs)
{
    ThreadBook &book = threadBook();
    std::unique_lock<std::mutex> lock(book.mutex);
    book.stopped = true;
    setHttpAbortAll(true);
    return book.ended.wait_for(lock, std::chrono::milliseconds(boundMs < 0 ? 0 : boundMs),
                               [&book] { return book.running == 0; });
}

namespace widgetthreads_detail {

void resetAfterStop()
{
    ThreadBook &book = threadBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    book.stopped = false;
    setHttpAbortAll(false);
}

} // namespace widgetthreads_detail

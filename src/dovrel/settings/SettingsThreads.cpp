#include "dovrel/settings/SettingsThreads.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// What the application's destructor waits for threads a shutdown left.
constexpr int kApplicationEndBoundMs = 10000;

struct Job {
    std::thread thread;
    std::function<void()> stop;
    bool ended = false; // under the book's mutex
};

// Never destroyed: a thread that outlived a bounded stop still finds it.
struct ThreadBook {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<std::shared_ptr<Job>> jobs;
    bool stopped = false;
    bool routineAdded = false;
};

ThreadBook &threadBook()
{
    static auto *book = new ThreadBook;
    return *book;
}

// Joins the threads whose work has ended (their join returns at once).
void joinEndedLocked(ThreadBook &book)
{
    for (auto it = book.jobs.begin(); it != book.jobs.end();) {
        if ((*it)->ended) {
            if ((*it)->thread.joinable()) {
                (*it)->thread.join();
            }
            it = book.jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void stopAtApplicationEnd()
{
    if (!stopSettingsThreads(kApplicationEndBoundMs)) {
        qWarning("settings: a worker thread was still running when the application ended");
    }
}

} // namespace

bool startSettingsThread(std::function<void()> work, std::function<void()> stop)
{
    ThreadBook &book = threadBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    if (book.stopped || !work) {
        return false;
    }
    joinEndedLocked(book);
    if (!book.routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(&stopAtApplicationEnd);
        book.routineAdded = true;
    }
    auto job = std::make_shared<Job>();
    job->stop = std::move(stop);
    try {
        job->thread = std::thread([job, work = std::move(work), &book]() mutable {
            work();
            work = nullptr; // what the work holds goes before the thread counts as ended
            {
                std::lock_guard<std::mutex> ended(book.mutex);
                job->ended = true;
                book.ended.notify_all();
            }
            // Joined soon on the GUI thread: an ended thread that is not
            // joined keeps its stack until the next job starts.
            postToApplication([&book] {
                std::lock_guard<std::mutex> lock(book.mutex);
                joinEndedLocked(book);
            });
        });
    } catch (const std::system_error &e) {
        qWarning("settings: no worker thread: %s", e.what());
        return false;
    }
    book.jobs.push_back(std::move(job));
    return true;
}

int settingsThreadCount()
{
    ThreadBook &book = threadBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    int running = 0;
    for (const std::shared_ptr<Job> &job : book.jobs) {
        running += job->ended ? 0 : 1;
    }
    return running;
}

bool stopSettingsThreads(int boundMs)
{
    ThreadBook &book = threadBook();
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        book.stopped = true;
        for (const std::shared_ptr<Job> &job : book.jobs) {
            if (!job->ended && job->stop) {
                stops.push_back(job->stop);
            }
        }
    }
    for (const std::function<void()> &stop : stops) {
        stop();
    }
    std::unique_lock<std::mutex> lock(book.mutex);
    const auto allEnded = [&book] {
        for (const std::shared_ptr<Job> &job : book.jobs) {
            if (!job->ended) {
                return false;
            }
        }
        return true;
    };
    const bool joined =
        book.ended.wait_for(lock, std::chrono::milliseconds(boundMs < 0 ? 0 : boundMs), allEnded);
    joinEndedLocked(book);
    for (const std::shared_ptr<Job> &job : book.jobs) {
        if (job->thread.joinable()) {
            job->thread.detach();
        }
    }
    book.jobs.clear();
    return joined;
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
    ThreadBook &book = threadBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    return static_cast<int>(book.jobs.size());
}

void resetAfterStop()
{
    ThreadBook &book = threadBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    book.stopped = false;
}

} // namespace settingsthreads_detail

/*
 * Exercises a queue that hands posted tasks to a delegate on a worker thread and then deletes
 * them. A task leaves its id in a shared journal twice: the recorder adds it to one list when
 * handling ends normally, and the task's destructor adds it to the other. The tests mostly wait on
 * the deletion list, because deletion is the last thing that happens to a task, and then compare
 * the lists with the expected ids. Stopping and deleting the queue are tried from outside and from
 * the worker itself.
 */
#include "dovrel/core/base/KQueueThread.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A task that records its life in a shared journal.
struct Journal {
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<int> deleted;
    void add(std::vector<int> &list, int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back(id);
    }
    // Copies the list under the lock, so a test can compare it while the worker still adds ids.
    // The list comes in by reference, so its contents are not read before the lock is held.
    std::vector<int> get(const std::vector<int> &list)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
};

struct JournalTask : BaseTask {
    JournalTask(Journal &j, int taskId) : BaseTask(kSaveDataTask), journal(j), id(taskId) {}
    ~JournalTask() override { journal.add(journal.deleted, id); }
    // A reference, so the journal must outlive the task. The tests declare the journal before the
    // queue, which makes it outlast tasks that the queue's destructor drops.
    Journal &journal;
    int id;
};

class Recorder : public dvbase::KQueueThread<BaseTask>::Delegate {
public:
    std::function<void(JournalTask *)> onTask;
    // Runs on the worker thread. The id goes into the ran list after onTask, so a task whose
    // onTask throws is missing there. The journal is reached through the task, not the queue, so
    // this still works when onTask has deleted the queue.
    void HandleTask(void *context, BaseTask *task) override
    {
        EXPECT_EQ(context, nullptr);
        auto *t = static_cast<JournalTask *>(task);
        if (onTask) {
            onTask(t);
        }
        t->journal.add(t->journal.ran, t->id);
    }
};

} // namespace

TEST(KQueueThread, RunsTasksPostedBeforeStartInOrderAndDeletesEach)
{
    Journal journal;
    Recorder recorder;
    dvbase::KQueueThread<BaseTask> queue(&recorder);
    for (int i = 1; i <= 3; ++i) {
        queue.PostTask(new JournalTask(journal, i));
    }
    queue.Start();
    queue.Start(); // a second start does nothing
    for (int i = 4; i <= 20; ++i) {
        queue.PostTask(new JournalTask(journal, i));
    }
    dvtest::waitSleeping([&] { return journal.get(journal.deleted).size() == 20; });
    std::vector<int> expected;
    for (int i = 1; i <= 20; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(journal.get(journal.ran), expected);
    EXPECT_EQ(journal.get(journal.deleted), expected);
    queue.Stop();
}

TEST(KQueueThread, StopWaitsForRunningTaskAndDropsTheRest)
{
    Journal journal;
    Recorder recorder;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    recorder.onTask = [&](JournalTask *t) {
        // A promise can be fulfilled once, so the signal is tied to task 1. Were a later task to
        // run by mistake, it would reach the journal and fail the comparison below.
        if (t->id == 1) {
            entered.set_value();
            released.wait();
        }
    };
    dvbase::KQueueThread<BaseTask> queue(&recorder);
    queue.Start();
    for (int i = 1; i <= 4; ++i) {
        queue.PostTask(new JournalTask(journal, i));
    }
    // Task 1 is now inside the handler and 2 to 4 are queued behind it, so the stop meets one
    // running task and three waiting ones.
    entered.get_future().wait();
    // Stop has to run on another thread: it blocks until task 1 ends, and this thread is the one
    // that releases task 1. The 50 ms timeout below shows that it is blocked.
    auto stopped = std::async(std::launch::async, [&] { queue.Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    stopped.get();
    EXPECT_EQ(journal.get(journal.ran), std::vector<int>{1});
    EXPECT_EQ(journal.get(journal.deleted), (std::vector<int>{1, 2, 3, 4}));
}

TEST(KQueueThread, StopWithoutStartOnlyDeletesQueuedTasks)
{
    Journal journal;
    Recorder recorder;
    {
        dvbase::KQueueThread<BaseTask> queue(&recorder);
        queue.PostTask(new JournalTask(journal, 7));
        queue.PostTask(new JournalTask(journal, 8));
        queue.Stop();
        EXPECT_EQ(journal.get(journal.deleted), (std::vector<int>{7, 8}));
        // The queue still accepts a task after Stop. It was never started, so 9 stays queued until
        // the scope ends.
        queue.PostTask(new JournalTask(journal, 9)); // the destructor drops this one
    }
    EXPECT_TRUE(journal.get(journal.ran).empty());
    EXPECT_EQ(journal.get(journal.deleted), (std::vector<int>{7, 8, 9}));
}

TEST(KQueueThread, StopFromInsideATaskReturnsAndTheQueueCanRestart)
{
    Journal journal;
    Recorder recorder;
    dvbase::KQueueThread<BaseTask> queue(&recorder);
    std::atomic<bool> stopReturned{false};
    recorder.onTask = [&](JournalTask *t) {
        if (t->id == 1) {
            queue.Stop();
            stopReturned = true;
        }
    };
    // Both tasks are queued before the start, so task 2 is certain to be waiting when task 1 calls
    // Stop. It is then dropped without running.
    queue.PostTask(new JournalTask(journal, 1));
    queue.PostTask(new JournalTask(journal, 2));
    queue.Start();
    dvtest::waitSleeping([&] { return journal.get(journal.deleted).size() == 2; });
    EXPECT_TRUE(stopReturned);
    EXPECT_EQ(journal.get(journal.ran), std::vector<int>{1});

    // Replaced only after both deletions were seen: task 1 has left the handler by then, so the
    // worker is not using the function while it changes.
    recorder.onTask = nullptr;
    queue.Start();
    queue.PostTask(new JournalTask(journal, 3));
    dvtest::waitSleeping([&] { return journal.get(journal.deleted).size() == 3; });
    EXPECT_EQ(journal.get(journal.ran), (std::vector<int>{1, 3}));
}

TEST(KQueueThread, OwnerDeletedFromInsideATaskDoesNotDeadlock)
{
    Journal journal;
    Recorder recorder;
    auto *queue = new dvbase::KQueueThread<BaseTask>(&recorder);
    std::promise<void> done;
    recorder.onTask = [&](JournalTask *) {
        // Runs on the queue's own worker, which cannot join itself. What follows uses the promise,
        // recorder and journal, which live on the test's stack and not in the queue.
        delete queue;
        done.set_value();
    };
    queue->PostTask(new JournalTask(journal, 1));
    queue->Start();
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The promise is set while the handler is still running, and the task is deleted later.
    // Waiting here keeps the journal and recorder alive until the worker has finished with them.
    dvtest::waitSleeping([&] { return journal.get(journal.deleted).size() == 1; });
    EXPECT_EQ(journal.get(journal.deleted), std::vector<int>{1});
}

// A body that ends its owner at once (the test above, with the task posted
// before the start) relies on the thread being stored before the body runs:
// the owner's end then finds it and detaches it, and the start never writes
// into the owner after it is gone. The body sees itself as the current worker.
TEST(WorkerThread, BodyRunsOnlyOnceTheThreadIsStored)
{
    // Thread timing varies, so a body that starts before the thread is stored might show up in
    // only a few rounds. A fresh promise is needed each time because it can be set once.
    for (int round = 0; round < 200; ++round) {
        dvbase::detail::WorkerThread worker;
        std::promise<bool> current;
        worker.launch([&] { current.set_value(worker.isCurrent()); }, "test worker");
        ASSERT_TRUE(current.get_future().get()) << "round " << round;
        worker.finish();
    }
}

TEST(KQueueThread, ExceptionFromATaskIsReportedAndTheWorkerGoesOn)
{
    Journal journal;
    Recorder recorder;
    recorder.onTask = [](JournalTask *t) {
        if (t->id == 1) {
            throw std::runtime_error("boom");
        }
    };
    dvbase::KQueueThread<BaseTask> queue(&recorder);
    queue.Start();
    queue.PostTask(new JournalTask(journal, 1));
    queue.PostTask(new JournalTask(journal, 2));
    dvtest::waitSleeping([&] { return journal.get(journal.deleted).size() == 2; });
    // The throw leaves the handler before the id is added, so 1 is missing here, yet the task is
    // still deleted.
    EXPECT_EQ(journal.get(journal.ran), std::vector<int>{2});
    EXPECT_EQ(journal.get(journal.deleted), (std::vector<int>{1, 2}));
}

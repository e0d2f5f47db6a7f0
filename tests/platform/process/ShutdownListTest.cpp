/*
 * Checks the process-wide list of shutdown steps: their order, the phase that holds the log back,
 * the time bound they share, and the census of jobs still running. addShutdownStep() lists a step,
 * and runShutdownSteps() takes it off, calls it with the milliseconds left and reads its result as
 * finished or not. Because the list outlives a single test, it is emptied before and after each
 * one.
 */
#include "platform/process/ShutdownList.h"
#include "platform/process/ThreadBook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ShutdownPhase;

// Leaves the list as the test found it: empty (the test program's own end
// runs whatever is left).
class ShutdownListTest : public ::testing::Test {
protected:
    void SetUp() override { platform::runShutdownSteps(10000); }
    void TearDown() override { platform::runShutdownSteps(10000); }
};

TEST_F(ShutdownListTest, RunsTheWorkersNewestFirstThenTheLogAndOnlyOnce)
{
    std::vector<std::string> order;
    auto record = [&order](const char *name) {
        return [&order, name](int) {
            order.push_back(name);
            return true;
        };
    };
    // Added first, the log would come last by the newest-first order alone; only the run limited
    // to the workers' phase below shows that the phase holds it back.
    platform::addShutdownStep("log", record("log"), ShutdownPhase::Log);
    platform::addShutdownStep("cache", record("cache"));
    const int removed = platform::addShutdownStep("gone", record("gone"));
    platform::addShutdownStep("downloads", record("downloads"));
    platform::removeShutdownStep(removed);
    // A step that lists another as it runs (a worker handing its thread over).
    platform::addShutdownStep("hand-over", [&order, record](int) {
        // "kept" is listed while the run is under way and is then the newest, so it goes next,
        // ahead of "downloads".
        order.push_back("hand-over");
        platform::addShutdownStep("kept", record("kept"));
        return true;
    });

    ASSERT_TRUE(platform::runShutdownSteps(10000, nullptr, ShutdownPhase::Workers));
    EXPECT_EQ(order, (std::vector<std::string>{"hand-over", "kept", "downloads", "cache"}));
    EXPECT_EQ(platform::shutdownStepCount(), 1) << "the log's step waits for its phase";

    ASSERT_TRUE(platform::runShutdownSteps(10000));
    EXPECT_EQ(order.back(), "log");
    EXPECT_EQ(platform::shutdownStepCount(), 0);
    ASSERT_TRUE(platform::runShutdownSteps(10000));
    // The five are hand-over, kept, downloads, cache and log; running the emptied list succeeds
    // and adds nothing.
    EXPECT_EQ(order.size(), 5u) << "each step runs once";
}

TEST_F(ShutdownListTest, AStepThatLeavesThreadsIsNamedAndTheRestStillRun)
{
    std::vector<int> bounds;
    platform::addShutdownStep("quick", [&bounds](int boundMs) {
        bounds.push_back(boundMs);
        return true;
    });
    // Listed last and so run first: bounds[0] is this step's and bounds[1] that of "quick", which
    // runs although this one failed.
    platform::addShutdownStep("stuck", [&bounds](int boundMs) {
        bounds.push_back(boundMs);
        return false;
    });
    std::vector<std::string> unfinished;
    EXPECT_FALSE(platform::runShutdownSteps(5000, &unfinished));
    EXPECT_EQ(unfinished, std::vector<std::string>{"stuck"});
    ASSERT_EQ(bounds.size(), 2u);
    // Each step gets what is left of the one bound, never more.
    EXPECT_LE(bounds[0], 5000);
    EXPECT_LE(bounds[1], bounds[0]);
    EXPECT_GE(bounds[1], 1);
}

TEST_F(ShutdownListTest, TheCensusCountsABooksJobsWhileTheyRun)
{
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::atomic<bool> running{false};
    platform::ThreadBook book(nullptr, "census test job");
    ASSERT_TRUE(book.start([&] {
        running = true;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return go; });
    }));
    // Bounded, so that a job that never gets going fails the test instead of hanging it.
    for (int i = 0; i < 60000 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(running);
    std::vector<std::string> names;
    // Only a lower limit and a search by name, so that other jobs in the process would not upset
    // the check.
    EXPECT_GE(platform::workersRunning(&names), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), "census test job x1"), names.end());
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex: otherwise the change and its notification could fall between the
        // job's check of go and its sleep, and the wake-up would be lost.
        go = true;
    }
    released.notify_all();
    // Must come after go is set, since the job cannot end before it sees it.
    ASSERT_TRUE(book.stop(-1));
    names.clear();
    platform::workersRunning(&names);
    EXPECT_EQ(std::find(names.begin(), names.end(), "census test job x1"), names.end());
}

} // namespace

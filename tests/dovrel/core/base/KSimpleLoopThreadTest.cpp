/*
 * Exercises a loop thread that calls its delegate with a pass number, waits for an interval and
 * repeats until the delegate returns false or the loop is stopped. The recorder notes the number
 * and time of a pass before running the test's own function, so passes that throw, stop the loop
 * or end it are counted too. Tests wait for a number of calls, stop the loop and then compare the
 * recorded numbers.
 */
#include "dovrel/core/base/KSimpleLoopThread.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class LoopRecorder : public dvbase::KSimpleLoopThread::Delegate {
public:
    std::function<bool(unsigned)> onLoop = [](unsigned) { return true; };
    bool OnLoop(void *context, unsigned iteration) override
    {
        EXPECT_EQ(context, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex);
            iterations.push_back(iteration);
            times.push_back(Clock::now());
        }
        // Called after the lock is released, so a test can still read the count while its function
        // runs or blocks.
        return onLoop(iteration);
    }
    std::size_t calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return iterations.size();
    }
    // Guards both vectors. The tests read them directly only when the loop has been stopped or is
    // in its hour-long wait.
    std::mutex mutex;
    std::vector<unsigned> iterations;
    std::vector<Clock::time_point> times;
};

} // namespace

TEST(KSimpleLoopThread, FirstCallIsImmediateAndStopEndsALongWait)
{
    LoopRecorder recorder;
    dvbase::KSimpleLoopThread loop(&recorder, 60 * 60 * 1000); // one hour between passes
    const auto started = Clock::now();
    loop.Start();
    dvtest::waitSleeping([&] { return recorder.calls() >= 1; });
    ASSERT_EQ(recorder.calls(), 1u);
    // The first pass does not wait for the interval (generous bound: far below one hour).
    EXPECT_LT(recorder.times[0] - started, std::chrono::minutes(1));
    auto stopped = std::async(std::launch::async, [&] { loop.Stop(); });
    // Stop must wake the waiting thread: if it sat out the interval, it would take up to an hour
    // and miss this limit.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(recorder.calls(), 1u);
}

TEST(KSimpleLoopThread, FalseOnTheFirstCallEndsTheLoop)
{
    LoopRecorder recorder;
    recorder.onLoop = [](unsigned) { return false; };
    dvbase::KSimpleLoopThread loop(&recorder, 0);
    loop.Start();
    dvtest::waitSleeping([&] { return recorder.calls() >= 1; });
    // With a zero interval a wrong second pass would follow at once, so a short sleep is enough to
    // expose it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.calls(), 1u);
    loop.Stop(); // only joins

    // A loop that ended on its own can be started again.
    loop.Start();
    dvtest::waitSleeping([&] { return recorder.calls() >= 2; });
    loop.Stop();
    // Two zeros, not 0 and 1: the numbering begins again with each start.
    EXPECT_EQ(recorder.iterations, (std::vector<unsigned>{0, 0}));
}

TEST(KSimpleLoopThread, ZeroIntervalKeepsCallingWithCountingIterations)
{
    LoopRecorder recorder;
    // True for 0 to 8 and false for 9, which gives ten calls. The loop ends by itself, so the
    // count does not depend on how soon Stop arrives.
    recorder.onLoop = [](unsigned iteration) { return iteration < 9; };
    dvbase::KSimpleLoopThread loop(&recorder, 0);
    loop.Start();
    dvtest::waitSleeping([&] { return recorder.calls() >= 10; });
    loop.Stop();
    std::vector<unsigned> expected;
    for (unsigned i = 0; i < 10; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(recorder.iterations, expected);
}

TEST(KSimpleLoopThread, StopFromInsideOnLoopReturns)
{
    LoopRecorder recorder;
    dvbase::KSimpleLoopThread loop(&recorder, 0);
    std::promise<void> returned;
    recorder.onLoop = [&](unsigned iteration) {
        if (iteration == 2) {
            loop.Stop();
            returned.set_value();
        }
        // Still asks for another pass, so the end must come from the Stop call. Passes 0, 1 and 2
        // have run by then, hence the three calls expected below.
        return true;
    };
    loop.Start();
    auto future = returned.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.calls(), 3u);
    loop.Stop();
}

TEST(KSimpleLoopThread, ExceptionInAPassIsReportedAndTheLoopGoesOn)
{
    LoopRecorder recorder;
    recorder.onLoop = [](unsigned iteration) {
        if (iteration == 0) {
            throw std::runtime_error("boom");
        }
        // Pass 0 throws, pass 1 goes on and pass 2 ends the loop. The number advances past the
        // failed pass instead of repeating it.
        return iteration < 2;
    };
    dvbase::KSimpleLoopThread loop(&recorder, 0);
    loop.Start();
    dvtest::waitSleeping([&] { return recorder.calls() >= 3; });
    loop.Stop();
    EXPECT_EQ(recorder.iterations, (std::vector<unsigned>{0, 1, 2}));
}

#include "dovrel/core/startup/ShutdownDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// Long enough that no busy machine holds this test's own thread past it
// between two of its steps.
constexpr int kGraceMs = 1000;

struct DeadlineCase {
    const char *name;
    bool sigterm;      // SIGTERM arrives
    bool begins;       // the GUI thread begins the shutdown within the grace time
    bool destroyed;    // the watcher goes at once (the shutdown is over)
    bool ends;         // the process is ended
};

class ShutdownDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ShutdownDeadlineTest, EndsOnlyWhenTheShutdownDoesNotBeginInTime)
{
    const DeadlineCase &c = GetParam();
    auto ended = std::make_shared<std::promise<std::string>>();
    std::future<std::string> why = ended->get_future();
    auto deadline = std::make_unique<ShutdownDeadline>(kGraceMs, [ended](const std::string &text) {
        ended->set_value(text);
    });
    ASSERT_TRUE(deadline->isRunning());
    if (c.sigterm) {
        deadline->signalReceived();
        deadline->signalReceived(); // a second signal starts no second wait
    }
    if (c.begins) {
        // The GUI thread gets to it a moment later, while the grace time runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(kGraceMs / 20));
        deadline->shutdownBegun();
    }
    if (c.destroyed) {
        deadline.reset();
    }
    // An end comes at the grace time; the cases that must not end watch for three times as long.
    const auto watched = std::chrono::milliseconds(c.ends ? 60000 : kGraceMs * 3);
    const bool didEnd = why.wait_for(watched) == std::future_status::ready;
    EXPECT_EQ(didEnd, c.ends);
    if (didEnd) {
        const std::string text = why.get();
        EXPECT_EQ(text.rfind("SIGTERM: the orderly shutdown did not begin within 1 s, the GUI thread is held "
                             "(last phase: ",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("); ending the process"), std::string::npos) << text;
    }
    deadline.reset(); // joins: the end action ran once at most
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShutdownDeadlineTest,
    ::testing::Values(DeadlineCase{"NoSignal", false, false, false, false},
                      DeadlineCase{"HeldGuiThread", true, false, false, true},
                      DeadlineCase{"ShutdownBegins", true, true, false, false},
                      // The orderly shutdown ends at once: the watcher's end is not held.
                      DeadlineCase{"ShutdownBeginsAndEnds", true, true, true, false},
                      DeadlineCase{"WatcherGoesFirst", true, false, true, false}),
    [](const ::testing::TestParamInfo<DeadlineCase> &info) { return std::string(info.param.name); });

// A shutdown that begins in time but hangs (a join or a save that never
// returns) is ended once the whole exit has taken its bound.
TEST(ShutdownDeadlineExitTest, AShutdownThatBeginsButDoesNotEndIsEndedAtTheExitBound)
{
    constexpr int kExitMs = 1500;
    auto ended = std::make_shared<std::promise<std::string>>();
    std::future<std::string> why = ended->get_future();
    auto deadline = std::make_unique<ShutdownDeadline>(
        kGraceMs, [ended](const std::string &text) { ended->set_value(text); }, kExitMs);
    ASSERT_TRUE(deadline->isRunning());
    const auto sent = std::chrono::steady_clock::now();
    deadline->signalReceived();
    deadline->shutdownBegun();
    ASSERT_EQ(why.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(kExitMs));
    const std::string text = why.get();
    EXPECT_EQ(text.rfind("SIGTERM: the orderly shutdown did not end within 1.5 s (last phase: ", 0), 0u) << text;
    EXPECT_NE(text.find("); ending the process"), std::string::npos) << text;
}

} // namespace

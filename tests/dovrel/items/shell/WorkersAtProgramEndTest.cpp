// A test program that ends while the icon cache's worker is busy measuring the
// desktop's cells in the application's font: its end stops and joins the
// worker before the application object goes, every time, on a busy machine.
// The program under test is this test program itself, run as a child with
// one of the child tests below selected.
#include "dovrel/core/base/KSimpleLoopThread.h"
#include "dovrel/items/shell/DVIconCache.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char kChildVariable[] = "DV_TEST_WORKERS_AT_END";

bool runAsChild(const char *role)
{
    const char *value = std::getenv(kChildVariable);
    return value && std::string(value) == role;
}

// Child: starts the process-wide cache's loop and fills its worker with full
// refreshes, then ends without stopping either.
TEST(WorkersAtProgramEndChild, LeavesTheIconCacheBusy)
{
    if (!runAsChild("icon-cache")) {
        GTEST_SKIP() << "run as a child by WorkersAtProgramEndTest";
    }
    DVIconCache &cache = DVIconCache::instance();
    cache.StartLoop();
    for (int i = 0; i < 50; ++i) {
        cache.PostRefreshAll(QStringList());
    }
}

class IdleLoop : public dvbase::KSimpleLoopThread::Delegate {
public:
    bool OnLoop(void *, unsigned) override { return true; }
};

// Child: a worker nobody owns any more, so nothing stops it: a fault the end
// of the program must name.
TEST(WorkersAtProgramEndChild, LeavesAnOwnerlessWorker)
{
    if (!runAsChild("ownerless")) {
        GTEST_SKIP() << "run as a child by WorkersAtProgramEndTest";
    }
    // Both leak on purpose: the thread still calls its delegate after main.
    auto *idle = new IdleLoop;
    auto *leaked = new dvbase::KSimpleLoopThread(idle, 10);
    leaked->Start();
}

std::string ownProgram()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

dvtest::ChildResult runChildTest(const char *role, const char *filter)
{
    dvtest::ChildOptions options;
    options.env[kChildVariable] = role;
    options.timeoutMs = 120000;
    return dvtest::runChild(ownProgram(), {std::string("--gtest_filter=") + filter}, options);
}

// Busy loops on half the cores beside the children, as on a loaded machine.
class BusyCores {
public:
    BusyCores()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                unsigned long spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    ++spins;
                }
                sink_ += spins;
            });
        }
    }
    ~BusyCores()
    {
        stop_ = true;
        for (std::thread &thread : threads_) {
            thread.join();
        }
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> sink_{0};
    std::vector<std::thread> threads_;
};

using WorkersAtProgramEndTest = dvtest::TempEnvTest;

TEST_F(WorkersAtProgramEndTest, AProgramEndingWithTheIconCacheBusyExitsCleanlyEveryTime)
{
    BusyCores load;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const dvtest::ChildResult result = runChildTest("icon-cache", "WorkersAtProgramEndChild.LeavesTheIconCacheBusy");
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.signal, 0) << result.err;
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        ASSERT_EQ(result.err.find("FAULT"), std::string::npos) << result.err;
    }
}

TEST_F(WorkersAtProgramEndTest, AWorkerLeftRunningFailsTheProgramAndIsNamed)
{
    const dvtest::ChildResult result = runChildTest("ownerless", "WorkersAtProgramEndChild.LeavesAnOwnerlessWorker");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << "the test itself passed\n" << result.out;
    EXPECT_NE(result.err.find("FAULT: still running after the last test"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("IdleLoop loop x1"), std::string::npos) << "named by its owner\n" << result.err;
}

} // namespace

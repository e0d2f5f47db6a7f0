// A watched child's output: the first bytes it prints are kept for the
// failure box and the log, and nothing it or a program it starts prints
// afterwards piles up in this process's memory or blocks the writer.
#include "platform/process/WatchedChild.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

class WatchedChildTest : public dvtest::TempEnvTest {
protected:
    // Starts `/bin/sh -c script`.
    WatchedChild start(const std::string &script)
    {
        WatchedChild child;
        EXPECT_EQ(startWatchedChild("/bin/sh", {"-c", script}, currentEnvironment(), "", child), kOk);
        return child;
    }

    // True once `path` exists (waits up to a minute).
    static bool waitForFile(const std::string &path)
    {
        return dvtest::waitSleeping([&] { return ::access(path.c_str(), F_OK) == 0; });
    }
};

// The opener prints why it failed and ends; the application it started goes
// on printing megabytes to the same standard error for a while. The failure
// text is read; the memory behind the descriptor stays at its fixed size; the
// application's writes fail at once rather than block, so it runs to its end.
TEST_F(WatchedChildTest, AProgramTheOpenerLeavesBehindNeitherGrowsTheOutputNorBlocks)
{
    const std::string done = env().path("grandchild.done");
    const std::string script =
        "echo 'xdg-open: no method available for opening song.mp3' >&2\n"
        "( /bin/sleep 0.3; line=$(printf '%0512d' 0); i=0\n"
        "  while [ $i -lt 8000 ]; do echo \"$line\" >&2; echo \"$line\"; i=$((i+1)); done\n"
        "  echo ok > '" + done + "' ) &\n"
        "exit 3\n";
    const WatchedChild child = start(script);
    ASSERT_GT(child.pid, 0);
    // A second handle on the same memory file, to look at it after the wait.
    const int view = ::dup(child.outputFd);
    ASSERT_GE(view, 0);

    const WatchedExit end = waitWatchedChild(child, 2048);
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 3);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.output, "xdg-open: no method available for opening song.mp3\n");

    // About 8 MiB went to the descriptor after the opener's end.
    ASSERT_TRUE(waitForFile(done)) << "the program the opener left behind was blocked";
    struct stat st {};
    ASSERT_EQ(::fstat(view, &st), 0);
    EXPECT_EQ(std::size_t(st.st_size), kWatchedOutputBytes);
    EXPECT_LE(std::size_t(st.st_blocks) * 512u, kWatchedOutputBytes);
    // Sealed: not even a program holding the descriptor can make it grow.
    EXPECT_NE(::ftruncate(view, off_t(64) << 20), 0);
    EXPECT_EQ(errno, EPERM);
    ::close(view);
}

// Whatever the size of the writes, the first bytes are kept exactly.
TEST_F(WatchedChildTest, TheFirstBytesAreKeptWhateverTheWritesSize)
{
    struct Row {
        const char *why;
        int pieces;    // writes
        int pieceSize; // bytes each, the last one a newline
    };
    const Row rows[] = {
        {"one write larger than the file", 1, 10000},
        {"many small writes", 200, 100},
        {"writes that end across the kept part's end", 7, 700},
        {"less than the kept part", 3, 50},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const std::string script = "line=$(printf '%0" + std::to_string(row.pieceSize - 1) +
                                   "d' 0); i=0; while [ $i -lt " + std::to_string(row.pieces) +
                                   " ]; do echo \"$line\" >&2; i=$((i+1)); done; exit 1\n";
        const WatchedExit end = waitWatchedChild(start(script), 2048);
        std::string expected;
        for (int i = 0; i < row.pieces; ++i) {
            expected += std::string(std::size_t(row.pieceSize - 1), '0') + "\n";
        }
        expected.resize(std::min<std::size_t>(expected.size(), 2048));
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_EQ(end.output, expected);
    }
}

// Quitting ends the wait at once; the child is neither killed nor reaped.
TEST_F(WatchedChildTest, AStopEndsTheWaitAndLeavesTheChildRunning)
{
    const WatchedChild child = start("exec /bin/sleep 120");
    ASSERT_GT(child.pid, 0);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(stop, 0);
    std::thread stopper([stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(stop, &one, sizeof one), ssize_t(sizeof one));
    });
    const WatchedExit end = waitWatchedChild(child, 2048, stop);
    stopper.join();
    EXPECT_FALSE(end.ended);
    EXPECT_EQ(::kill(child.pid, 0), 0) << "still running";
    int status = 0;
    EXPECT_EQ(::waitpid(child.pid, &status, WNOHANG), 0) << "not reaped";

    ::kill(child.pid, SIGKILL);
    EXPECT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ::close(stop);
}

// With a stop that never comes, the child's end is what ends the wait.
TEST_F(WatchedChildTest, TheChildsEndEndsAWaitThatCouldBeStopped)
{
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(stop, 0);
    const WatchedExit end = waitWatchedChild(start("/bin/sleep 0.2; echo bye; exit 7"), 2048, stop);
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 7);
    EXPECT_EQ(end.output, "bye\n");
    ::close(stop);
}

} // namespace

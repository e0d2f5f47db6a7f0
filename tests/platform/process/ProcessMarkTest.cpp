#include "platform/process/ProcessMark.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using platform::ProcessMark;

struct ParseCase {
    const char *text;
    bool ok;
    pid_t pid;
    unsigned long long start;
};

const ParseCase kParseCases[] = {
    // What the updater writes.
    {"closing pid=4242 start=981234", true, 4242, 981234},
    // Words in any order, on lines of their own, with a line break at the end.
    {"start=7\npid=12\n", true, 12, 7},
    // An older updater's flag names no process.
    {"closing", false, 0, 0},
    {"", false, 0, 0},
    // Half a mark is none.
    {"closing pid=4242", false, 0, 0},
    // Words that are no whole positive number.
    {"pid=-1 start=5", false, 0, 0},
    {"pid=0 start=5", false, 0, 0},
    {"pid=12x start=5", false, 0, 0},
    {"pid=12 start=", false, 0, 0},
    // An id too large for a process.
    {"pid=99999999999 start=5", false, 0, 0},
    // A start past 64 bits.
    {"pid=12 start=99999999999999999999", false, 0, 0},
    // Two ids: which would be meant?
    {"pid=12 pid=13 start=5", false, 0, 0},
};

TEST(ProcessMarkTest, ParsesOnlyAWholeMark)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.text);
        ProcessMark mark;
        ASSERT_EQ(platform::parseProcessMark(c.text, mark), c.ok);
        if (c.ok) {
            EXPECT_EQ(mark.pid, c.pid);
            EXPECT_EQ(mark.startTicks, c.start);
        }
    }
}

TEST(ProcessMarkTest, NamesThisRunUntilAnotherStartTakesItsId)
{
    const ProcessMark self = platform::ownProcessMark();
    ASSERT_EQ(self.pid, ::getpid());
    ASSERT_GT(self.startTicks, 0u);
    ProcessMark parsed;
    ASSERT_TRUE(platform::parseProcessMark("closing " + platform::formatProcessMark(self), parsed));
    EXPECT_EQ(parsed, self);
    EXPECT_TRUE(platform::processMarkIsLive(self));
    ProcessMark reused = self;
    reused.startTicks += 1;
    EXPECT_FALSE(platform::processMarkIsLive(reused)) << "the same id started at another time is another run";
    ProcessMark parent;
    ASSERT_TRUE(platform::markOfProcess(::getppid(), parent));
    EXPECT_LE(parent.startTicks, self.startTicks) << "a parent starts first";
    EXPECT_FALSE(platform::markOfProcess(0, parent));
}

} // namespace

#include "dovrel/core/startup/UpdateClosingFlag.h"

#include "platform/process/ProcessMark.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::ProcessMark;

// The mark of a process that has ended (a child started and waited for).
ProcessMark markOfEndedProcess()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return ProcessMark();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        char go = 0;
        ::close(pipeFds[1]);
        (void)::read(pipeFds[0], &go, 1); // held until its mark is read
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    ProcessMark mark;
    platform::markOfProcess(child, mark);
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return mark;
}

enum class Named { ThisRun, ThisPidOtherStart, LiveOther, EndedRun, None, Garbage, OtherWords };

struct FlagCase {
    const char *name;
    Named named;
    bool quits;   // this run ends
    bool removed; // the flag is gone afterwards (a removable file)
};

const FlagCase kCases[] = {
    // The updater's request for this very run.
    {"this run", Named::ThisRun, true, true},
    // Same id, other start: the id was given to this run after the one the flag closes.
    {"a reused id", Named::ThisPidOtherStart, false, true},
    // Another run that still goes (another session's program) takes its own flag.
    {"another live run", Named::LiveOther, false, false},
    // The run it closed is over: a leftover, tidied away.
    {"a run that is over", Named::EndedRun, false, true},
    // An older updater's plain "closing" names no run: never ends one.
    {"no run", Named::None, false, true},
    // Words naming no run: not for this run, and the hand-over's file goes.
    {"unreadable words", Named::Garbage, false, true},
    {"other words", Named::OtherWords, false, true},
};

class UpdateClosingFlagTest : public dvtest::TempEnvTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(UpdateClosingFlagTest, EndsOnlyTheRunItNames)
{
    const FlagCase &c = GetParam();
    const ProcessMark self = platform::ownProcessMark();
    ASSERT_GT(self.pid, 0);
    std::string text = "closing";
    ProcessMark other;
    switch (c.named) {
    case Named::ThisRun:
        text += " " + platform::formatProcessMark(self);
        break;
    case Named::ThisPidOtherStart:
        other = self;
        other.startTicks += 1;
        text += " " + platform::formatProcessMark(other);
        break;
    case Named::LiveOther:
        ASSERT_TRUE(platform::markOfProcess(::getppid(), other));
        text += " " + platform::formatProcessMark(other);
        break;
    case Named::EndedRun:
        other = markOfEndedProcess();
        ASSERT_GT(other.pid, 0);
        text += " " + platform::formatProcessMark(other);
        break;
    case Named::None:
        break;
    case Named::Garbage:
        text += " pid=abc start=";
        break;
    case Named::OtherWords:
        text = "closing time is at six";
        break;
    }
    const std::string path = env().path("update_closing.flag");
    ASSERT_TRUE(dvtest::writeFile(path, text));
    UpdateClosingFlag flag(self);
    EXPECT_EQ(flag.asksToQuit(path), c.quits) << text;
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st) != 0, c.removed);
    // A flag that did not end this run does not end it at a later look either.
    if (!c.quits) {
        EXPECT_FALSE(flag.asksToQuit(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateClosingFlagTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FlagCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Where others may create files (a shared data root), only a regular file of
// the user's own ends the run, however well it names it; it is left alone.
TEST(UpdateClosingFlagOwnerTest, AStrangersFileOrALinkNamingThisRunIsIgnored)
{
    dvtest::TestEnv env;
    const ProcessMark self = platform::ownProcessMark();
    ASSERT_GT(self.pid, 0);
    const std::string text = "closing " + platform::formatProcessMark(self);
    const std::string path = env.path("update_closing.flag");
    struct stat st {};

    // A link to a file of the user's own that names this run.
    const std::string target = env.path("elsewhere/update_closing.flag");
    ASSERT_TRUE(dvtest::writeFile(target, text));
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    UpdateClosingFlag flag(self);
    EXPECT_FALSE(flag.asksToQuit(path));
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "the link is left";
    EXPECT_EQ(::stat(target.c_str(), &st), 0) << "its target is left";
    ASSERT_EQ(::unlink(path.c_str()), 0);

    // Another user's file (made by root for the test).
    ASSERT_TRUE(dvtest::writeFile(path, text));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(flag.asksToQuit(path));
        EXPECT_FALSE(flag.asksToQuit(path));
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "a stranger's file is left";
        ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
    }
    // The user's own file still ends the run, and goes.
    EXPECT_TRUE(flag.asksToQuit(path));
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
}

} // namespace

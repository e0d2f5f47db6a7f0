// What a run leaves when its guard alone is killed: a descendant that moved
// to a session or group of its own comes back to the waiting process (a child
// subreaper) and is ended by it; a program handed over by design (started
// detached, no run's tag) runs on there and is reaped when it ends. Each case
// runs in a process of its own: being a subreaper stays with it.
#include "platform/process/ChildStop.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessMark.h"
#include "platform/process/RunOrphans.h"
#include "platform/process/TiedChild.h"
#include "support/ChildProcess.h"
#include "support/RunDescendants.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RunOrphansTest : public dvtest::TempEnvTest {};

// The state letter of `pid` ('Z' a zombie), 0 when there is no such process.
char stateOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

} // namespace

TEST_F(RunOrphansTest, WhatARunWhoseGuardWasKilledLeftEndsAndNothingElseDoes)
{
    const std::string dir = env().path("run");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string handedOver = env().path("handed-over.pid");
    const int code = dvtest::inForkedProcess([&] {
        platform::startRunOrphanReaper();
        // A program the user opened: started detached, it comes to this
        // process when its starter ends, and runs on.
        pid_t opened = 0;
        if (platform::startDetached("/bin/sh", {"-c", "echo $$ > '" + handedOver + "'; exec sleep 600"},
                                    platform::currentEnvironment(), std::string(), &opened) != platform::kOk) {
            return 3;
        }
        // A run whose program starts one sleeper in a group of its own and
        // one in a session of its own.
        dvtest::RunDescendants descendants(dir);
        const std::vector<std::string> command = descendants.command(false);
        const platform::ExecArray argv(command);
        platform::TiedChildStart start;
        start.program = command[0].c_str();
        start.argv = argv.get();
        pid_t guard = -1;
        if (platform::startTiedChild(start, guard) != platform::kOk || !descendants.started()) {
            return 4;
        }
        // The guard alone is killed: its group's kill (as the waiter does)
        // cannot reach what moved out of the group.
        ::kill(guard, SIGKILL);
        int status = 0;
        platform::waitForChild(guard, true, 60000, status);
        if (!descendants.gone()) {
            return 5; // outlived its watcher
        }
        // The program handed over runs on, and once it ends it is reaped.
        pid_t pid = 0;
        if (!dvtest::waitSleeping([&] {
                std::ifstream in(handedOver);
                return bool(in >> pid) && pid > 0;
            }) ||
            stateOf(pid) == 0 || stateOf(pid) == 'Z') {
            return 6;
        }
        ::kill(pid, SIGTERM);
        if (!dvtest::waitSleeping([&] { return stateOf(pid) == 0; })) {
            return 7; // left a zombie
        }
        platform::stopRunOrphanReaper(5000);
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// The program's end ends what its runs left and is still there, and only
// that: a process of its own (not a run's) adopted at that moment runs on.
TEST_F(RunOrphansTest, TheProgramsEndEndsWhatItsRunsLeft)
{
    const std::string tagged = env().path("tagged.pid");
    const std::string plain = env().path("plain.pid");
    const int code = dvtest::inForkedProcess([&] {
        platform::startRunOrphanReaper();
        // Two orphans arrive, as from a killed guard: one with this process's
        // run tag in its environment, one without.
        platform::Environment withTag = platform::currentEnvironment();
        const std::string tag = platform::runTagEntry();
        withTag[tag.substr(0, tag.find('='))] = tag.substr(tag.find('=') + 1);
        if (platform::startDetached("/bin/sh", {"-c", "echo $$ > '" + tagged + "'; exec sleep 600"}, withTag) !=
                platform::kOk ||
            platform::startDetached("/bin/sh", {"-c", "echo $$ > '" + plain + "'; exec sleep 600"},
                                    platform::currentEnvironment()) != platform::kOk) {
            return 3;
        }
        pid_t a = 0;
        pid_t b = 0;
        if (!dvtest::waitSleeping([&] {
                std::ifstream ta(tagged);
                std::ifstream pb(plain);
                return bool(ta >> a) && bool(pb >> b) && a > 0 && b > 0;
            })) {
            return 4;
        }
        // A tagged orphan goes at once, even before the end.
        if (!dvtest::waitSleeping([&] { return stateOf(a) == 0; })) {
            return 5;
        }
        platform::stopRunOrphanReaper(5000);
        const bool plainRuns = stateOf(b) != 0 && stateOf(b) != 'Z';
        ::kill(b, SIGKILL);
        ::waitpid(b, nullptr, 0);
        return plainRuns ? 0 : 6;
    });
    EXPECT_EQ(code, 0);
}

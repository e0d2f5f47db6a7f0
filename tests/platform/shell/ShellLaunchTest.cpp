#include "platform/shell/ShellLaunch.h"
#include "platform/shell/ShellLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace platform;

namespace {

class ShellLaunchTest : public dvtest::TempEnvTest {};

TEST_F(ShellLaunchTest, CommandsByKindOfItem)
{
    const std::string doc = env().path("desk/notes.txt");
    dvtest::writeFile(doc, "hi");
    const std::string program = env().path("desk/run");
    dvtest::writeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    ShortcutInfo launcher;
    launcher.target = program;
    launcher.arguments = "--a \"b c\"";
    launcher.workingDir = env().path("work");
    const std::string desktopFile = env().path("desk/Run.desktop");
    ASSERT_EQ(kOk, writeDesktopShortcut(desktopFile, launcher));

    LaunchCommand cmd;
    ASSERT_EQ(kOk, buildLaunchCommand(doc, cmd));
    EXPECT_EQ(desktopOpenerProgram(), cmd.program);
    EXPECT_EQ(std::vector<std::string>{doc}, cmd.args);

    ASSERT_EQ(kOk, buildLaunchCommand(program, cmd));
    EXPECT_EQ(program, cmd.program);
    EXPECT_TRUE(cmd.args.empty());

    ASSERT_EQ(kOk, buildLaunchCommand(desktopFile, cmd));
    EXPECT_EQ(program, cmd.program);
    EXPECT_EQ((std::vector<std::string>{"--a", "b c"}), cmd.args);
    EXPECT_EQ(launcher.workingDir, cmd.workingDir);

    EXPECT_EQ(kFileNotFound, buildLaunchCommand(env().path("gone"), cmd));
    EXPECT_EQ(kInvalidParameter, buildLaunchCommand("", cmd));
}

TEST_F(ShellLaunchTest, ElectronVariableLeftOutOnlyWhenSet)
{
    EXPECT_EQ(0u, launchEnvironment({{"ELECTRON_RUN_AS_NODE", "1"}, {"A", "b"}}).count("ELECTRON_RUN_AS_NODE"));
    EXPECT_EQ(1u, launchEnvironment({{"ELECTRON_RUN_AS_NODE", ""}}).count("ELECTRON_RUN_AS_NODE"));
}

TEST_F(ShellLaunchTest, LaunchedProgramDoesNotInheritElectronVariable)
{
    env().setVar("ELECTRON_RUN_AS_NODE", "1");
    const std::string out = env().path("out.txt");
    const std::string program = env().path("desk/probe");
    dvtest::writeFile(program, "#!/bin/sh\necho \"[${ELECTRON_RUN_AS_NODE-unset}] $1 $(pwd)\" > \"$2.tmp\"\n"
                               "mv \"$2.tmp\" \"$2\"\n");
    ::chmod(program.c_str(), 0755);
    ShortcutInfo launcher;
    launcher.target = program;
    launcher.arguments = "hello \"" + out + "\"";
    launcher.workingDir = env().root();
    const std::string desktopFile = env().path("desk/Probe.desktop");
    ASSERT_EQ(kOk, writeDesktopShortcut(desktopFile, launcher));

    ASSERT_EQ(kOk, launchPath(desktopFile));
    for (int i = 0; i < 3000 && dvtest::readFile(out).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ("[unset] hello " + env().root() + "\n", dvtest::readFile(out));
    EXPECT_STREQ("1", ::getenv("ELECTRON_RUN_AS_NODE"));
}

} // namespace

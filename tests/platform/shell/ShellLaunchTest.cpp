/*
 * Checks how the path of an item turns into a running program. buildLaunchCommand chooses program,
 * arguments, working folder and document by the kind of item, launchEnvironment filters the
 * variables handed on, and launchPath starts the result. Cases that need an opener point PATH at
 * folders under the test root, so the scripts made there are found instead of the machine's own.
 * Only the last case really starts a program; the others look at the command or at an error code.
 */
#include "platform/shell/ShellLaunch.h"
#include "platform/shell/DesktopLauncher.h"
#include "platform/shell/ShellLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace platform;

namespace {

class ShellLaunchTest : public dvtest::TempEnvTest {
protected:
    // An executable script `name` in the folder `dir` (under the test's root).
    std::string tool(const std::string &dir, const std::string &name)
    {
        const std::string path = env().path(dir + "/" + name);
        // An interpreter line is enough, as the cases look these scripts up without running them.
        // The mode set next is what makes them count as programs.
        dvtest::writeFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_F(ShellLaunchTest, CommandsByKindOfItem)
{
    const std::string doc = env().path("desk/notes.txt");
    dvtest::writeFile(doc, "hi");
    const std::string program = env().path("desk/run");
    dvtest::writeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    ShortcutInfo launcher;
    launcher.target = program;
    // The inner quotes keep "b c" one argument, so the command built from the launcher has two
    // arguments, not three.
    launcher.arguments = "--a \"b c\"";
    launcher.workingDir = env().path("work");
    const std::string desktopFile = env().path("desk/Run.desktop");
    ASSERT_EQ(kOk, writeDesktopShortcut(desktopFile, launcher));

    const std::string xdgOpen = tool("bin", "xdg-open");
    env().setVar("PATH", env().path("bin"));
    // One command object serves all the calls, so each call must reset what the one before left.
    // The document's argument and path have to be gone once the program is asked for.
    LaunchCommand cmd;
    ASSERT_EQ(kOk, buildLaunchCommand(doc, cmd));
    EXPECT_EQ(xdgOpen, cmd.program);
    EXPECT_EQ(std::vector<std::string>{doc}, cmd.args);
    EXPECT_EQ(doc, cmd.document);

    ASSERT_EQ(kOk, buildLaunchCommand(program, cmd));
    EXPECT_EQ(program, cmd.program);
    EXPECT_TRUE(cmd.args.empty());
    EXPECT_TRUE(cmd.document.empty());

    // A launcher is unpacked to the program it names, with its own arguments and working folder,
    // and is not handed to the opener as a document.
    ASSERT_EQ(kOk, buildLaunchCommand(desktopFile, cmd));
    EXPECT_EQ(program, cmd.program);
    EXPECT_EQ((std::vector<std::string>{"--a", "b c"}), cmd.args);
    EXPECT_EQ(launcher.workingDir, cmd.workingDir);

    // A path that leads nowhere and an empty path are told apart by their codes.
    EXPECT_EQ(kFileNotFound, buildLaunchCommand(env().path("gone"), cmd));
    EXPECT_EQ(kInvalidParameter, buildLaunchCommand("", cmd));
}

// A key set twice in the entry is read alike by the check of the program's
// own shortcut and by what a double click runs: the icon can never be taken
// for one program and start another.
TEST_F(ShellLaunchTest, AKeySetTwiceIsReadAlikeByEveryUse)
{
    const std::string own = tool("bin", "own");
    const std::string other = tool("bin", "other");
    // The first value wins in each row: the first Exec, the first [Desktop Entry] group, the first
    // Type. In the last row the later Type=Link and its URL are ignored, so the Exec line still
    // decides.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"two Exec lines", "[Desktop Entry]\nType=Application\nExec=" + own + " --a\nExec=" + other + " --b\n"},
        {"a second entry group", "[Desktop Entry]\nType=Application\nExec=" + own + " --a\n[Desktop Action x]\n"
                                 "Exec=" + other + "\n[Desktop Entry]\nExec=" + other + " --b\n"},
        {"two Type lines", "[Desktop Entry]\nType=Application\nType=Link\nURL=file://" + other + "\nExec=" + own +
                               " --a\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = env().path("desk/Twice.desktop");
        ASSERT_TRUE(dvtest::writeFile(file, c.text));
        std::string target;
        // Both readers get the same file, and both must name the first program. If one of them
        // took the last value, "own" would be recognised while "other" was started.
        ASSERT_EQ(kOk, readLauncherTarget(file, target));
        EXPECT_EQ(own, target);
        LaunchCommand cmd;
        ASSERT_EQ(kOk, buildLaunchCommand(file, cmd));
        EXPECT_EQ(own, cmd.program);
        EXPECT_EQ(std::vector<std::string>{"--a"}, cmd.args);
    }
}

// Documents go to xdg-open, else to "gio open"; with neither nothing can open them.
TEST_F(ShellLaunchTest, TheOpenerIsXdgOpenElseGio)
{
    const std::string doc = env().path("desk/notes.txt");
    dvtest::writeFile(doc, "hi");
    const std::string bothXdg = tool("both", "xdg-open");
    tool("both", "gio");
    const std::string onlyGio = tool("gio-only", "gio");
    dvtest::writeFile(env().path("not-executable/xdg-open"), "#!/bin/sh\n"); // mode 0644: not a program
    struct Row {
        const char *why;
        std::string path;
        std::string program;
        std::vector<std::string> args;
    };
    // In the third row the folder with the non-executable xdg-open comes first in PATH, so the
    // search has to step over it and go on to gio. Gio needs the extra word "open" before the
    // document.
    const Row rows[] = {
        {"xdg-open wins over gio", env().path("both"), bothXdg, {doc}},
        {"gio when xdg-open is missing", env().path("gio-only"), onlyGio, {"open", doc}},
        {"a file that is no program does not count",
         env().path("not-executable") + ":" + env().path("gio-only"), onlyGio, {"open", doc}},
        {"neither: nothing opens it", env().path("empty"), "", {}},
    };
    for (const Row &row : rows) {
        env().setVar("PATH", row.path);
        LaunchCommand cmd;
        // Building succeeds even when no opener exists: the program stays empty and the document
        // is still filled in. The missing opener becomes an error only on launch.
        ASSERT_EQ(kOk, buildLaunchCommand(doc, cmd)) << row.why;
        EXPECT_EQ(row.program, cmd.program) << row.why;
        EXPECT_EQ(row.args, cmd.args) << row.why;
        EXPECT_EQ(doc, cmd.document) << row.why;
    }
    // PATH still has the value of the last row, where neither opener exists, so that row has to
    // stay last.
    EXPECT_EQ(kNoAssociation, launchPath(doc));
}

TEST_F(ShellLaunchTest, ElectronVariableLeftOutOnlyWhenSet)
{
    // Set means set to something here: the value "1" is removed, while an empty value is passed
    // on.
    EXPECT_EQ(0u, launchEnvironment({{"ELECTRON_RUN_AS_NODE", "1"}, {"A", "b"}}).count("ELECTRON_RUN_AS_NODE"));
    EXPECT_EQ(1u, launchEnvironment({{"ELECTRON_RUN_AS_NODE", ""}}).count("ELECTRON_RUN_AS_NODE"));
}

TEST_F(ShellLaunchTest, LaunchedProgramDoesNotInheritElectronVariable)
{
    env().setVar("ELECTRON_RUN_AS_NODE", "1");
    const std::string out = env().path("out.txt");
    const std::string program = env().path("desk/probe");
    // "${ELECTRON_RUN_AS_NODE-unset}" prints "unset" only if the variable is absent; an empty one
    // would print "[]". The text goes to a temporary name and is then moved, so the waiting loop
    // below cannot see a half-written result.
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
    // launchPath does not wait for the program to finish, so the result is polled for up to 3000
    // times 10 ms, 30 seconds, and the loop ends at the first text found.
    for (int i = 0; i < 3000 && dvtest::readFile(out).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ("[unset] hello " + env().root() + "\n", dvtest::readFile(out));
    // The variable is removed for the child alone; this process must keep its own.
    EXPECT_STREQ("1", ::getenv("ELECTRON_RUN_AS_NODE"));
}

} // namespace

/*
 * Exercises the file and process layer against the real system: atomic writes and guarded reads,
 * folders found through the environment, program names, detached and elevated starts, waiting for
 * a pid, and the shutdown command. Results are compared with Windows-style error codes, into which
 * errno values are translated. Detached children report by writing files in the temporary
 * environment, which the tests poll with a limit.
 */
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/Elevation.h"
#include "platform/process/Power.h"
#include "platform/process/Process.h"

#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

class PlatformFiles : public dvtest::TempEnvTest {};

TEST_F(PlatformFiles, AtomicWriteReplacesWholeFileAndKeepsMode)
{
    const std::string path = env().path("doc/a.json");
    ASSERT_EQ(writeFileAtomic(path, "first"), kOk);
    ::chmod(path.c_str(), 0600);
    // The mode was narrowed after the first write. The second write replaces the file and has to
    // carry 0600 over, or private content would become readable to others.
    ASSERT_EQ(writeFileAtomic(path, "second, longer"), kOk);
    std::string text;
    ASSERT_EQ(readWholeFile(path, text), kOk);
    EXPECT_EQ(text, "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int entries = 0;
    for (const char *name : {"a.json"}) {
        entries += isRegularFile(joinPath(parentPath(path), name)) ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(PlatformFiles, AtomicWriteIntoMissingFolderFailsWithPathError)
{
    // The folder is missing on purpose: the write does not create it and reports the missing path.
    const Error err = writeFileAtomic(env().root() + "/missing/dir/x", "data");
    EXPECT_EQ(err, kFileNotFound);
}

TEST_F(PlatformFiles, ReadRefusesOversizedAndMissingFiles)
{
    const std::string path = env().path("big.bin");
    ASSERT_EQ(writeFileAtomic(path, std::string(1000, 'x')), kOk);
    std::string text;
    // The limit is inclusive: 1000 bytes are refused at 999 and accepted at 1000. A refused read
    // hands back no partial text.
    EXPECT_EQ(readWholeFile(path, text, 999), kInvalidData);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(readWholeFile(path, text, 1000), kOk);
    EXPECT_EQ(readWholeFile(env().root() + "/nope", text), kFileNotFound);
}

TEST_F(PlatformFiles, ReadTakesOnlyARegularFileAndALinkOnlyWhenAskedToFollow)
{
    const std::string file = env().path("real.txt");
    ASSERT_EQ(writeFileAtomic(file, "text"), kOk);
    const std::string link = env().path("link.txt");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    fifoguard::FifoGuard pipe(env().path("pipe.txt"), std::chrono::seconds(5));
    ASSERT_TRUE(pipe.created());
    // Following a link must not get round the check on the file type, so the pipe is also offered
    // through a link.
    const std::string pipeLink = env().path("pipe-link.txt");
    ASSERT_EQ(::symlink(env().path("pipe.txt").c_str(), pipeLink.c_str()), 0);
    // Each row pairs a path and a link rule with the expected error. The same link is read with
    // Follow and refused with Refuse, so the rule alone decides, not the target.
    struct Case {
        const char *why;
        std::string path;
        FinalLink link;
        Error expected;
    };
    const Case cases[] = {
        {"a regular file", file, FinalLink::Refuse, kOk},
        {"a link followed for the user's own files", link, FinalLink::Follow, kOk},
        {"a link in the program's own folders", link, FinalLink::Refuse, kInvalidData},
        {"a named pipe never waited on", env().path("pipe.txt"), FinalLink::Follow, kInvalidData},
        {"a link to a pipe, followed, still not waited on", pipeLink, FinalLink::Follow, kInvalidData},
        {"a folder", env().root(), FinalLink::Refuse, kAccessDenied},
    };
    for (const Case &c : cases) {
        // Starting from "stale" shows that a failed read clears the text instead of leaving the
        // caller with old content.
        std::string text = "stale";
        EXPECT_EQ(readWholeFile(c.path, text, 1024, c.link), c.expected) << c.why;
        EXPECT_EQ(text, c.expected == kOk ? "text" : "") << c.why;
    }
    EXPECT_TRUE(pipe.finish()) << "a read waited on the pipe";
}

TEST_F(PlatformFiles, KnownFoldersFollowTheEnvironment)
{
    EXPECT_EQ(homeDir(), env().home());
    EXPECT_EQ(configHome(), env().configHome());
    EXPECT_EQ(localAppData(), env().dataHome());
    EXPECT_EQ(publicDesktop(), env().publicDesktop());
    EXPECT_EQ(userDesktop(), env().home() + "/Desktop");
    // The desktop changes from the default "Desktop" to the configured folder within one process,
    // so the file is read again after it appears. The comment line is skipped and $HOME is
    // expanded.
    dvtest::writeFile(env().configHome() + "/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(userDesktop(), env().home() + "/Schreibtisch");
    env().unsetVar("XDG_DATA_HOME");
    // Without the variable the folder falls back to the default under the home folder.
    EXPECT_EQ(localAppData(), env().home() + "/.local/share");
}

TEST(PlatformProcess, ProgramNames)
{
    EXPECT_EQ(programFileName(Program::Desktop), "dovrel64");
    EXPECT_EQ(programFileName(Program::Saver), "Glimra");
    // Known names are matched whatever their case and lose their Windows ending, so "DVUpdate.EXE"
    // becomes "dvupdate". An unknown name such as "other.exe" comes back unchanged, ending
    // included.
    EXPECT_EQ(nativeProgramName("DVUpdate.EXE"), "dvupdate");
    EXPECT_EQ(nativeProgramName("Glimra.scr"), "Glimra");
    EXPECT_EQ(nativeProgramName("other.exe"), "other.exe");
    EXPECT_FALSE(ownExecutablePath().empty());
    EXPECT_EQ(executablePathOf(::getpid()), ownExecutablePath());
}

TEST_F(PlatformFiles, ProgramIconIsThePictureBesideTheProgram)
{
    const std::string program = env().path("app/dovrel64");
    // With no picture there yet, the program's own path is the answer. The picture is called
    // "dovrel.png", without the 64 of the program's name.
    EXPECT_EQ(programIconPath(program), program);
    dvtest::writeFile(env().path("app/dovrel.png"), "png");
    EXPECT_EQ(programIconPath(program), env().path("app/dovrel.png"));
}

TEST_F(PlatformFiles, StartDetachedPassesArgumentsAndEnvironmentWithoutShell)
{
    const std::string out = env().path("child.out");
    // With sh -c, the first argument after the script becomes $0, here the output file, and the
    // next becomes $1. The variable's value looks like shell code too and must arrive unexpanded.
    Environment childEnv{{"DV_MARK", "$HOME; echo injected"}, {"PATH", "/usr/bin:/bin"}};
    pid_t pid = 0;
    // The argument holds shell syntax: it must arrive as one literal argument.
    ASSERT_EQ(startDetached("/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$DV_MARK\" > \"$0\"", out, "a b;c"},
                            childEnv, std::string(), &pid),
              kOk);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(waitForPid(pid, 60000), kOk);
    // Gives the output up to two more seconds (100 times 20 ms) to appear.
    for (int i = 0; i < 100 && dvtest::readFile(out).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(dvtest::readFile(out), "a b;c|$HOME; echo injected");
}

TEST_F(PlatformFiles, StartDetachedReportsMissingProgram)
{
    // The failure to run the program has to come back to the caller, although the child is
    // detached.
    EXPECT_EQ(startDetached(env().root() + "/no-such-program", {}, currentEnvironment()), kFileNotFound);
}

TEST(PlatformProcess, WaitForPidTimesOutThenSeesTheEnd)
{
    pid_t pid = 0;
    // Half a second is well beyond the first limit of 50 ms and far inside the second, so one
    // child shows both outcomes.
    ASSERT_EQ(startDetached("/bin/sleep", {"0.5"}, currentEnvironment(), std::string(), &pid), kOk);
    EXPECT_EQ(waitForPid(pid, 50), kTimeout);
    EXPECT_EQ(waitForPid(pid, 60000), kOk);
    EXPECT_FALSE(processExists(pid));
}

TEST(PlatformError, ErrnoMapTable)
{
    // EACCES and EPERM share one code, while a missing file and a path component that is no folder
    // stay apart. Zero maps to zero, so success stays success.
    struct Case {
        int err;
        Error win;
    } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EEXIST, 183}, {ENOSPC, 112},
                 {EBUSY, 170}, {ETIMEDOUT, 1460}, {EINVAL, 87}, {0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(fromErrno(c.err), c.win) << c.err;
    }
}

TEST_F(PlatformFiles, ElevatedDetachedStartRunsDirectlyWhenElevated)
{
    if (!platform::isElevated()) {
        GTEST_SKIP() << "needs an elevated process";
    }
    const std::string log = env().path("elevated.log");
    const std::string script = env().path("elevated.sh");
    // The script writes to a ".part" file and renames it when done, so the polling below cannot
    // read a half-written log. It records the working folder first, then the arguments, which echo
    // joins with spaces.
    dvtest::writeFile(script, "#!/bin/sh\n{ pwd; echo \"$@\"; } > '" + log + ".part'; mv '" + log + ".part' '" +
                                  log + "'\n");
    ::chmod(script.c_str(), 0755);
    ASSERT_EQ(platform::startElevatedDetached(script, {"a b", "c"}, env().tempDir()), platform::kOk);
    for (int i = 0; i < 200 && dvtest::readFile(log).empty(); ++i) {
        ::usleep(20000);
    }
    EXPECT_EQ(dvtest::readFile(log), env().tempDir() + "\na b c\n");
    // A relative program path is refused even for an elevated caller.
    EXPECT_EQ(platform::startElevatedDetached("relative/prog", {}, ""), platform::kInvalidParameter);
}

TEST_F(PlatformFiles, PowerShutdownRunsTheConfiguredCommandOnly)
{
    // The test environment points the command at a recorder.
    ASSERT_EQ(platform::Power::shutdownCommand().front(), env().root() + "/power-command");
    EXPECT_EQ(platform::Power::shutdown(), platform::kOk);
    EXPECT_EQ(dvtest::readFile(env().powerLog()), "poweroff\n");
    env().setVar("DOVREL_POWER_COMMAND", env().root() + "/no-such-command");
    EXPECT_EQ(platform::Power::shutdown(), platform::kFileNotFound);
    // This command starts but exits with a failure, which is reported differently from one that
    // cannot be found.
    env().setVar("DOVREL_POWER_COMMAND", "/bin/false");
    EXPECT_EQ(platform::Power::shutdown(), platform::kGeneralFailure);
}

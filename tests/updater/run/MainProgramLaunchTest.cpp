/*
 * Checks how the updater finds, closes and restarts the desktop program, with a fake program
 * copied into a temporary install folder. The fake appends a line to a record file when it starts
 * and when it is told to quit, and the tests judge order, user and arguments from that text. Pids
 * are collected in `started` so that the teardown can end whatever a test left running. The last
 * test stands apart and covers only the limit on the waiting times.
 */
#include "updater/run/MainProgramLaunch.h"

#include "UpdaterTestSupport.h"

#include "platform/process/NamedEvent.h"
#include "platform/process/Process.h"
#include "shared/update/ZipBuilder.h"
#include "shared/update/install/UpdateApply.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

using namespace updater;

namespace {

class MainProgramLaunchTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        install = env().root() + "/install";
        record = env().root() + "/record/fake.log";
        ASSERT_TRUE(dvtest::writeFile(record, ""));
        ASSERT_TRUE(updatertest::copyFakeDesktop(install + "/dovrel64"));
        env().setVar("DV_FAKE_RECORD", record);
        env().setVar("DV_FAKE_FLAG", updateClosingFlagPath());
        // Caps the hand-over waits at 1.5 s; without it the ignored quit and the silent build
        // would each sit out the full wait.
        env().setVar("DOVREL_UPDATER_WAIT_MS", "1500");
    }
    void TearDown() override
    {
        // Processes go first, while their install folder still exists. The health event has a
        // fixed name, so it is removed here rather than left for the next test.
        for (const pid_t pid : started)
            updatertest::killAndWait(pid);
        platform::NamedEvent::remove("Local\\Dovrel.UpdateHealthy");
        dvtest::TempEnvTest::TearDown();
    }

    // The mode goes only into the child's environment, so a program launched later by the updater
    // does not inherit it.
    pid_t startFake(const std::string &exe, const std::string &mode = std::string())
    {
        platform::Environment e = platform::currentEnvironment();
        e["DV_FAKE_MODE"] = mode;
        pid_t pid = 0;
        EXPECT_EQ(platform::startDetached(exe, {}, e, std::string(), &pid), platform::kOk);
        started.push_back(pid);
        // Waits for one line per started fake, so the program is known to be up before a test
        // signals it. This count fits only while the record holds nothing but start lines.
        updatertest::waitForLines(record, int(started.size()));
        return pid;
    }

    std::string install;
    std::string record;
    std::vector<pid_t> started;
};

TEST_F(MainProgramLaunchTest, QuitRequestSignalsAfterTheClosingFlagAndRemovesIt)
{
    const pid_t pid = startFake(install + "/dovrel64");
    EXPECT_EQ(findMainProgramPid(install), pid);
    EXPECT_EQ(resolveMainProgramPid(pid, install), pid);
    // A pid that does not name the install folder's program falls back to the lookup by folder.
    EXPECT_EQ(resolveMainProgramPid(999999, install), pid);
    std::string error;
    ASSERT_TRUE(requestMainProgramQuit(pid, error)) << error;
    EXPECT_FALSE(platform::processExists(pid));
    // The flag names the run it closes.
    EXPECT_NE(updatertest::waitForLines(record, 2).find("term flag=closing pid=" + std::to_string(pid) + " start="),
              std::string::npos);
    EXPECT_FALSE(updatertest::exists(updateClosingFlagPath()));

    // Gone already, or none at all: closed, and no flag is left.
    EXPECT_TRUE(requestMainProgramQuit(pid, error));
    EXPECT_TRUE(requestMainProgramQuit(0, error));
    EXPECT_FALSE(updatertest::exists(updateClosingFlagPath()));
    EXPECT_EQ(findMainProgramPid(install), 0);
}

TEST_F(MainProgramLaunchTest, IgnoredQuitFailsAndRemovesTheFlag)
{
    const pid_t pid = startFake(install + "/dovrel64", "ignore-term");
    std::string error;
    // The wait runs to its cap here. The flag must go even on failure, or it would outlive a quit
    // that never happened.
    EXPECT_FALSE(requestMainProgramQuit(pid, error));
    EXPECT_EQ(error, "主程序没有退出，请先手动关闭再更新");
    EXPECT_TRUE(platform::processExists(pid));
    EXPECT_FALSE(updatertest::exists(updateClosingFlagPath()));
}

TEST_F(MainProgramLaunchTest, ACopyElsewhereIsNeitherFoundNorSignalled)
{
    const std::string other = env().root() + "/other/dovrel64";
    ASSERT_TRUE(updatertest::copyFakeDesktop(other));
    const pid_t pid = startFake(other);
    EXPECT_EQ(findMainProgramPid(install), 0);
    EXPECT_EQ(findProcessByImage(other), pid);
    // A --pid naming it is not taken: the install folder's program is looked up instead.
    EXPECT_EQ(resolveMainProgramPid(pid, install), 0);
    std::string error;
    // The pid resolves to 0, which counts as already closed, so the call succeeds and the other
    // copy keeps running.
    EXPECT_TRUE(requestMainProgramQuit(resolveMainProgramPid(pid, install), error));
    EXPECT_TRUE(platform::processExists(pid));
}

TEST_F(MainProgramLaunchTest, ElevatedStartRunsAsTheDesktopUser)
{
    if (!platform::isElevated())
        GTEST_SKIP() << "needs root";
    // uid 65534 must reach the program and write the record.
    ::chmod(env().root().c_str(), 0755);
    ::chmod(install.c_str(), 0755);
    ::chmod((env().root() + "/record").c_str(), 0777);
    ::chmod(record.c_str(), 0666);
    env().setVar("SUDO_UID", "65534");
    ASSERT_TRUE(launchMainProgram(install, true));
    const std::string text = updatertest::waitForLines(record, 1);
    EXPECT_EQ(text, "start uid=65534 args=--update-result=success\n");
    // The launch reports no pid, so it is looked up for the teardown.
    started.push_back(findMainProgramPid(install));
}

TEST_F(MainProgramLaunchTest, SilentNewBuildIsClosedRolledBackAndTheOldOneStarted)
{
    const std::string work = env().root() + "/work";
    const std::string oldBytes = dvtest::readFile(install + "/dovrel64");
    ASSERT_TRUE(dvtest::writeFile(install + "/.dvversion", "1.0.0.0"));
    // Trailing bytes leave the program runnable but change its content and hash, so old and new
    // builds can be told apart.
    const std::string newBytes = oldBytes + "new build";
    const std::string archive = env().root() + "/files.zip";
    ASSERT_TRUE(dvtest::writeFile(archive, ziptest::buildZip({{"dovrel64", newBytes, 8, false, true}})));
    update_engine::ManifestPackage package;
    package.id = "full";
    package.files.push_back({"dovrel64", newBytes.size(), ziptest::sha256Hex(newBytes), "replace"});
    update_engine::ApplyOptions options;
    options.workDir = work;
    std::string error;
    ASSERT_TRUE(update_engine::applyUpdate(install, archive, package, "1.0.0.0", "2.0.0.0", options, error))
        << error;

    // The new build runs but never reports healthy.
    EXPECT_FALSE(launchAndAwaitHealth(install, work, false, error));
    EXPECT_EQ(error, "新版本没有启动成功，已回滚到上一个版本");
    EXPECT_EQ(dvtest::readFile(install + "/dovrel64"), oldBytes);
    EXPECT_EQ(dvtest::readFile(install + "/.dvversion"), "1.0.0.0");
    const std::string record3 = updatertest::waitForLines(record, 3);
    EXPECT_NE(record3.find("term flag=closing pid="), std::string::npos) << record3;
    // Drops the parts that differ from run to run, so the whole record can be compared: "term
    // flag=closing pid=12 start=34" becomes "term flag=closing". The order left is new build, its
    // closing, then the old build without the success argument.
    const std::string text = std::regex_replace(record3, std::regex(" pid=[0-9]+ start=[0-9]+"), "");
    EXPECT_EQ(text, "start uid=" + std::to_string(::geteuid()) + " args=--update-result=success\n"
                    "term flag=closing\n"
                    "start uid=" + std::to_string(::geteuid()) + " args=\n");
    started.push_back(findMainProgramPid(install));
}

TEST_F(MainProgramLaunchTest, HealthyNewBuildIsKept)
{
    // Set in the test's own environment, which the launched program inherits.
    env().setVar("DV_FAKE_MODE", "healthy");
    std::string error;
    EXPECT_TRUE(launchAndAwaitHealth(install, env().root() + "/work", false, error)) << error;
    started.push_back(findMainProgramPid(install));
    EXPECT_NE(started.back(), 0);
    EXPECT_EQ(updatertest::waitForLines(record, 1),
              "start uid=" + std::to_string(::geteuid()) + " args=--update-result=success\n");
}

TEST(HandOverWaitTest, EnvironmentOnlyShortensTheWaits)
{
    dvtest::TestEnv env;
    env.setVar("DOVREL_UPDATER_WAIT_MS", "500");
    // The smaller value wins: 500 cuts 30000 to 500, while 900000 cannot lengthen it. A negative
    // or absent value leaves the caller's wait unchanged.
    EXPECT_EQ(handOverWaitMs(30000), 500);
    env.setVar("DOVREL_UPDATER_WAIT_MS", "900000");
    EXPECT_EQ(handOverWaitMs(30000), 30000);
    env.setVar("DOVREL_UPDATER_WAIT_MS", "-4");
    EXPECT_EQ(handOverWaitMs(30000), 30000);
    env.unsetVar("DOVREL_UPDATER_WAIT_MS");
    EXPECT_EQ(handOverWaitMs(60000), 60000);
}

} // namespace

// clean.app.oldversions on application folders inside the test's root, with
// the process snapshots limited to this test's own children.
#include "SvcCleanTestBase.h"
#include "platform/process/ChildStop.h"
#include "platform/process/Process.h"
#include "service/clean/AppOldVersions.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

// Drives the clean.app.oldversions request against version folders built on disk, and checks both
// the reply and what is left afterwards. The fixture maps two app ids to one folder and narrows
// the process filter, so a copy of sleep started by a test plays the running browser or updater.
// Started pids gather in a shared list, which teardown kills and reaps before it lifts the filter.
// Folders and programs have to be in place before the request is sent, since the reply describes
// that moment.
extern char **environ;

namespace {

// Gives 0 when the stat text cannot be parsed, as for a process that has just ended. No process
// has pid 0 as its own getpid(), so the filter then leaves that process out.
pid_t parentOf(pid_t pid)
{
    const std::string stat = dvtest::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or a parenthesis, so
    // parsing starts after the last one: "42 (a) b) S 7" skips the state S and gives 7.
    const std::size_t paren = stat.rfind(')');
    int ppid = 0;
    // The skipped state character is not counted by sscanf, so a result of 1 means the parent pid
    // was read.
    if (paren == std::string::npos || std::sscanf(stat.c_str() + paren + 1, " %*c %d", &ppid) != 1) {
        return 0;
    }
    return ppid;
}

class AppOldVersionsTest : public SvcCleanTest {
protected:
    void SetUp() override
    {
        SvcCleanTest::SetUp();
        // Without the filter, a real updater or browser running on the machine could change the
        // replies.
        SetCleanProcessFilter([self = ::getpid()](pid_t pid) { return parentOf(pid) == self; });
        appDir_ = env().root() + "/apps/chrome";
        ASSERT_TRUE(platform::makeDirs(appDir_));
        // The path is spliced into the JSON unescaped, so it must hold no quote or backslash.
        writeRules(R"({"rules": [], "apps": {"chrome": ")" + appDir_ + R"(", "brave": ")" + appDir_ + R"("}})");
    }
    void TearDown() override
    {
        // A killed child stays in /proc as a zombie of this process until waitpid reaps it, and
        // the parent check would still accept it in a later test.
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        SetCleanProcessFilter({});
        SvcCleanTest::TearDown();
    }

    std::string v(const std::string &rel) { return appDir_ + "/" + rel; }

    // Runs a copy of `sleep` at `path` until the test ends.
    void runCopyOfSleep(const std::string &path)
    {
        // A real copy is needed: through a symbolic link the process would report the path of the
        // system's sleep, not one inside the version folder.
        ASSERT_TRUE(dvtest::writeFile(path, dvtest::readFile("/bin/sleep")));
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        std::string program = path;
        std::string seconds = "30";
        char *argv[] = {program.data(), seconds.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        // Recorded before the wait below, so teardown still ends the child if that wait fails.
        children_.push_back(pid);
        ASSERT_TRUE(dvtest::waitSleeping([&] { return platform::executablePathOf(pid) == path; }));
    }

    Json::Value oldVersions(const std::string &app)
    {
        return request("clean.app.oldversions", R"({"app":")" + app + R"("})");
    }

    // Keeps the order of the reply, so a test that expects several names has to sort them first.
    static std::vector<std::string> names(const Json::Value &list)
    {
        std::vector<std::string> out;
        for (const Json::Value &n : list) {
            out.push_back(n.asString());
        }
        return out;
    }

    std::string appDir_;
    std::vector<pid_t> children_;
};

TEST_F(AppOldVersionsTest, KeepsTheNewestAndRemovesTheOlderVersions)
{
    makeFile(v("119.0.6045.160/chrome"), 1000);
    makeFile(v("119.0.6045.160/Locales/en.pak"), 24);
    makeFile(v("120.0.6099.130/chrome"), 2000);
    makeFile(v("9.0.0.1/old"), 5);
    makeFile(v("SetupMetadata/x"), 1);
    makeFile(v("chrome.exe"), 1);
    // Too few parts, too many, a letter, an empty part and a trailing space. Two of these are not
    // looked up by path below, but the exact removed list and byte total would show it if either
    // were taken for a version.
    for (const char *notAVersion : {"1.2.3", "1.2.3.4.5", "1.2.a.4", "1..2.3", "1.2.3.4 "}) {
        makeFile(v(notAVersion) + "/f", 1);
    }
    makeFile(env().root() + "/elsewhere/f", 1);
    // The name is a valid old version, but it is a link: it must appear in neither list, and its
    // target must survive.
    ASSERT_EQ(::symlink((env().root() + "/elsewhere").c_str(), v("1.0.0.0").c_str()), 0);

    const Json::Value reply = oldVersions("chrome");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    const Json::Value &d = reply["data"];
    EXPECT_EQ(d["kept"].asString(), "120.0.6099.130");
    std::vector<std::string> removed = names(d["removed"]);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"119.0.6045.160", "9.0.0.1"}));
    EXPECT_TRUE(d["failed"].empty());
    // 1000 + 24 from the 119 folder and 5 from the 9 folder.
    EXPECT_EQ(d["freed_bytes"].asUInt64(), 1029u);
    EXPECT_FALSE(exists(v("119.0.6045.160")));
    EXPECT_FALSE(exists(v("9.0.0.1")));
    for (const char *stays : {"120.0.6099.130/chrome", "SetupMetadata/x", "chrome.exe", "1.2.3/f", "1.2.3.4.5/f",
                              "1.2.a.4/f", "1.0.0.0"}) {
        EXPECT_TRUE(exists(v(stays))) << stays;
    }
    EXPECT_TRUE(exists(env().root() + "/elsewhere/f"));
    EXPECT_NE(logText().find("clean.app.oldversions chrome: removed 119.0.6045.160 (1024 bytes, 2 files)"),
              std::string::npos)
        << logText();
}

// Once the service stops, no further version is removed and the reply says
// which were removed before.
TEST_F(AppOldVersionsTest, TheServicesStopEndsTheRemoval)
{
    makeFile(v("119.0.6045.160/chrome"), 1000);
    makeFile(v("120.0.6099.130/chrome"), 2000);
    platform::ChildStop stop;
    stop.stop();
    // Stays in force to the end of the test, so the direct RemoveTree call below runs under the
    // same stop.
    const platform::ChildStop::Scope scope(&stop);
    const Json::Value reply = oldVersions("chrome");
    EXPECT_FALSE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["err"].asUInt(), 1115u);
    EXPECT_EQ(reply["msg"].asString(), "the service is stopping: old versions removed before the stop: none (0 bytes)");
    EXPECT_TRUE(exists(v("119.0.6045.160/chrome")));
    // A tree whose removal the stop cuts short is reported as not whole.
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    EXPECT_FALSE(RemoveTree(v("119.0.6045.160"), v("119.0.6045.160"), bytes, files));
    EXPECT_TRUE(exists(v("119.0.6045.160/chrome")));
}

// Both spellings parse to the same four numbers, so neither is older than the other and nothing
// may be removed. Either one may be reported as kept.
TEST_F(AppOldVersionsTest, OneVersionOrTwoSpellingsOfOne)
{
    makeFile(v("1.2.3.4/a"), 1);
    Json::Value d = oldVersions("chrome")["data"];
    EXPECT_EQ(d["kept"].asString(), "1.2.3.4");
    EXPECT_TRUE(d["removed"].empty());
    EXPECT_TRUE(d["failed"].empty());
    EXPECT_EQ(d["freed_bytes"].asUInt64(), 0u);

    makeFile(v("01.2.3.4/b"), 1);
    d = oldVersions("chrome")["data"];
    const std::string kept = d["kept"].asString();
    EXPECT_TRUE(kept == "1.2.3.4" || kept == "01.2.3.4") << kept;
    EXPECT_TRUE(d["removed"].empty()); // the other spelling is left alone and listed nowhere
    EXPECT_TRUE(d["failed"].empty());
    EXPECT_TRUE(exists(v("1.2.3.4/a")));
    EXPECT_TRUE(exists(v("01.2.3.4/b")));

    // A missing application folder is not an error; the reply just has no kept version.
    dvtest::removeTree(appDir_);
    d = oldVersions("chrome")["data"];
    EXPECT_EQ(d["kept"].asString(), "");
}

// Of three versions the newest is kept, the one in use goes to failed with its files untouched,
// and the oldest is removed. Only that last one's 10 bytes count as freed.
TEST_F(AppOldVersionsTest, AVersionAProgramRunsFromStays)
{
    makeFile(v("119.0.0.1/data"), 10);
    makeFile(v("120.0.0.1/data"), 10);
    makeFile(v("118.0.0.1/data"), 10);
    runCopyOfSleep(v("119.0.0.1/sleep"));
    const Json::Value d = oldVersions("chrome")["data"];
    EXPECT_EQ(names(d["failed"]), std::vector<std::string>{"119.0.0.1"});
    EXPECT_EQ(names(d["removed"]), std::vector<std::string>{"118.0.0.1"});
    EXPECT_EQ(d["freed_bytes"].asUInt64(), 10u);
    EXPECT_TRUE(exists(v("119.0.0.1/data")));
    EXPECT_TRUE(exists(v("119.0.0.1/sleep")));

    // A running program in a folder whose name only starts like the version's does not count.
    ASSERT_TRUE(IsVersionInUse({"119.0.0.1", v("119.0.0.1"), {119, 0, 0, 1}}, {v("119.0.0.1/sleep")}));
    EXPECT_FALSE(IsVersionInUse({"119.0.0.1", v("119.0.0.1"), {119, 0, 0, 1}}, {v("119.0.0.10/sleep")}));
}

TEST_F(AppOldVersionsTest, ARunningUpdaterRefusesEveryApp)
{
    makeFile(v("1.0.0.0/a"), 1);
    makeFile(v("2.0.0.0/a"), 1);
    // The program lies outside the application folder, so it blocks the request by its file name
    // and not by running from a version.
    runCopyOfSleep(env().root() + "/bin/googleupdate.EXE");
    for (const char *app : {"chrome", "brave"}) {
        const Json::Value reply = oldVersions(app);
        EXPECT_FALSE(reply["ok"].asBool()) << app;
        EXPECT_EQ(reply["err"].asUInt(), 170u) << app;
        EXPECT_EQ(reply["msg"].asString(), "update process is running");
    }
    EXPECT_TRUE(exists(v("1.0.0.0/a")));
}

// Removal deletes the files around the link but leaves the link, so the folder cannot go. The
// version then counts as failed and freed_bytes stays 0, although 7 + 8 bytes are already gone.
TEST_F(AppOldVersionsTest, ALinkInsideAnOldVersionKeepsItInFailed)
{
    makeFile(v("1.0.0.0/a"), 7);
    makeFile(v("1.0.0.0/sub/b"), 8);
    makeFile(v("2.0.0.0/a"), 1);
    makeFile(env().root() + "/outside/keep", 3);
    ASSERT_EQ(::symlink((env().root() + "/outside").c_str(), v("1.0.0.0/sub/link").c_str()), 0);
    const Json::Value d = oldVersions("chrome")["data"];
    EXPECT_EQ(names(d["failed"]), std::vector<std::string>{"1.0.0.0"});
    EXPECT_TRUE(d["removed"].empty());
    EXPECT_EQ(d["freed_bytes"].asUInt64(), 0u);
    EXPECT_FALSE(exists(v("1.0.0.0/a")));
    EXPECT_FALSE(exists(v("1.0.0.0/sub/b")));
    EXPECT_TRUE(exists(v("1.0.0.0/sub/link")));
    EXPECT_TRUE(exists(env().root() + "/outside/keep"));
}

TEST_F(AppOldVersionsTest, UnknownApps)
{
    // A missing or empty id gets the same answer as an unknown one. "edge" is refused here too,
    // and accepted below once its variable is set.
    for (const char *args : {R"({"app":"nope"})", R"({"app":"edge"})", R"({})", R"({"app":""})"}) {
        const Json::Value reply = request("clean.app.oldversions", args);
        EXPECT_EQ(reply["err"].asUInt(), 87u) << args;
        EXPECT_EQ(reply["msg"].asString(), "unknown app") << args;
    }
    // The built-in table reads the program-files variables when they are set.
    const std::string pf = env().root() + "/pf";
    makeFile(pf + "/Microsoft/Edge/Application/3.0.0.0/a", 1);
    makeFile(pf + "/Microsoft/Edge/Application/4.0.0.0/a", 1);
    env().setVar("ProgramFiles(x86)", pf);
    const Json::Value reply = oldVersions("edge");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(names(reply["data"]["removed"]), std::vector<std::string>{"3.0.0.0"});
    // This id is known but has no folder under the variable, which gives an empty kept version
    // instead of the "unknown app" error.
    EXPECT_EQ(oldVersions("edgewebview")["data"]["kept"].asString(), "");
}

} // namespace

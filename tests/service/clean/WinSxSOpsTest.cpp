// Component-store analysis and cleanup with a fake servicing tool installed
// in the test's emulated Windows folder.
#include "SvcCleanTestBase.h"
#include "platform/process/Process.h"
#include "platform/process/ServiceControl.h"
#include "platform/registry/Registry.h"
#include "service/clean/WinSxSOps.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace {

// Sends component-store requests to the service while a shell script plays the servicing tool, and
// checks the command lines, the decoding and parsing of output, exit codes, the timeout, the cache
// and the reasons to refuse a cleanup. The script adds one line to a log per run, so runs() shows
// whether a reply came from the tool or was given without it. Clock and free space are read from
// two globals that tests change at will. Analyses are cached, so a test that installs new output
// must reset the cache, advance the clock or run a cleanup before that output shows.
std::int64_t g_now = 0;
// Kept at file scope because the hook installed in SetUp captures nothing.
std::uint64_t g_free = 0;

// The expected store size comes from the "Actual Size" line, not from the Explorer one. The
// reclaimable size is the sum of the backups and cache lines; the part shared with Windows is left
// out.
const char kAnalysis[] =
    "Deployment Image Servicing and Management tool\r\n"
    "Component Store (WinSxS) information:\r\n"
    "Windows Explorer Reported Size of Component Store : 8.73 GB\r\n"
    "Actual Size of Component Store : 7.52 GB\r\n"
    "    Shared with Windows : 5.98 GB\r\n"
    "    Backups and Disabled Features : 1.20 GB\r\n"
    "    Cache and Temporary Data : 512.00 MB\r\n"
    "Date of Last Cleanup : 2024-03-01 10:00:00\r\n"
    "Number of Reclaimable Packages : 3\r\n"
    "Component Store Cleanup Recommended : Yes\r\n"
    "The operation completed successfully.\r\n";

// Widens each byte with a zero: 'a' (61) becomes 61 00, or 00 61 in big-endian order. This is
// right for ASCII input only.
std::string utf16(const std::string &ascii, bool bigEndian, bool mark)
{
    std::string out;
    if (mark) {
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    }
    for (const char c : ascii) {
        // The zero is built as a one-character string because the literal "\0" would convert to an
        // empty one.
        out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return out;
}

class WinSxSOpsTest : public SvcCleanTest {
protected:
    void SetUp() override
    {
        SvcCleanTest::SetUp();
        // The cache outlives a single test, so a reply left by an earlier one could answer the
        // first request here.
        ResetWinSxSCache();
        g_now = 1000000;
        // 50 GiB, far above the 1 GiB a cleanup asks for, so only tests that lower it meet the
        // space check.
        g_free = 50ull << 30;
        SetWinSxSClock([] { return g_now; });
        SetFreeSpaceProbe([](const std::string &, std::uint64_t &bytes) {
            bytes = g_free;
            return true;
        });
    }
    void TearDown() override
    {
        // The hooks are set through free functions and would stay in place for later tests if they
        // were not taken back.
        SetWinSxSClock(nullptr);
        SetFreeSpaceProbe(nullptr);
        ResetWinSxSCache();
        SvcCleanTest::TearDown();
    }

    std::string runLog() { return env().root() + "/dism.runs"; }
    // Counts newlines, one per run. The log is only appended to, so the count goes on when a test
    // installs another tool; with no run yet it is 0.
    int runs()
    {
        const std::string log = dvtest::readFile(runLog());
        return int(std::count(log.begin(), log.end(), '\n'));
    }

    // A servicing tool that records its arguments, prints `output` and exits with `code`.
    void installTool(const std::string &output, int code = 0)
    {
        // The output sits in a file of its own and is passed through cat, so zero bytes and
        // carriage returns need no shell quoting.
        ASSERT_TRUE(dvtest::writeFile(env().root() + "/dism.out", output));
        const std::string tool = w("System32/Dism");
        ASSERT_TRUE(dvtest::writeFile(tool, "#!/bin/sh\necho \"$@\" >> '" + runLog() + "'\ncat '" + env().root() +
                                                "/dism.out'\necho oops >&2\nexit " + std::to_string(code) + "\n"));
        ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    }
};

TEST_F(WinSxSOpsTest, WithoutAToolBothOperationsAreNotAvailable)
{
    for (const char *op : {"clean.winsxs.analyze", "clean.winsxs.cleanup"}) {
        const Json::Value reply = request(op, "{}");
        EXPECT_EQ(reply["err"].asUInt(), 50u) << op;
        EXPECT_EQ(reply["msg"].asString(), "component store not available") << op;
    }
}

TEST_F(WinSxSOpsTest, AnalysisInEveryEncoding)
{
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf-8", kAnalysis},
        {"utf-16le with mark", utf16(kAnalysis, false, true)},
        {"utf-16le without mark", utf16(kAnalysis, false, false)},
        {"utf-16be with mark", utf16(kAnalysis, true, true)},
    };
    for (const Case &c : cases) {
        // Without this the second case would be answered from the first one's cached reply, and
        // its encoding would never be decoded.
        ResetWinSxSCache();
        installTool(c.bytes);
        const Json::Value reply = request("clean.winsxs.analyze", "{}");
        ASSERT_TRUE(reply["ok"].asBool()) << c.what << reply;
        const Json::Value &d = reply["data"];
        EXPECT_EQ(d["exit_code"].asUInt(), 0u);
        EXPECT_EQ(d["store_bytes"].asUInt64(), std::uint64_t(7.52 * 1024 * 1024 * 1024)) << c.what;
        // 1.20 GB is 1288490188.8 bytes and 512 MB is 536870912; the fraction is dropped after
        // adding, which gives 1825361100.
        EXPECT_EQ(d["reclaimable_bytes"].asUInt64(), std::uint64_t(1.20 * 1024 * 1024 * 1024 + 512.0 * 1024 * 1024))
            << c.what;
        EXPECT_EQ(d["reclaimable_packages"].asInt(), 3) << c.what;
        EXPECT_TRUE(d["recommended"].asBool()) << c.what;
        EXPECT_TRUE(d["parsed"].asBool()) << c.what;
        EXPECT_NE(d["raw"].asString().find("Actual Size of Component Store : 7.52 GB"), std::string::npos) << c.what;
    }
    // The first 55 bytes are the first run's whole line with its newline, so an extra or missing
    // argument would show.
    EXPECT_EQ(dvtest::readFile(runLog()).substr(0, 55), "/English /Online /Cleanup-Image /AnalyzeComponentStore\n");
    // The mark stays at the start as U+FEFF.
    EXPECT_EQ(DecodeTextToUtf8(utf16("ab", false, true)), "\xEF\xBB\xBF" "ab");
    EXPECT_EQ(DecodeTextToUtf8(std::string("a\0b", 3)), "a"); // zeros at odd offsets: UTF-16, odd byte dropped
    // The zero lies at the even offset 2 and all eight bytes come back. The explicit length is
    // needed because the string would otherwise end at that zero.
    EXPECT_EQ(DecodeTextToUtf8(std::string("ab\0defgh", 8)), std::string("ab\0defgh", 8)); // bytes as they are
    installTool("Actual Size of Component Store : 1 KB\n");
    ResetWinSxSCache();
    EXPECT_NE(request("clean.winsxs.analyze", "{}")["data"]["raw"].asString().find("oops"), std::string::npos)
        << "errors land in the output too";

    // Output without the labels: nothing parsed, nothing recommended.
    ResetWinSxSCache();
    installTool("Component Store Cleanup Recommended : No\r\nNumber of Reclaimable Packages : none\r\n");
    const Json::Value d = request("clean.winsxs.analyze", "{}")["data"];
    EXPECT_FALSE(d["parsed"].asBool());
    EXPECT_FALSE(d["recommended"].asBool());
    EXPECT_EQ(d["reclaimable_packages"].asInt(), 0);
    EXPECT_EQ(d["store_bytes"].asUInt64(), 0u);
}

TEST_F(WinSxSOpsTest, SizesInOtherUnits)
{
    struct Case {
        const char *output;
        bool found;
        double bytes;
    };
    // Units are powers of 1024 in either case, so "1.5 kb" is 1536. The colon and the number must
    // be on the label's own line, and a number with no unit there is not a size. "Gigabytes" is
    // not read as GB: the 4 counts as plain bytes.
    const Case cases[] = {
        {"Size : 100 bytes\n", true, 100},   {"Size : 12 KB\n", true, 12 * 1024.0},
        {"Size : 1.5 kb\n", true, 1536},     {"Size : 2 mb\n", true, 2 * 1048576.0},
        {"Size : 7\nnext 5 GB\n", false, 0}, {"Size 3 GB\n", false, 0},
        {"Other : 3 GB\n", false, 0},        {"Size :\n 3 GB\n", false, 0},
        {"Size : 4 Gigabytes\n", true, 4},
    };
    for (const Case &c : cases) {
        double bytes = -1;
        EXPECT_EQ(ParseDismSize(c.output, "Size", bytes), c.found) << c.output;
        // The value is compared only on success; what a failed parse leaves in it is not fixed by
        // this test.
        if (c.found) {
            EXPECT_DOUBLE_EQ(bytes, c.bytes) << c.output;
        }
    }
}

TEST_F(WinSxSOpsTest, ExitCodes)
{
    // A process can hand on only eight bits of its exit code: 3010 = 11 * 256 + 194. The service
    // has to turn 194 back into 3010 and treat it as success with a reboot due.
    installTool(kAnalysis, 194); // the low byte of 3010
    Json::Value reply = request("clean.winsxs.cleanup", "{}");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["exit_code"].asUInt(), 3010u);
    EXPECT_TRUE(reply["data"]["reboot_required"].asBool());
    EXPECT_NE(reply["data"]["output"].asString().find("completed successfully"), std::string::npos);
    EXPECT_TRUE(request("clean.winsxs.analyze", "{}")["ok"].asBool());
    EXPECT_NE(dvtest::readFile(runLog()).find("/English /Online /Cleanup-Image /StartComponentCleanup\n"),
              std::string::npos);

    // The analysis above succeeded and, if still cached, could answer the analyze request below in
    // place of the failing tool.
    ResetWinSxSCache();
    installTool(std::string(5000, 'x'), 5);
    reply = request("clean.winsxs.cleanup", "{}");
    EXPECT_EQ(reply["err"].asUInt(), 5u);
    EXPECT_EQ(reply["msg"].asString(), "DISM cleanup failed");
    EXPECT_FALSE(reply.isMember("data"));
    reply = request("clean.winsxs.analyze", "{}");
    EXPECT_EQ(reply["err"].asUInt(), 5u);
    EXPECT_EQ(reply["msg"].asString(), "DISM analyze failed");

    installTool(std::string(3999, 'x') + "\xC3\xA9" + "yy", 0); // é across the 4000-byte mark
    reply = request("clean.winsxs.cleanup", "{}");
    // A cut at 4000 bytes would keep the first half of the two-byte character, so the text ends
    // one byte earlier, at 3999.
    EXPECT_EQ(reply["data"]["output"].asString(), std::string(3999, 'x'));
    EXPECT_FALSE(reply["data"]["reboot_required"].asBool());
}

TEST_F(WinSxSOpsTest, ATimedOutRunEndsTheWholeProcessGroup)
{
    const std::string tool = w("System32/Dism");
    const std::string pids = env().root() + "/pids";
    // The script starts a background sleep, notes that child's pid ($!) and its own ($$), then
    // sleeps too. Ending the script alone would leave the child running.
    ASSERT_TRUE(dvtest::writeFile(tool, "#!/bin/sh\nsleep 30 &\necho $! > '" + pids + ".child'\necho $$ > '" + pids +
                                            ".self'\nsleep 30\n"));
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    DismResult result;
    // The call returns 0 even though the run is cut short; the timeout is reported through
    // completed and exitCode instead.
    ASSERT_EQ(RunDism({"/x"}, 300, result), 0u);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.exitCode, 1460u);
    const pid_t self = std::atoi(dvtest::readFile(pids + ".self").c_str());
    const pid_t child = std::atoi(dvtest::readFile(pids + ".child").c_str());
    // atoi gives 0 for a missing or empty pid file, and the wait below would then not be looking
    // at the tool's processes.
    ASSERT_GT(self, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(self) && !platform::processExists(child); }, 60000));
    // The private output file is gone.
    DIR *tmp = ::opendir(env().tempDir().c_str());
    ASSERT_NE(tmp, nullptr);
    while (const dirent *ent = ::readdir(tmp)) {
        // rfind with position 0 matches only at the start of the name, so this rejects entries
        // beginning with "dvd" and no others.
        EXPECT_NE(std::string(ent->d_name).rfind("dvd", 0), 0u) << ent->d_name;
    }
    ::closedir(tmp);
}

TEST_F(WinSxSOpsTest, TheAnalysisIsServedFromTheCacheUntilItAgesOrACleanup)
{
    installTool(kAnalysis);
    const Json::Value first = request("clean.winsxs.analyze", "{}");
    ASSERT_TRUE(first["ok"].asBool());
    // The tool now gives a different answer and the cache is not reset, so a second run would
    // change the reply as well as the count.
    installTool("Actual Size of Component Store : 1 KB\n");
    g_now += 299999;
    EXPECT_EQ(request("clean.winsxs.analyze", "{}"), first);
    EXPECT_EQ(runs(), 1);
    // The age is now exactly 300000, the first value at which the cached reply no longer counts;
    // 299999 was still served.
    g_now += 1;
    EXPECT_EQ(request("clean.winsxs.analyze", "{}")["data"]["store_bytes"].asUInt64(), 1024u);
    EXPECT_EQ(runs(), 2);
    ASSERT_TRUE(request("clean.winsxs.cleanup", "{}")["ok"].asBool());
    EXPECT_EQ(runs(), 3);
    request("clean.winsxs.analyze", "{}");
    // The cleanup was the third run. The clock has not moved since the second, so a fourth run
    // means that the cleanup discarded the cached analysis.
    EXPECT_EQ(runs(), 4);
}

TEST_F(WinSxSOpsTest, CleanupRefusesWithAPendingRebootThenWithLittleSpace)
{
    installTool(kAnalysis);
    // One byte too little, set before the reboot keys are tried. Both reasons to refuse then hold
    // at once, and error 21 shows that the reboot check comes first.
    g_free = (1ull << 30) - 1;
    using platform::Registry;
    const char *keys[] = {
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
    };
    for (const char *key : keys) {
        ASSERT_EQ(Registry::createKey(platform::Hive::LocalMachine, key), platform::kOk);
        const Json::Value reply = request("clean.winsxs.cleanup", "{}");
        EXPECT_EQ(reply["err"].asUInt(), 21u) << key;
        EXPECT_EQ(reply["msg"].asString(), "reboot pending; restart Windows before cleaning the component store");
        // The key is removed so that the second one is tested alone, and so that the space check
        // is reached after the loop.
        ASSERT_EQ(Registry::deleteKey(platform::Hive::LocalMachine, key), platform::kOk);
    }
    Json::Value reply = request("clean.winsxs.cleanup", "{}");
    EXPECT_EQ(reply["err"].asUInt(), 112u);
    EXPECT_EQ(reply["msg"].asString(), "less than 1 GB free on the system drive");
    // All three refusals came before the tool was started.
    EXPECT_EQ(runs(), 0);
    // Exactly 1 GiB is enough; only less is refused.
    g_free = 1ull << 30;
    EXPECT_TRUE(request("clean.winsxs.cleanup", "{}")["ok"].asBool());
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(logText().find("TrustedInstaller is running"), std::string::npos);
}

TEST_F(WinSxSOpsTest, ARunningInstallerServiceIsOnlyNoted)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "recording a service needs root";
    }
    installTool(kAnalysis);
    platform::ServiceConfig config;
    config.programPath = platform::ownExecutablePath(); // the running process stands for the service
    ASSERT_EQ(platform::ServiceControl::createService("TrustedInstaller", config), platform::kOk);
    platform::ServiceStatus running;
    running.state = platform::kServiceRunning;
    // The status is reported by the test process, which is also the program recorded for the
    // service, so a live process stands behind the running state.
    ASSERT_EQ(platform::ServiceControl::reportStatus("TrustedInstaller", running), platform::kOk); // this process
    EXPECT_TRUE(request("clean.winsxs.cleanup", "{}")["ok"].asBool());
    EXPECT_EQ(runs(), 1);
    // The level and the message are searched for separately, so this line shows only that some
    // warning was logged.
    EXPECT_NE(logText().find("[WARN ] [t"), std::string::npos);
    EXPECT_NE(logText().find("clean.winsxs: TrustedInstaller is running; letting DISM decide"), std::string::npos);
}

} // namespace

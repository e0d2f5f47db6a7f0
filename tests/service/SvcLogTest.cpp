#include "ServiceTestFixture.h"
#include "platform/fs/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

class SvcLogTest : public ServiceTest {};

TEST_F(SvcLogTest, LineFormatAndLevels)
{
    WriteSvcLog(0, "op=%s ok (pid=%lu)", "ping", 42ul);
    WriteSvcLog(1, "warn");
    WriteSvcLog(2, "error");
    WriteSvcLog(7, "seven");
    EXPECT_EQ(GetSvcLogDir(), logDir());
    const std::string text = logText();
    const std::regex line(R"((\d\d:\d\d:\d\d\.\d{3}) \[([A-Z ]{5})\] \[t(\d+)\] ([^\r\n]*)\r\n)");
    std::vector<std::string> levels, messages;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        levels.push_back((*it)[2]);
        messages.push_back((*it)[4]);
    }
    EXPECT_EQ(levels, (std::vector<std::string> {"INFO ", "WARN ", "ERROR", "INFO "}));
    EXPECT_EQ(messages, (std::vector<std::string> {"op=ping ok (pid=42)", "warn", "error", "seven"}));
    EXPECT_EQ(std::regex_replace(text, line, ""), ""); // nothing else in the file
}

TEST_F(SvcLogTest, LongMessageIsWrittenWhole)
{
    const std::string longText(5000, 'z');
    WriteSvcLog(0, "%s|end", longText.c_str());
    EXPECT_NE(logText().find(longText + "|end\r\n"), std::string::npos);
}

std::chrono::system_clock::time_point g_fakeNow;
std::chrono::system_clock::time_point fakeClock()
{
    return g_fakeNow;
}

std::chrono::system_clock::time_point localTimePoint(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

TEST_F(SvcLogTest, MidnightStartsANewDailyFile)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 2, 29, 23, 59, 59, 999);
    WriteSvcLog(0, "before");
    g_fakeNow = localTimePoint(2024, 3, 1, 0, 0, 0, 5);
    WriteSvcLog(0, "after");
    const std::string first = dvtest::readFile(logDir() + "/svc-20240229.log");
    const std::string second = dvtest::readFile(logDir() + "/svc-20240301.log");
    EXPECT_EQ(first.substr(0, 20), "23:59:59.999 [INFO ]");
    EXPECT_NE(first.find("before\r\n"), std::string::npos);
    EXPECT_EQ(second.substr(0, 20), "00:00:00.005 [INFO ]");
    EXPECT_NE(second.find("after\r\n"), std::string::npos);
}

TEST_F(SvcLogTest, ErrorTexts)
{
    // The log is Chinese: so are the error texts inside it.
    EXPECT_EQ(Win32ErrorText(2), " (err=2: 系统找不到指定的文件。)");
    EXPECT_EQ(Win32ErrorText(5), " (err=5: 拒绝访问。)");
    EXPECT_EQ(Win32ErrorText(112), " (err=112: 磁盘空间不足。)");
    EXPECT_EQ(Win32ErrorText(19), " (err=19: 介质受写入保护。)");
    EXPECT_EQ(Win32ErrorText(31), " (err=31: 连到系统上的设备没有发挥作用。)");
    EXPECT_EQ(Win32ErrorText(1060), " (err=1060: 指定的服务未安装。)");
    EXPECT_EQ(Win32ErrorText(12345), " (err=12345)");
}

TEST_F(SvcLogTest, UnwritableFolderDropsLinesQuietly)
{
    dvtest::writeFile(env().root() + "/blocker", "x");
    env().setVar("ProgramData", env().root() + "/blocker");
    ResetSvcLogDir();
    WriteSvcLog(2, "lost");
    EXPECT_EQ(GetSvcLogDir(), env().root() + "/blocker/DovrelSvc/logs");
    EXPECT_EQ(dvtest::readFile(env().root() + "/blocker"), "x");
}

TEST_F(SvcLogTest, WhatCallersSentStaysOnItsOwnLine)
{
    const struct {
        const char *what;
        std::string field;
        std::string logged;
    } cases[] = {
        {"line feed and carriage return", "a\r\n12:00:00.000 [ERROR] [t1] forged", "a\\r\\n12:00:00.000 [ERROR] [t1] forged"},
        {"other control characters", std::string("t\tb\x01" "e\x1b[31m\x7f"), "t\\tb\\x01e\\x1b[31m\\x7f"},
        {"a NUL is said and the rest kept", std::string("na\0me\0", 6), "na\\0me\\0"},
        {"bytes that are not UTF-8, each as itself", "op\xff\xfe\xc0\xaf\xed\xa0\x80",
         "op\\xff\\xfe\\xc0\\xaf\\xed\\xa0\\x80"},
        {"a backslash is doubled", "\\\\.\\pipe\\dovrel 成功", "\\\\\\\\.\\\\pipe\\\\dovrel 成功"},
        {"a caller's own escapes read as text", "\\0 \\u202e \\r\\n \\xff", "\\\\0 \\\\u202e \\\\r\\\\n \\\\xff"},
        {"C1 controls: next line and the control sequence introducer", "a\xC2\x85" "b\xC2\x9B" "31m\xC2\x80",
         "a\\u0085b\\u009b31m\\u0080"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\\u2028b\\u2029c"},
        {"bidirectional overrides, embeddings, isolates and marks",
         "op\xE2\x80\xAE" "txt.exe\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F",
         "op\\u202etxt.exe\\u202a\\u2066\\u2069\\u200f"},
        {"other text beyond ASCII stays", "\xC2\xA0\xE2\x80\x94\xE2\x80\xB0\xF0\x9F\x98\x80",
         "\xC2\xA0\xE2\x80\x94\xE2\x80\xB0\xF0\x9F\x98\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EscapeLogText(c.field), c.logged);
        WriteSvcLog(1, "未知操作：%s", c.field.c_str());
    }
    const std::string text = logText();
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, std::size(cases)) << text;
    EXPECT_EQ(text.find("\n12:00"), std::string::npos);
}

// A quoted value has one reading too: its quotes and backslashes are
// escaped, and a cut falls between escapes, marked after the closing quote.
TEST_F(SvcLogTest, QuotedValues)
{
    const struct {
        std::string text;
        std::size_t max;
        std::string quoted;
    } cases[] = {
        {"end\\", std::string::npos, R"("end\\")"},
        {"a\"b", std::string::npos, R"("a\"b")"},
        {std::string("\0x", 2), std::string::npos, R"("\0x")"},
        {"\\0x", std::string::npos, R"("\\0x")"},
        {"abcdef", 4, R"("abcd"…)"},
        {"ab\ncd", 3, R"("ab"…)"},           // "\n" does not fit whole
        {"ab\xE2\x80\xAE" "cd", 7, R"("ab"…)"}, // nor does "\u202e"
        {"\xE6\x88\x90\xE5\x8A\x9F", 4, "\"\xE6\x88\x90\"…"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QuoteLogText(c.text, c.max), c.quoted) << c.text;
    }
}

// A record the audit file cannot take goes to the system log, and counts
// as kept there; a line of the diagnostic log too. With neither, the
// record is not kept, and the caller hears of it.
TEST_F(SvcLogTest, WhatTheFilesCannotTakeGoesToTheSystemLog)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 5, 6, 10, 0, 0, 0);
    ASSERT_TRUE(platform::makeDirs(logDir() + "/audit-20240506.log")); // a folder where the file belongs
    ASSERT_TRUE(platform::makeDirs(logDir() + "/svc-20240506.log"));
    const std::string record = R"(uid=0 pid=9 op=firewall.addRule name="R\\" 开始)";
    EXPECT_NE(KeepSvcAuditRecord(record), platform::kOk); // no system log listens

    SystemLogListener systemLog(env().root() + "/log.sock");
    ASSERT_TRUE(systemLog.bound());
    EXPECT_EQ(KeepSvcAuditRecord(record), platform::kOk);
    WriteSvcAudit("uid=0 pid=9 op=firewall.addRule name=%s ok", "\"R\\\\\"");
    WriteSvcLog(kSvcLogError, "broken\nline");
    const std::string head = "^<85>May  6 10:00:00 dovrel_svc\\[" + std::to_string(::getpid()) + "\\]: audit: ";
    const std::vector<std::string> messages = systemLog.take();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(std::regex_search(messages[0], std::regex(head))) << messages[0];
    EXPECT_EQ(messages[0].substr(messages[0].find(": audit: ") + 9), record);
    EXPECT_EQ(messages[1].substr(messages[1].find(": audit: ") + 9), R"(uid=0 pid=9 op=firewall.addRule name="R\\" ok)");
    EXPECT_EQ(messages[2].substr(0, 4), "<27>");
    EXPECT_EQ(messages[2].substr(messages[2].find("]: ") + 3), "broken\\nline");
}

TEST_F(SvcLogTest, ADayFileIsRotatedAtItsCapAndOnlyAFewAreKept)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 5, 6, 10, 0, 0, 0);
    SetSvcLogLimits(1000, 2);
    const std::string filler(100, 'x');
    for (int i = 0; i < 60; ++i) { // about 8 KB in all
        WriteSvcLog(0, "%02d %s", i, filler.c_str());
    }
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        names.push_back(entry.path().filename().string());
        total += std::filesystem::file_size(entry.path());
        EXPECT_LE(std::filesystem::file_size(entry.path()), 1000u) << entry.path();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"svc-20240506.1.log", "svc-20240506.2.log", "svc-20240506.log"}));
    EXPECT_LE(total, 3000u);
    // The newest line is in the current file, the ones just before it in .1.
    EXPECT_NE(dvtest::readFile(logDir() + "/svc-20240506.log").find("59 " + filler), std::string::npos);
    EXPECT_EQ(dvtest::readFile(logDir() + "/svc-20240506.log").find("00 " + filler), std::string::npos);
}

TEST_F(SvcLogTest, TheRecordOfChangesIsRotatedOnItsOwn)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 5, 6, 10, 0, 0, 0);
    SetSvcLogLimits(1000, 2);
    WriteSvcAudit("uid=%u pid=%u op=%s ok", 1000u, 77u, "firewall.addRule");
    const std::string filler(100, 'x');
    for (int i = 0; i < 60; ++i) { // a flood that rotates the day's log twice over
        WriteSvcLog(1, "收到非法 JSON %02d %s", i, filler.c_str());
    }
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"audit-20240506.log", "svc-20240506.1.log", "svc-20240506.2.log",
                                                "svc-20240506.log"}));
    const std::string audit = dvtest::readFile(logDir() + "/audit-20240506.log");
    EXPECT_TRUE(std::regex_match(audit, std::regex(R"(10:00:00\.000 \[INFO \] \[t\d+\] uid=1000 pid=77 op=firewall\.addRule ok\r\n)")))
        << audit;
}

TEST_F(SvcLogTest, NoPartOfADaysAuditIsDropped)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 5, 6, 10, 0, 0, 0);
    SetSvcLogLimits(1000, 2); // the diagnostic log would keep 2 rotated parts
    for (int i = 0; i < 60; ++i) { // about 6 KB of changes
        WriteSvcAudit("uid=1000 pid=77 op=firewall.addRule ok #%02d", i);
    }
    std::string audit;
    std::size_t parts = 0;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        EXPECT_EQ(entry.path().filename().string().rfind("audit-20240506", 0), 0u) << entry.path();
        EXPECT_LE(std::filesystem::file_size(entry.path()), 1000u) << entry.path();
        audit += dvtest::readFile(entry.path().string());
        ++parts;
    }
    EXPECT_GT(parts, 3u);
    for (int i = 0; i < 60; ++i) {
        char record[64];
        std::snprintf(record, sizeof record, "op=firewall.addRule ok #%02d\r\n", i);
        EXPECT_NE(audit.find(record), std::string::npos) << record;
    }
    // The newest part before the current file is .1, the oldest the highest number.
    EXPECT_NE(dvtest::readFile(logDir() + "/audit-20240506.log").find("#59"), std::string::npos);
    EXPECT_NE(dvtest::readFile(logDir() + "/audit-20240506." + std::to_string(parts - 1) + ".log").find("#00"),
              std::string::npos);
}

// A line cut short by a stop in an earlier run (no line end) does not swallow
// the next record: the writer ends it first, so every record the start reads
// back stands on a line of its own, the cut one included.
TEST_F(SvcLogTest, ALineCutShortEarlierIsEndedBeforeTheNextRecord)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 5, 6, 10, 0, 0, 0);
    const std::string file = logDir() + "/audit-20240506.log";
    for (const char *cut : {"10:00:00.000 [INFO ] [t1] uid=0 pid=1 op=registry.set name=\"a", "half\r"}) {
        SCOPED_TRACE(cut);
        std::filesystem::remove(file);
        GetSvcLogDir();
        dvtest::writeFile(file, cut);
        WriteSvcAudit("uid=0 pid=2 op=firewall.addRule ok #after");
        const std::string text = dvtest::readFile(file);
        const std::regex whole(R"(\n\d\d:\d\d:\d\d\.\d{3} \[INFO \] \[t\d+\] uid=0 pid=2 op=firewall.addRule ok #after\r\n$)");
        EXPECT_TRUE(std::regex_search(text, whole)) << text;
        EXPECT_EQ(text.rfind(cut, 0), 0u) << "what the file held stays as it was";
    }
}

TEST_F(SvcLogTest, AFolderRemovedWhileTheServiceRunsIsMadeAgainAndChangesStayRecorded)
{
    WriteSvcLog(0, "first");
    std::error_code ec;
    std::filesystem::remove_all(logDir(), ec);
    ASSERT_FALSE(std::filesystem::exists(logDir()));
    // A change's record is kept, so the change is not refused for want of it.
    EXPECT_EQ(KeepSvcAuditRecord("uid=0 pid=9 op=registry.set HKLM\\x 开始"), platform::kOk);
    WriteSvcLog(0, "second");
    const std::string text = logText();
    EXPECT_NE(text.find("op=registry.set HKLM\\x 开始\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("second\r\n"), std::string::npos) << text;
}

TEST_F(SvcLogTest, ARecordTheAuditCannotTakeIsSaidInTheServiceLog)
{
    SetSvcLogClock(&fakeClock);
    g_fakeNow = localTimePoint(2024, 5, 6, 10, 0, 0, 0);
    ASSERT_TRUE(platform::makeDirs(logDir() + "/audit-20240506.log")); // a folder where the file belongs
    const auto count = [this](const std::string &what) {
        const std::string log = dvtest::readFile(logDir() + "/svc-20240506.log");
        std::size_t n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // Every change that ran is said, however many.
    for (int i = 0; i < 5; ++i) {
        WriteSvcAudit("uid=0 pid=9 op=firewall.addRule name=\"R%d\" ok", i);
    }
    EXPECT_EQ(count("[ERROR] [t"), 5u);
    EXPECT_EQ(count("审计记录写入失败 (err="), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(count("：uid=0 pid=9 op=firewall.addRule name=\"R" + std::to_string(i) + "\" ok\r\n"), 1u) << i;
    }
    // Of the refused ones, the first of a minute; the rest are counted, and
    // the count is written by the flush without waiting for another loss.
    for (int i = 0; i < 4; ++i) {
        WriteSvcAuditOfRefusal("uid=1004 pid=9 op=firewall.addRule name=\"X" + std::to_string(i) +
                               "\" 拒绝：err=5 access denied");
    }
    EXPECT_EQ(count("name=\"X0\" 拒绝：err=5 access denied\r\n"), 1u);
    EXPECT_EQ(count("name=\"X1\""), 0u);
    FlushLostAuditCount();
    FlushLostAuditCount();
    EXPECT_EQ(count("另有 3 条未成功更改的审计记录未能写入审计文件"), 1u);
    // Once the interval is over, a lost refusal is said again.
    ResetRefusalLog(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WriteSvcAuditOfRefusal("uid=1004 pid=9 op=firewall.addRule name=\"X5\" 拒绝：err=5 access denied");
    EXPECT_EQ(count("name=\"X5\""), 1u);
}

} // namespace

namespace {

// In a child process whose files may not grow past `limitBytes` (the kernel
// then writes what fits and refuses the rest with EFBIG, as a full disk
// does): a small audit record and a small log line, then a long record of
// each kind that does not fit. Exits 0 when the long ones were refused.
int writeRecordsUnderAFileSizeLimit(rlim_t limitBytes)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {limitBytes, limitBytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(2);
        }
        KeepSvcAuditRecord("uid=0 pid=1 op=firewall.addRule name=\"before\" 开始");
        WriteSvcLog(kSvcLogInfo, "before");
        const std::string full(3 * limitBytes, 'N');
        const bool refused = KeepSvcAuditRecord("uid=0 pid=1 op=firewall.addRule name=\"full" + full + "\" 开始") !=
                             platform::kOk;
        WriteSvcLog(kSvcLogInfo, "full%s", full.c_str());
        ::_exit(refused ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A record the disk cannot take whole leaves nothing of itself: the next
// record, once there is room again, starts a line of its own. The file size
// limit cuts each long record at the page where it runs out, as a full disk
// did.
TEST_F(SvcLogTest, ARecordCutShortByAFullDiskIsTakenBack)
{
    GetSvcLogDir();
    ASSERT_EQ(writeRecordsUnderAFileSizeLimit(4096), 0);
    KeepSvcAuditRecord("uid=0 pid=1 op=firewall.addRule name=\"afterfree\" 开始");
    WriteSvcLog(kSvcLogInfo, "afterfree");
    const std::regex record(R"(\d\d:\d\d:\d\d\.\d{3} \[INFO \] \[t\d+\] ([^\r\n]*)\r\n)");
    for (const char *kind : {"audit-", "svc-"}) {
        SCOPED_TRACE(kind);
        std::string text;
        for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
            if (entry.path().filename().string().rfind(kind, 0) == 0) {
                text += dvtest::readFile(entry.path().string());
            }
        }
        EXPECT_EQ(text.find("full"), std::string::npos) << "half a record was left";
        EXPECT_EQ(std::regex_replace(text, record, ""), "") << "a line that is not one whole record";
        EXPECT_NE(text.find("before"), std::string::npos);
        EXPECT_NE(text.find("afterfree"), std::string::npos);
    }
}

} // namespace

namespace {

// Records go only to a system log whose socket is root's, reached through
// folders no one else may write: a stranger listening at the name, or able
// to put something there, is told nothing.
TEST_F(SvcLogTest, OnlyRootsSystemLogIsToldAnything)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the sockets are given to another user";
    }
    const std::string closed = env().root() + "/closed";
    const std::string open = env().root() + "/open";
    ASSERT_TRUE(platform::makeDirs(closed));
    ASSERT_TRUE(platform::makeDirs(open));
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    struct Row {
        const char *why;
        std::string socket; // where the listener binds
        std::string name;   // the name the service sends to
        bool stranger;      // the socket is given to uid 65534
        bool told;
    };
    const Row rows[] = {
        {"root's socket in root's folder", closed + "/a.sock", closed + "/a.sock", false, true},
        {"a link in root's folder to root's socket", closed + "/b.sock", closed + "/b.link", false, true},
        {"a socket of another user", closed + "/c.sock", closed + "/c.sock", true, false},
        {"root's socket in a folder everyone may write", open + "/d.sock", open + "/d.sock", false, false},
        {"a link in a folder everyone may write", closed + "/e.sock", open + "/e.link", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        SystemLogListener listener(row.socket);
        ASSERT_TRUE(listener.bound());
        if (row.name != row.socket) {
            ASSERT_EQ(::symlink(row.socket.c_str(), row.name.c_str()), 0);
        }
        if (row.stranger) {
            ASSERT_EQ(::chown(row.socket.c_str(), 65534, 65534), 0);
        }
        SetSystemLogSocket(row.name);
        EXPECT_EQ(SendToSystemLog(kSyslogAuditPriority, "audit: uid=0 op=x ok"), row.told);
        EXPECT_EQ(listener.take().size(), row.told ? 1u : 0u);
    }
}

} // namespace

#include "ServiceTestFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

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
    EXPECT_EQ(Win32ErrorText(2), " (err=2: The system cannot find the file specified.)");
    EXPECT_EQ(Win32ErrorText(5), " (err=5: Access is denied.)");
    EXPECT_EQ(Win32ErrorText(31), " (err=31: A device attached to the system is not functioning.)");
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

} // namespace

/*
 * Tests the daily log from both of its ends: the lines handed to the debug output, and the UTF-16
 * bytes in the log file. A logged line reaches the debug output with or without a file, and the
 * file only after openDailyLog has been given a work folder. Both settings outlive a single test,
 * so the fixture installs its own callback before each test and clears callback and log after it.
 */
#include "shared/update/settings/UpdateLog.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace update_engine;

namespace {

class UpdateLogTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        setDebugOutput([this](const std::string &line) { debugLines.push_back(line); });
    }
    void TearDown() override
    {
        closeDailyLog();
        // The callback set in SetUp captures this, so it is replaced before the fixture is
        // destroyed; a later log line would otherwise write into a dead vector.
        setDebugOutput(DebugOutput());
        TempEnvTest::TearDown();
    }
    std::vector<std::string> debugLines;
};

std::string utf16le(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) {
        // The low byte goes first, so U+66F4 becomes F4 66. Surrogate pairs need no special care,
        // as the input is already in UTF-16 units.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Today's log file name from the local date.
std::string dailyName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "update-%Y%m%d.log", &local);
    return name;
}

TEST_F(UpdateLogTest, LineBytes)
{
    std::tm t {};
    // tm counts years from 1900 and months from 0, so month 2 is March. The milliseconds have no
    // place in tm and are passed on their own, 42 being printed as 042.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(buildLogLine(t, 42, "WARN", "更新 ok"), utf16le(u"2024-03-05 07:08:09.042 [WARN] 更新 ok\r\n"));
}

TEST_F(UpdateLogTest, DailyFileInWorkFolder)
{
    logLine("WARN", "before %d", 1);
    EXPECT_EQ(currentLogPath(), "");
    ASSERT_EQ(debugLines.size(), 1u);

    const std::string work = env().root() + "/work";
    // The date is read on both sides of the call, so a run across midnight
    // still finds the file the call named.
    const std::string before = work + "/logs/" + dailyName();
    openDailyLog(work);
    const std::string after = work + "/logs/" + dailyName();
    const std::string path = currentLogPath();
    EXPECT_TRUE(path == before || path == after) << path;

    logLine("ERROR", "apply failed: %s", "磁盘已满");
    logLine("WARN", "%s", std::string(5000, 'x').c_str());
    const std::string bytes = dvtest::readFile(path);
    // The line logged before the file was set never reaches it.
    EXPECT_EQ(bytes.find(utf16le(u"before")), std::string::npos);
    // CR and LF take four bytes in UTF-16, which is why the second line is read from firstEnd + 4.
    const std::size_t firstEnd = bytes.find(utf16le(u"\r\n"));
    ASSERT_NE(firstEnd, std::string::npos);
    const std::string first = bytes.substr(0, firstEnd);
    const std::string suffix = utf16le(u" [ERROR] apply failed: 磁盘已满");
    ASSERT_GE(first.size(), suffix.size());
    EXPECT_EQ(first.substr(first.size() - suffix.size()), suffix);
    EXPECT_EQ(first.size(), 23 * 2 + suffix.size()); // "YYYY-MM-DD HH:MM:SS.mmm" first
    EXPECT_NE(bytes.substr(0, 2), std::string("\xFF\xFE")); // no byte-order mark

    // The long message is cut to 4095 units.
    const std::string second = bytes.substr(firstEnd + 4);
    const std::string header = utf16le(u" [WARN] ");
    const std::size_t msgStart = second.find(header) + header.size();
    // The rest of the file includes the closing CR and LF, hence the 2 added to 4095: 4097 units,
    // or 8194 bytes.
    EXPECT_EQ(second.size() - msgStart, (4095 + 2) * 2u);
    // One line from before the file was opened and two after it.
    EXPECT_EQ(debugLines.size(), 3u);
}

TEST_F(UpdateLogTest, AFolderCleanedAwayWhileTheUpdaterRunsIsMadeAgain)
{
    const std::string work = env().root() + "/work";
    openDailyLog(work);
    logLine("INFO", "first");
    std::error_code ec;
    std::filesystem::remove_all(work + "/logs", ec);
    // The error code of remove_all is not read, so this check is what shows that the folder is
    // gone.
    ASSERT_FALSE(std::filesystem::exists(work + "/logs"));
    // There is no second openDailyLog, so the log call itself has to bring back the folder and the
    // file.
    logLine("INFO", "after the clean-up");
    const std::string bytes = dvtest::readFile(currentLogPath());
    EXPECT_NE(bytes.find(utf16le(u"[INFO] after the clean-up\r\n")), std::string::npos);
}

TEST_F(UpdateLogTest, ALinkInPlaceOfTheLogIsNotWrittenThrough)
{
    const std::string work = env().root() + "/work";
    const std::string victim = env().root() + "/victim.txt";
    ASSERT_TRUE(dvtest::writeFile(victim, "keep"));
    // Writing the placeholder makes the logs folder, which must exist before a link can be put in
    // it.
    ASSERT_TRUE(dvtest::writeFile(work + "/logs/placeholder", ""));
    // Both names the day might have while the test runs.
    const std::string first = work + "/logs/" + dailyName();
    ASSERT_EQ(::symlink(victim.c_str(), first.c_str()), 0);
    openDailyLog(work);
    const std::string second = work + "/logs/" + dailyName();
    // With equal names the link is already in place, and a second symlink call would fail.
    if (second != first) {
        ASSERT_EQ(::symlink(victim.c_str(), second.c_str()), 0);
    }
    logLine("WARN", "planted %d", 1);
    EXPECT_EQ(dvtest::readFile(victim), "keep");
    ASSERT_EQ(debugLines.size(), 1u); // the line still reaches the debug output
}

} // namespace

// The settings kept in the current user's registry: the value readers, the
// Windows screen-saver record and the autostart entry.
#include "dovrel/settings/general/AutoStartEntry.h"
#include "dovrel/settings/system/HkcuValues.h"
#include "dovrel/settings/saver/SystemSaverSettings.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Autostart.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using platform::Hive;
using platform::RegValue;
using platform::Registry;

// Seeds, raw reads and the reader under test all use this one key, so a value written by
// setDesktop is the one the code under test finds.
const char *const kRegSettingsDesktopKey = "Control Panel\\Desktop";

// Works on the raw registry values, so the tests can check what was really stored instead of
// trusting the reader and writer to agree with each other.
class RegistrySettingsTest : public dvtest::TempEnvTest {
protected:
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but goes
    // on, with the value not seeded.
    void setDesktop(const char *name, const RegValue &v)
    {
        ASSERT_EQ(Registry::setValue(Hive::CurrentUser, kRegSettingsDesktopKey, name, v), platform::kOk);
    }
    // The status is dropped, so this cannot tell a missing value from a wrong one. That is enough
    // here because the tests compare with exact, non-empty texts.
    std::string storedText(const char *name)
    {
        std::string text;
        Registry::getString(Hive::CurrentUser, kRegSettingsDesktopKey, name, text);
        return text;
    }
};

TEST_F(RegistrySettingsTest, DwordReaderTakesNumbersAndDecimalTexts)
{
    // 0xFFFFFFFB is 2^32 - 5, so read as a signed int it gives -5. Texts are trimmed and must be a
    // whole decimal number that fits an int: "4x", an empty text and 99999999999 (above
    // 2147483647) are refused. A qword is refused even though 5 would fit.
    const struct {
        RegValue value;
        bool found;
        int number;
    } cases[] = {
        {RegValue::fromDword(7), true, 7},
        {RegValue::fromDword(0xFFFFFFFBu), true, -5},
        {RegValue::fromString("  42 "), true, 42},
        {RegValue::fromString("-3"), true, -3},
        {RegValue::fromString("4x"), false, 0},
        {RegValue::fromString(""), false, 0},
        {RegValue::fromString("99999999999"), false, 0},
        {RegValue::fromString("%N%", platform::RegType::ExpandSz), true, 31},
        {RegValue::fromQword(5), false, 0},
    };
    // Must be set before the reads, because the ExpandSz text "%N%" is expanded through it and
    // only then parsed, as 31.
    env().setVar("N", "31");
    for (const auto &c : cases) {
        setDesktop("V", c.value);
        // A failed read must leave the caller's number alone. No case expects 1234, so finding it
        // again proves that nothing was written.
        int out = 1234;
        EXPECT_EQ(dovrel::readHkcuDword(QString::fromLatin1(kRegSettingsDesktopKey), QStringLiteral("V"), out), c.found)
            << c.value.text;
        EXPECT_EQ(out, c.found ? c.number : 1234) << c.value.text;
    }
    int out = 0;
    EXPECT_FALSE(dovrel::readHkcuDword(QStringLiteral("No\\Such"), QStringLiteral("V"), out));
}

TEST_F(RegistrySettingsTest, SystemSaverSettingsReadTheirRules)
{
    setDesktop("ScreenSaveActive", RegValue::fromDword(0));
    // Reading does not raise 30 to 60 as apply() does with a wanted 30: the value is replaced by
    // 600.
    setDesktop("ScreenSaveTimeOut", RegValue::fromString("30"));
    setDesktop("ScreenSaverIsSecure", RegValue::fromString(" 1 "));
    setDesktop("SCRNSAVE.EXE", RegValue::fromString("/opt/dovrel/Glimra"));
    const dovrel::SystemSaverSettings s = dovrel::SystemSaverSettings::read();
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.timeoutSeconds, 600);
    EXPECT_TRUE(s.secure);
    EXPECT_EQ(s.saverPath, QStringLiteral("/opt/dovrel/Glimra"));
}

TEST_F(RegistrySettingsTest, ApplyWritesWhatDiffersFromTheStoredValues)
{
    // Only two fields are set below, so the stored "1" for active and secure comes from the
    // record's defaults.
    dovrel::SystemSaverSettings wanted;
    wanted.timeoutSeconds = 30; // raised to 60
    wanted.saverPath = QStringLiteral("/opt/dovrel/Glimra");
    EXPECT_TRUE(wanted.apply());
    EXPECT_EQ(storedText("ScreenSaveActive"), "1");
    EXPECT_EQ(storedText("ScreenSaveTimeOut"), "60");
    EXPECT_EQ(storedText("ScreenSaverIsSecure"), "1");
    EXPECT_EQ(storedText("SCRNSAVE.EXE"), "/opt/dovrel/Glimra");

    // The same record again writes nothing; an empty path never clears the stored one.
    const std::string before = dvtest::readFile(Registry::hiveFilePath(Hive::CurrentUser));
    // The result tells whether anything was written. Comparing the hive file as well catches a
    // rewrite of equal values that the result would not show.
    EXPECT_FALSE(wanted.apply());
    wanted.saverPath.clear();
    EXPECT_FALSE(wanted.apply());
    EXPECT_EQ(dvtest::readFile(Registry::hiveFilePath(Hive::CurrentUser)), before);

    // A path differing only in case is written again.
    wanted.saverPath = QStringLiteral("/opt/Dovrel/Glimra");
    EXPECT_TRUE(wanted.apply());
    EXPECT_EQ(storedText("SCRNSAVE.EXE"), "/opt/Dovrel/Glimra");

    // A stored 30 reads as 600; applying 600 over it stores 600, so page and registry agree.
    setDesktop("ScreenSaveTimeOut", RegValue::fromString("30"));
    // The comparison has to use the raw stored text. Compared with what read() returns, 600 would
    // equal 600 and the 30 would stay in the registry.
    wanted.timeoutSeconds = 600;
    EXPECT_TRUE(wanted.apply());
    EXPECT_EQ(storedText("ScreenSaveTimeOut"), "600");
}

TEST_F(RegistrySettingsTest, AutostartWritesAndRemovesTheValueAndTheLauncherTogether)
{
    // The name defaults to the application's name (the program's is "Dovrel").
    EXPECT_EQ(dovrel::AutoStartEntry().valueName(), QCoreApplication::applicationName());
    // The name is given here so that the value and the launcher do not depend on the name of the
    // test program.
    const dovrel::AutoStartEntry entry(QStringLiteral("Dovrel"));
    EXPECT_EQ(entry.valueName(), QStringLiteral("Dovrel"));
    EXPECT_EQ(entry.programPath().toStdString(), platform::ownExecutablePath());
    const std::string launcher = platform::Autostart::launcherPath("Dovrel");
    EXPECT_FALSE(entry.isEnabled());

    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_TRUE(entry.isEnabled());
    std::string stored;
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, platform::Autostart::runKey(), "Dovrel", stored), platform::kOk);
    EXPECT_EQ(stored, platform::ownExecutablePath());
    EXPECT_TRUE(std::filesystem::exists(launcher));

    ASSERT_TRUE(entry.setEnabled(false));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(launcher));

    // Any value of that name counts as enabled.
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, platform::Autostart::runKey(), "Dovrel", 0), platform::kOk);
    EXPECT_TRUE(entry.isEnabled());
    // Clears the value first, so that isEnabled() being false at the end shows that the failed
    // attempt left no value of its own.
    ASSERT_TRUE(entry.setEnabled(false));

    // A launcher folder that cannot be made: enabling reports the failure and leaves nothing behind.
    std::filesystem::remove_all(std::filesystem::path(launcher).parent_path());
    // A plain file now has the folder's name, so neither the folder nor a launcher in it can be
    // created.
    dvtest::writeFile(std::filesystem::path(launcher).parent_path().string(), "in the way");
    EXPECT_FALSE(entry.setEnabled(true));
    EXPECT_FALSE(entry.isEnabled());
}

} // namespace

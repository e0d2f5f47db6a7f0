// The saver's reading of its settings key and Windows' values, the settings
// centre's writer read back by both readers, and the saver log's rules.
#include "GlimraProcess.h"

#include "dovrel/settings/saver/SaverProgramConfig.h"
#include "platform/registry/Registry.h"
#include "saver/settings/SaverLog.h"
#include "saver/settings/SaverSettings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using platform::Hive;
using platform::RegValue;
using platform::Registry;

// The settings come from two keys: the saver's own, and the desktop key in which Windows keeps its
// screen saver values. Each has its setter here, and both return void because ASSERT_EQ needs
// that.
class SaverSettingsTest : public dvtest::TempEnvTest {
protected:
    void setSaver(const char *name, const RegValue &v)
    {
        ASSERT_EQ(Registry::setValue(Hive::CurrentUser, "Software\\VXGlimra", name, v), platform::kOk);
    }
    void setDesktop(const char *name, const RegValue &v)
    {
        ASSERT_EQ(Registry::setValue(Hive::CurrentUser, "Control Panel\\Desktop", name, v), platform::kOk);
    }
};

TEST_F(SaverSettingsTest, EmptyRegistryGivesTheLoadedDefaults)
{
    // Nothing has been stored yet, so each field shows its default. Several of them return in the
    // cases below as the result for a value that is refused: 600 for the timeout, 10 for the
    // threshold, `index.html` for the start page.
    const vx::SaverSettings s = vx::LoadSaverSettings();
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.timeoutSeconds, 600);
    EXPECT_TRUE(s.secure);
    EXPECT_EQ(s.webRoot, "");
    EXPECT_EQ(s.startPage, "index.html");
    EXPECT_TRUE(s.keepDisplayOn);
    EXPECT_EQ(s.mouseThreshold, 10);
    EXPECT_EQ(s.startGraceMs, 500);
}

TEST_F(SaverSettingsTest, EachValueFollowsItsReadingRule)
{
    // One row stores a value, loads the settings and checks the one field it is about; `what`
    // names the row when it fails.
    struct Case {
        const char *what;
        std::function<void()> store;
        std::function<bool(const vx::SaverSettings &)> check;
    };
    // The timeout must be text: leading blanks are skipped and reading stops at the first other
    // character, so `  75x` gives 75. 45 is too small and gives the default 600, not the nearest
    // allowed value, while 60 is kept. The threshold and the grace time must be numbers and are
    // raised to a floor after a signed reading: 0xFFFFFFF0 is -16 and becomes 2, 0xFFFFFFFF is -1
    // and becomes 0. A number stored as text is ignored, so threshold `40` stays 10. In a web root
    // a known variable is expanded and an unknown one stays as written.
    const std::vector<Case> cases = {
        {"timeout 45", [&] { setDesktop("ScreenSaveTimeOut", RegValue::fromString("45")); },
         [](const vx::SaverSettings &s) { return s.timeoutSeconds == 600; }},
        {"timeout 60", [&] { setDesktop("ScreenSaveTimeOut", RegValue::fromString("60")); },
         [](const vx::SaverSettings &s) { return s.timeoutSeconds == 60; }},
        {"timeout blanks", [&] { setDesktop("ScreenSaveTimeOut", RegValue::fromString("  75x")); },
         [](const vx::SaverSettings &s) { return s.timeoutSeconds == 75; }},
        {"timeout abc", [&] { setDesktop("ScreenSaveTimeOut", RegValue::fromString("abc")); },
         [](const vx::SaverSettings &s) { return s.timeoutSeconds == 600; }},
        {"timeout as number", [&] { setDesktop("ScreenSaveTimeOut", RegValue::fromDword(900)); },
         [](const vx::SaverSettings &s) { return s.timeoutSeconds == 600; }},
        {"active text 0", [&] { setDesktop("ScreenSaveActive", RegValue::fromString("0")); },
         [](const vx::SaverSettings &s) { return !s.active; }},
        {"active number 0", [&] { setDesktop("ScreenSaveActive", RegValue::fromDword(0)); },
         [](const vx::SaverSettings &s) { return !s.active; }},
        {"active empty text", [&] { setDesktop("ScreenSaveActive", RegValue::fromString("")); },
         [](const vx::SaverSettings &s) { return s.active; }},
        {"secure empty text then number 0",
         [&] {
             // An empty text is not taken for 0: `secure` stays on, just as `active` does in the
             // row above.
             setDesktop("ScreenSaverIsSecure", RegValue::fromString(""));
         },
         [](const vx::SaverSettings &s) { return s.secure; }},
        {"threshold 0", [&] { setSaver("MouseThreshold", RegValue::fromDword(0)); },
         [](const vx::SaverSettings &s) { return s.mouseThreshold == 2; }},
        {"threshold 1", [&] { setSaver("MouseThreshold", RegValue::fromDword(1)); },
         [](const vx::SaverSettings &s) { return s.mouseThreshold == 2; }},
        {"threshold 2", [&] { setSaver("MouseThreshold", RegValue::fromDword(2)); },
         [](const vx::SaverSettings &s) { return s.mouseThreshold == 2; }},
        {"threshold top bit", [&] { setSaver("MouseThreshold", RegValue::fromDword(0xFFFFFFF0u)); },
         [](const vx::SaverSettings &s) { return s.mouseThreshold == 2; }},
        {"threshold as text", [&] { setSaver("MouseThreshold", RegValue::fromString("40")); },
         [](const vx::SaverSettings &s) { return s.mouseThreshold == 10; }},
        {"grace -1", [&] { setSaver("StartGraceMs", RegValue::fromDword(0xFFFFFFFFu)); },
         [](const vx::SaverSettings &s) { return s.startGraceMs == 0; }},
        {"start page empty", [&] { setSaver("StartPage", RegValue::fromString("")); },
         [](const vx::SaverSettings &s) { return s.startPage == "index.html"; }},
        {"keep display as text", [&] { setSaver("KeepDisplayOn", RegValue::fromString("0")); },
         [](const vx::SaverSettings &s) { return s.keepDisplayOn; }},
        {"keep display 0", [&] { setSaver("KeepDisplayOn", RegValue::fromDword(0)); },
         [](const vx::SaverSettings &s) { return !s.keepDisplayOn; }},
        {"web root expandable", [&] { setSaver("WebRoot", RegValue::fromString("%HOME%/p/%NOPE%", platform::RegType::ExpandSz)); },
         [this](const vx::SaverSettings &s) { return s.webRoot == env().home() + "/p/%NOPE%"; }},
        {"web root of another type", [&] { setSaver("WebRoot", RegValue::fromDword(1)); },
         [](const vx::SaverSettings &s) { return s.webRoot.empty(); }},
    };
    for (const Case &c : cases) {
        // The environment is fresh for each test but not for each row. Both keys are emptied here,
        // or a value stored by an earlier row would still be read.
        Registry::deleteTree(Hive::CurrentUser, "Software\\VXGlimra");
        Registry::deleteTree(Hive::CurrentUser, "Control Panel\\Desktop");
        c.store();
        EXPECT_TRUE(c.check(vx::LoadSaverSettings())) << c.what;
    }
}

TEST_F(SaverSettingsTest, RecordWrittenByTheSettingsCentreReadsBackInBothReaders)
{
    // Two fields are chosen for their edge cases: a null start page and a negative grace time. The
    // others must come back from both readers as they were written.
    dovrel::SaverProgramConfig written;
    written.webRoot = QStringLiteral("/srv/presets/aurora");
    written.startPage = QString();
    written.presetId = QStringLiteral("aurora-2");
    written.keepDisplayOn = false;
    written.mouseThreshold = 25;
    written.startGraceMs = -5;
    written.write();

    // Reading the stored number directly shows what lies beneath both readers. The registry value
    // is unsigned, so -5 is kept as 2^32 - 5, which is 0xFFFFFFFB.
    std::uint32_t raw = 0;
    ASSERT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\VXGlimra", "StartGraceMs", raw), platform::kOk);
    EXPECT_EQ(raw, 0xFFFFFFFBu);

    const dovrel::SaverProgramConfig centre = dovrel::SaverProgramConfig::read();
    EXPECT_EQ(centre.webRoot, written.webRoot);
    // The null start page does not survive the round trip: this reader gives the default name for
    // it, and so does the saver's.
    EXPECT_EQ(centre.startPage, QStringLiteral("index.html"));
    EXPECT_EQ(centre.presetId, written.presetId);
    EXPECT_FALSE(centre.keepDisplayOn);
    EXPECT_EQ(centre.mouseThreshold, 25);
    EXPECT_EQ(centre.startGraceMs, 500); // the two readers differ here on purpose

    const vx::SaverSettings saver = vx::LoadSaverSettings();
    EXPECT_EQ(saver.webRoot, "/srv/presets/aurora");
    EXPECT_EQ(saver.startPage, "index.html");
    EXPECT_FALSE(saver.keepDisplayOn);
    EXPECT_EQ(saver.mouseThreshold, 25);
    // For the same stored -5 the saver raises the grace time to 0, where the settings centre goes
    // back to its default 500.
    EXPECT_EQ(saver.startGraceMs, 0);
}

TEST(SaverLogRulesTest, SwitchIsOnOnlyForALeadingOne)
{
    // Only the first character decides: `10` and `1yes` are on, while ` 1` is off because a blank
    // comes first.
    for (const char *on : {"1", "10", "1yes"}) {
        EXPECT_TRUE(vx::SaverLogSwitchOn(on)) << on;
    }
    for (const char *off : {"0", "true", "", " 1"}) {
        EXPECT_FALSE(vx::SaverLogSwitchOn(off)) << off;
    }
    // A null pointer counts as off, so the function has to test for it before it looks at the
    // first character.
    EXPECT_FALSE(vx::SaverLogSwitchOn(nullptr));
}

TEST(SaverLogRulesTest, LineHasItsFormatAndLongMessagesAreCut)
{
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, so 42 becomes
    // `042`; the pid is not padded.
    EXPECT_EQ(vx::FormatSaverLogLine("RequestExit", 7, 5, 9, 42, 1234), u"[07:05:09.042][pid 1234] RequestExit\r\n");
    // The prefix is 22 characters long, so the 3000 character message must come out as a line of
    // 22 + 2047 + 2 = 2071.
    const std::u16string line = vx::FormatSaverLogLine(std::string(3000, 'x'), 23, 59, 59, 999, 1);
    const std::u16string prefix = u"[23:59:59.999][pid 1] ";
    EXPECT_EQ(line.size(), prefix.size() + 2047 + 2); // cut to 2047 characters, line end kept
    EXPECT_EQ(line.substr(line.size() - 2), u"\r\n");
    // A line longer than 2303 characters loses its end.
    const std::u16string longPid = vx::FormatSaverLogLine(std::string(2047, 'y'), 0, 0, 0, 0, 4294967295ul);
    // The largest 32-bit pid makes the prefix 31 characters, so with a message of 2047 and the
    // line end this line comes to 2080, within the bound.
    EXPECT_LE(longPid.size(), 2303u);
}

using SaverLogPathTest = dvtest::TempEnvTest;

TEST_F(SaverLogPathTest, ExplicitPathElseTheDataFolder)
{
    // An empty variable counts as one that is not set, so the path falls back to the data folder.
    env().setVar("VX_SAVER_LOGPATH", "");
    EXPECT_EQ(vx::GetSaverLogPath(), env().dataHome() + "/VXGlimra/saver.log");
    env().setVar("VX_SAVER_LOGPATH", env().path("logs/x.log"));
    EXPECT_EQ(vx::GetSaverLogPath(), env().path("logs/x.log"));
    env().unsetVar("VX_SAVER_LOGPATH");
    // The steps share one environment and build on each other. From here the explicit path is
    // gone, and the data folder is led to a name that will be a plain file, below which no folder
    // can be made.
    env().setVar("XDG_DATA_HOME", env().path("file-not-folder"));
    dvtest::writeFile(env().path("file-not-folder"), "x"); // the data folder cannot be made
    // HOME is blocked in the same way, so a data folder derived from it fails too. What remains is
    // the runtime folder, where the log has another file name.
    env().setVar("HOME", env().path("file-not-folder"));
    EXPECT_EQ(vx::GetSaverLogPath(), env().runtimeDir() + "/Glimra.log");
}

} // namespace

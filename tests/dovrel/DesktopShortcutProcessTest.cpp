// The desktop shortcut setting across real starts of the desktop program: a
// shortcut the user switched off stays off at every later start.
#include "RunningProgram.h"

#include "dovrel/core/data/SettingsFileFormat.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <csignal>
#include <unistd.h>

namespace {

using dvtest::RunningProgram;

class DesktopShortcutProcessTest : public dvtest::TempEnvTest {
protected:
    QString configFile() { return QString::fromStdString(env().dataHome() + "/Dovrel/dvconfig.dat"); }

    // The trace phase of the start's shortcut sync ("" while it has not run).
    static std::string shortcutPhase(const std::string &traceText)
    {
        for (const std::string &phase : dvtest::tracePhases(traceText)) {
            if (phase.rfind("desktop-shortcut: ", 0) == 0) {
                return phase;
            }
        }
        return std::string();
    }

    // One start of the program until its shortcut sync ran, then SIGTERM;
    // answers the sync's phase.
    std::string runOnce(const std::string &out)
    {
        RunningProgram program;
        EXPECT_TRUE(program.start({}, env().path(out)));
        std::string phase;
        EXPECT_TRUE(dvtest::waitSleeping(
            [&] {
                phase = shortcutPhase(dvtest::liveTrace(program.pid()));
                return !phase.empty();
            },
            60000))
            << dvtest::readFile(env().path(out));
        EXPECT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0);
        return phase;
    }
};

TEST_F(DesktopShortcutProcessTest, ASwitchedOffShortcutStaysOffAfterARestart)
{
    // The first start makes the shortcut and records where it is.
    ASSERT_EQ(runOnce("first.out"), "desktop-shortcut: ok");
    const std::string shortcut =
        QSettings(configFile(), QSettings::IniFormat).value("general/desktop-icon-path").toString().toStdString();
    ASSERT_FALSE(shortcut.empty()) << dvtest::readFile(configFile().toStdString());
    ASSERT_EQ(::access(shortcut.c_str(), F_OK), 0) << shortcut;

    // The user switches it off (written as the settings store writes; the
    // next starts write the file themselves).
    {
        QSettings config(configFile(), settingsFileFormat());
        config.setValue(QStringLiteral("general/create-desktop-icon"), false);
        config.sync();
        ASSERT_EQ(config.status(), QSettings::NoError);
    }
    EXPECT_EQ(runOnce("second.out"), "desktop-shortcut: removed");
    EXPECT_NE(::access(shortcut.c_str(), F_OK), 0) << "the shortcut is gone";
    // And at the next start it stays off.
    EXPECT_EQ(runOnce("third.out"), "desktop-shortcut: removed");
    EXPECT_NE(::access(shortcut.c_str(), F_OK), 0) << "the shortcut did not come back";
    EXPECT_EQ(QSettings(configFile(), QSettings::IniFormat).value("general/create-desktop-icon").toString(),
              QStringLiteral("false"))
        << dvtest::readFile(configFile().toStdString());
}

} // namespace

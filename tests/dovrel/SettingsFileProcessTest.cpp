// The real desktop program over a settings file that holds lines Qt's INI
// reader skips (a note, a stray word, a byte-order mark) or ends in NUL
// bytes: every setting is kept, at a start and when the file is edited while
// the program runs, and nothing is set aside.
#include "RunningProgram.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using dvtest::RunningProgram;
using dvtest::waitFor;

class SettingsFileProcessTest : public dvtest::TempEnvTest {
protected:
    std::string dataRoot() { return env().dataHome() + "/Dovrel"; }
    std::string configFile() { return dataRoot() + "/dvconfig.dat"; }
    std::string appLog() { return dvtest::readFile(dataRoot() + "/diag/app.log"); }

    // The keys of the file as Qt's INI code reads them, from a copy of its
    // own (Qt keeps what it read of a path for the life of the process).
    QSettings::SettingsMap keysOnDisk()
    {
        const std::string copy = env().path("copies/" + std::to_string(++copies_) + ".ini");
        EXPECT_TRUE(dvtest::writeFile(copy, dvtest::readFile(configFile())));
        QSettings ini(QString::fromStdString(copy), QSettings::IniFormat);
        QSettings::SettingsMap map;
        for (const QString &key : ini.allKeys()) {
            map.insert(key, ini.value(key));
        }
        return map;
    }

    int noticesNaming(const std::string &name) { return dvtest::noticeLinesNaming(appLog(), name); }

    bool anythingSetAside()
    {
        for (const auto &entry : fs::directory_iterator(dataRoot())) {
            if (entry.path().filename().string().find(".corrupt") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    void startReady(RunningProgram &program, const std::string &out)
    {
        ASSERT_TRUE(program.start({}, env().path(out)));
        ASSERT_TRUE(waitFor(
            [&] {
                return dvtest::readFile(dataRoot() + "/startup.log").find("] ready") != std::string::npos;
            },
            60000))
            << dvtest::readFile(env().path(out));
    }

    // Starts the program over a fresh data folder whose settings file holds
    // the text, until it is ready, and ends it.
    void startAndEnd(const std::string &text, const std::string &out)
    {
        fs::remove_all(dataRoot());
        fs::create_directories(dataRoot());
        ASSERT_TRUE(dvtest::writeFile(configFile(), text));
        RunningProgram program;
        startReady(program, out);
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(60000), 0);
    }

    int copies_ = 0;
};

// A note appended to the file while the program runs is a line Qt's INI
// reader skips: the program's next save keeps every key that was there.
TEST_F(SettingsFileProcessTest, ANoteAddedWhileRunningCostsNoSetting)
{
    fs::create_directories(dataRoot());
    ASSERT_TRUE(dvtest::writeFile(configFile(), "[settings]\ndisplay_lan=2\n\n[desk]\nicon-size=96\n\n"
                                                "[DVWeatherWindow]\nalpha=150\ncity_name=\\x5317\\x4eac\n\n"
                                                "[update]\nhistory=1.0, 1.1\n"));
    RunningProgram program;
    startReady(program, "run.out");
    // The store has written its own keys by now (the hot-key seeding).
    ASSERT_TRUE(waitFor([&] { return keysOnDisk().contains("settings/hotkey_defaults"); }, 60000))
        << dvtest::readFile(configFile());
    const QSettings::SettingsMap before = keysOnDisk();

    {
        std::ofstream out(configFile(), std::ios::app);
        out << "# my note\n";
    }
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_EQ(program.waitExit(60000), 0);

    // The program saved the file at its end (the note, which is no key, is
    // gone with that save).
    EXPECT_EQ(dvtest::readFile(configFile()).find("# my note"), std::string::npos) << dvtest::readFile(configFile());
    const QSettings::SettingsMap after = keysOnDisk();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_TRUE(after.contains(it.key())) << it.key().toStdString() << "\n" << dvtest::readFile(configFile());
    }
    EXPECT_EQ(after.value("settings/display_lan"), QVariant("2"));
    EXPECT_EQ(after.value("desk/icon-size"), QVariant("96"));
    EXPECT_EQ(after.value("DVWeatherWindow/alpha"), QVariant("150"));
    EXPECT_EQ(after.value("DVWeatherWindow/city_name"), QVariant(QStringLiteral("北京")));
    EXPECT_EQ(after.value("update/history"), QVariant(QStringList{"1.0", "1.1"}));
    EXPECT_FALSE(anythingSetAside());
}

// A file with lines that hold no key is read at a start like any other: its
// keys are used and kept, nothing is set aside and nobody is told.
TEST_F(SettingsFileProcessTest, AStartKeepsAFileWithLinesThatHoldNoKey)
{
    const struct {
        const char *name;
        const char *text;
    } rows[] = {
        {"a hash line", "[settings]\ndisplay_lan=2\n# x\n[desk]\nicon-size=96\n"},
        {"a byte-order mark", "\xEF\xBB\xBF[settings]\ndisplay_lan=2\n[desk]\nicon-size=96\n"},
        {"a stray word and CR LF", "[settings]\r\ndisplay_lan=2\r\nstray\r\n[desk]\r\nicon-size=96\r\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(startAndEnd(row.text, std::string("start-") + row.name + ".out"));

        const QSettings::SettingsMap after = keysOnDisk();
        EXPECT_EQ(after.value("settings/display_lan"), QVariant("2")) << dvtest::readFile(configFile());
        EXPECT_EQ(after.value("desk/icon-size"), QVariant("96")) << dvtest::readFile(configFile());
        EXPECT_FALSE(anythingSetAside());
        EXPECT_EQ(noticesNaming("dvconfig.dat"), 0) << appLog();
    }
}

// A file that ends in NUL bytes (the trace of a write cut short by a power
// loss, or a NUL appended to the last value) is read with every key at a
// start: nothing is set aside, nobody is told, and the next save keeps them.
TEST_F(SettingsFileProcessTest, AStartKeepsEveryKeyOfAFileEndingInNulBytes)
{
    const std::string keys = "[settings]\ndisplay_lan=2\n\n[desk]\nicon-size=96\n\n"
                             "[DVWeatherWindow]\nalpha=150\ncity_name=\\x5317\\x4eac\n\n"
                             "[update]\nhistory=1.0, 1.1\nlast=7";
    const struct {
        const char *name;
        std::string text;
    } rows[] = {
        {"a run of NULs", keys + "\n" + std::string(8192, '\0')},
        {"a NUL after the last value", keys + std::string(1, '\0')},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(startAndEnd(row.text, std::string("nul-") + row.name + ".out"));

        const QSettings::SettingsMap after = keysOnDisk();
        const std::string text = dvtest::readFile(configFile());
        EXPECT_EQ(after.value("settings/display_lan"), QVariant("2")) << text;
        EXPECT_EQ(after.value("desk/icon-size"), QVariant("96")) << text;
        EXPECT_EQ(after.value("DVWeatherWindow/alpha"), QVariant("150")) << text;
        EXPECT_EQ(after.value("DVWeatherWindow/city_name"), QVariant(QStringLiteral("北京"))) << text;
        EXPECT_EQ(after.value("update/history"), QVariant(QStringList{"1.0", "1.1"})) << text;
        EXPECT_EQ(after.value("update/last"), QVariant("7")) << text;
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_FALSE(anythingSetAside());
        EXPECT_EQ(noticesNaming("dvconfig.dat"), 0) << appLog();
    }
}

} // namespace

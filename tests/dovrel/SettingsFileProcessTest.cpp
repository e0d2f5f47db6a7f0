// The real desktop program over a settings file that holds lines Qt's INI
// reader skips (a note, a stray word, a byte-order mark) or ends in NUL
// bytes: every setting is kept, at a start and when the file is edited while
// the program runs, and nothing is set aside.
#include "RunningProgram.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using dvtest::RunningProgram;

class SettingsFileProcessTest : public dvtest::TempEnvTest {
protected:
    std::string dataRoot() { return env().dataHome() + "/Dovrel"; }
    // The last start's trace: after a forced end it says what the shutdown waited for.
    std::string startupTrace() { return dvtest::readFile(dataRoot() + "/startup.log"); }
    std::string configFile() { return dataRoot() + "/dvconfig.dat"; }
    std::string appLog() { return dvtest::readFile(dataRoot() + "/diag/app.log"); }
    // The settings store's own lines ("[config] ...").
    std::string configLog() { return dvtest::readFile(dataRoot() + "/diag/config.log"); }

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
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] {
                return dvtest::readFile(dataRoot() + "/startup.log").find("] ready") != std::string::npos;
            },
            60000))
            << dvtest::readFile(env().path(out));
    }

    // Starts the program until its own trace (not one a run before left) says "ready".
    void startLiveReady(RunningProgram &program, const std::string &out)
    {
        ASSERT_TRUE(program.start({}, env().path(out)));
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] {
                for (const std::string &phase : dvtest::tracePhases(dvtest::liveTrace(program.pid()))) {
                    if (phase == "ready") {
                        return true;
                    }
                }
                return false;
            },
            30000))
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
    ASSERT_TRUE(dvtest::waitSleeping([&] { return keysOnDisk().contains("settings/hotkey_defaults"); }, 60000))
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

// The store's own count of what it read and wrote of the file, from the
// last "[config] <what>" line of the log: "reads=N writes=M", or "".
std::string lastCounts(const std::string &log, const std::string &what)
{
    const std::size_t line = log.rfind("[config] " + what + " ");
    if (line == std::string::npos) {
        return std::string();
    }
    const std::size_t end = log.find('\n', line);
    const std::string text = log.substr(line, end == std::string::npos ? std::string::npos : end - line);
    const std::size_t at = text.find("reads=");
    std::string counts = at == std::string::npos ? std::string() : text.substr(at);
    while (!counts.empty() && (counts.back() == '\r' || counts.back() == ' ')) {
        counts.pop_back();
    }
    return counts;
}

struct FileStamp {
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp &other) const
    {
        return inode == other.inode && modifiedNs == other.modifiedNs;
    }
};

FileStamp stampOf(const std::string &path)
{
    struct stat st {};
    FileStamp stamp;
    if (::stat(path.c_str(), &st) == 0) {
        stamp.inode = st.st_ino;
        stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

// How often the log holds a line.
std::size_t linesWith(const std::string &log, const std::string &text)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// The settings file is read once per start, also when the settings window
// opens; a first start writes what it adds once, when the start is over; a
// start that changes no value writes nothing, and the file stays the very
// file it was (same inode, same time of its last write, same bytes).
TEST_F(SettingsFileProcessTest, AStartReadsTheFileOnceAndWritesItOnlyWhenAValueChanged)
{
    fs::create_directories(dataRoot());
    std::string text = "[settings]\ndisplay_lan=2\n\n[desk]\nicon-size=96\n\n";
    for (int group = 0; group < 2000; ++group) { // many plug-ins' sections: about 1 MiB
        text += "[plugin" + std::to_string(group) + "]\n";
        for (int key = 0; key < 20; ++key) {
            text += "key_" + std::to_string(key) + "=a value of some words " + std::to_string(group * key) + "\n";
        }
    }
    ASSERT_TRUE(dvtest::writeFile(configFile(), text));

    // The first start writes the defaults it adds (hot keys, the desktop shortcut, ...).
    {
        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(startLiveReady(program, "first.out"));
        ASSERT_TRUE(dvtest::waitSleeping([&] { return dvtest::readFile(configFile()).find("create-desktop-icon") !=
                                         std::string::npos; },
                            20000))
            << dvtest::readFile(configFile()).substr(0, 400);
        ASSERT_TRUE(dvtest::waitSleeping([&] { return linesWith(configLog(), "[config] start written") == 1; }, 20000))
            << configLog();
        // Hot keys, icon size, the desktop shortcut and the rest: one write.
        EXPECT_EQ(lastCounts(configLog(), "start written"), "reads=1 writes=1") << configLog();
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(60000), 0) << startupTrace();
    }
    EXPECT_EQ(lastCounts(configLog(), "open"), "reads=1 writes=0") << configLog();
    const std::string written = dvtest::readFile(configFile());
    const FileStamp stamp = stampOf(configFile());
    ASSERT_NE(written.find("plugin1999"), std::string::npos);

    // The second start changes nothing: one read, no write, also with the
    // settings window open and after the save at its end.
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startLiveReady(program, "second.out"));
    dvtest::ChildOptions options;
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.timeoutMs = 20000;
    const dvtest::ChildResult second =
        dvtest::runChild(dvtest::builtProgram("dovrel64"), {"--open-settings=3"}, options);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(dvtest::waitSleeping([&] { return appLog().find("[settings] open page=3") != std::string::npos; }, 15000))
        << appLog();
    // The last step of the start that may set a value.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return dvtest::liveTrace(program.pid()).find("desktop-shortcut") != std::string::npos; },
                        15000))
        << dvtest::liveTrace(program.pid());
    EXPECT_TRUE(dvtest::waitSleeping([&] { return linesWith(configLog(), "[config] start written") == 1; }, 15000))
        << configLog();
    EXPECT_EQ(lastCounts(configLog(), "start written"), "reads=1 writes=0") << configLog();
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_EQ(program.waitExit(60000), 0) << startupTrace();

    const std::string log = configLog();
    EXPECT_EQ(lastCounts(log, "open"), "reads=1 writes=0") << log;
    EXPECT_EQ(lastCounts(log, "save"), "reads=1 writes=0") << log;
    EXPECT_TRUE(stampOf(configFile()) == stamp) << "the file was replaced";
    EXPECT_EQ(dvtest::readFile(configFile()), written);
}

// A file with NUL bytes inside its text (a block of the disk lost in a
// power cut) is read with every line that can be read: only the lines that
// hold a NUL byte are dropped, the file as it was is kept beside the mended
// one as "dvconfig.dat.corrupt", and the log says so once. The next start
// reads the mended file as it is.
TEST_F(SettingsFileProcessTest, AStartKeepsEveryOtherKeyOfAFileWithNulBytesInside)
{
    const std::string nulBlock(300, '\0');
    const struct {
        const char *name;
        std::string text;
        const char *lines; // the numbers the log names
    } rows[] = {
        {"a NUL inside a value",
         "[settings]\ndisplay_lan=2\nbroken=va" + std::string(1, '\0') +
             "lue\n\n[desk]\nicon-size=96\n\n[DVWeatherWindow]\nalpha=150\ncity_name=\\x5317\\x4eac\n\n"
             "[update]\nhistory=1.0, 1.1\nlast=7\n",
         "(line 3)"},
        {"a block of NULs across two lines, CR LF",
         "[settings]\r\ndisplay_lan=2\r\nlost=a" + nulBlock + "\r\n" + nulBlock +
             "\r\n[desk]\r\nicon-size=96\r\n[DVWeatherWindow]\r\nalpha=150\r\n"
             "city_name=\\x5317\\x4eac\r\n[update]\r\nhistory=1.0, 1.1\r\nlast=7",
         "(line 3, 4)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(startAndEnd(row.text, std::string("inside-") + row.name + ".out"));

        const std::string text = dvtest::readFile(configFile());
        const QSettings::SettingsMap after = keysOnDisk();
        EXPECT_EQ(after.value("settings/display_lan"), QVariant("2")) << text;
        EXPECT_EQ(after.value("desk/icon-size"), QVariant("96")) << text;
        EXPECT_EQ(after.value("DVWeatherWindow/alpha"), QVariant("150")) << text;
        EXPECT_EQ(after.value("DVWeatherWindow/city_name"), QVariant(QStringLiteral("北京"))) << text;
        EXPECT_EQ(after.value("update/history"), QVariant(QStringList{"1.0", "1.1"})) << text;
        EXPECT_EQ(after.value("update/last"), QVariant("7")) << text;
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(dvtest::readFile(configFile() + ".corrupt"), row.text) << "the file as it was is kept";
        EXPECT_FALSE(fs::exists(configFile() + ".1.corrupt"));
        const std::string log = configLog();
        std::size_t said = 0;
        for (std::size_t at = log.find("could not be read and were dropped"); at != std::string::npos;
             at = log.find("could not be read and were dropped", at + 1)) {
            ++said;
        }
        EXPECT_EQ(said, 1u) << log;
        EXPECT_NE(log.find(row.lines), std::string::npos) << log;
        EXPECT_NE(log.find("dvconfig.dat.corrupt"), std::string::npos) << log;
        EXPECT_EQ(noticesNaming("dvconfig.dat"), 0) << "nothing was set aside whole\n" << log;

        // The next start finds the mended file: nothing more is dropped or kept aside.
        RunningProgram again;
        ASSERT_NO_FATAL_FAILURE(startLiveReady(again, std::string("again-") + row.name + ".out"));
        ASSERT_TRUE(again.signal(SIGTERM));
        ASSERT_EQ(again.waitExit(60000), 0) << startupTrace();
        EXPECT_EQ(configLog().find("could not be read"), std::string::npos) << configLog(); // this run's log
        EXPECT_FALSE(fs::exists(configFile() + ".1.corrupt"));
        EXPECT_EQ(keysOnDisk().value("desk/icon-size"), QVariant("96"));
    }
}

// A printable file with a date and time that Qt's writer made where its time
// zone was known ("Nowhere/Zone"), read where the zone database lacks it: a
// start after start reaches "ready", writes what it adds once at the end of
// the start and ends cleanly on SIGTERM; the value keeps its text in the file
// and the keys around it stay, and nothing ends with a crash report.
TEST_F(SettingsFileProcessTest, ADateTimeInAZoneThisMachineLacksStopsNoStart)
{
    const std::string line = "k=@DateTime(\\x0\\x0\\x0\\x10\\x0\\x0\\x0\\x0\\x0\\x0%\\x8b\\x15\\x1\\x87\\xd8\\x80\\x3"
                             "\\x0\\x0\\x0\\x18\\x0N\\x0o\\x0w\\x0h\\x0\\x65\\x0r\\x0\\x65\\x0/"
                             "\\x0Z\\x0o\\x0n\\x0\\x65)";
    const std::string text = "a=1\n" + line + "\nz=2\n";
    ASSERT_EQ(text.size(), 150u);
    fs::create_directories(dataRoot());
    ASSERT_TRUE(dvtest::writeFile(configFile(), text));
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(startLiveReady(program, "start-" + std::to_string(start) + ".out"));
        ASSERT_TRUE(dvtest::waitSleeping([&] { return linesWith(configLog(), "[config] start written") == 1; }, 60000))
            << configLog() << dvtest::readFile(env().path("start-" + std::to_string(start) + ".out"));
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(60000), 0) << startupTrace();

        const std::string written = dvtest::readFile(configFile());
        EXPECT_NE(written.find("\n" + line + "\n"), std::string::npos) << written;
        const QSettings::SettingsMap after = keysOnDisk();
        EXPECT_EQ(after.value("a"), QVariant("1")) << written;
        EXPECT_EQ(after.value("z"), QVariant("2")) << written;
        EXPECT_TRUE(after.contains("settings/hotkey_defaults")) << written; // the start's own write happened
        EXPECT_FALSE(anythingSetAside());
        EXPECT_FALSE(fs::exists(dataRoot() + "/Dump") && !fs::is_empty(dataRoot() + "/Dump"));
    }
}

} // namespace

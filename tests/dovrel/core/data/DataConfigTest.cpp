#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/SettingsFileFormat.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "platform/gui/GlobalHotkey.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"


#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DataConfigTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        theme_ = std::make_unique<ThemeManager>();
        path_ = QString::fromStdString(env().dataHome() + "/Dovrel/dvconfig.dat");
    }
    void TearDown() override
    {
        theme_.reset();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    std::unique_ptr<CDataConfig> open() { return std::make_unique<CDataConfig>(path_, theme_.get()); }
    void preset(const QString &key, const QVariant &value)
    {
        QSettings s(path_, QSettings::IniFormat);
        s.setValue(key, value);
        s.sync();
    }

    // The keys of the group "general" and one other key as a new process of
    // the program reads them, one "key=value" line each.
    // With `all`, every key the store reads.
    std::string readInFreshProcess(bool all = false)
    {
        char self[4096] = {0};
        EXPECT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        dvtest::ChildOptions options;
        options.env["DV_CONFIG_CHILD_FILE"] = path_.toStdString();
        if (all) {
            options.env["DV_CONFIG_CHILD_ALL"] = "1";
        }
        options.timeoutMs = 60000;
        const dvtest::ChildResult r =
            dvtest::runChild(self, {"--gtest_filter=DataConfigChild.PrintsWhatTheStoreReads"}, options);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::istringstream lines(r.out);
        std::string line;
        std::string read;
        const std::string mark = "read: ";
        while (std::getline(lines, line)) {
            if (line.compare(0, mark.size(), mark) == 0) {
                read += line.substr(mark.size()) + "\n";
            }
        }
        return read;
    }

    std::unique_ptr<ThemeManager> theme_;
    QString path_;
};

// Runs only as the child of TheGeneralGroupSurvivesARestart: opens the store
// on the file it is given, as the program does at start, and prints what it reads.
TEST(DataConfigChild, PrintsWhatTheStoreReads)
{
    const char *file = std::getenv("DV_CONFIG_CHILD_FILE");
    if (!file) {
        GTEST_SKIP() << "runs only as a child of TheGeneralGroupSurvivesARestart";
    }
    ThemeManager theme;
    CDataConfig config(QString::fromUtf8(file), &theme);
    if (std::getenv("DV_CONFIG_CHILD_ALL")) {
        for (const QString &key : config.allKeys()) {
            std::printf("read: %s=%s\n", key.toUtf8().constData(),
                        config.value(key).toStringList().join(QLatin1Char('|')).toUtf8().constData());
        }
        return;
    }
    config.beginGroup(QStringLiteral("general"));
    for (const QString &key : config.childKeys()) {
        std::printf("read: general/%s=%s\n", key.toUtf8().constData(), config.value(key).toString().toUtf8().constData());
    }
    config.endGroup();
    std::printf("read: settings/quit_confirm=%s\n", config.GetQuitConfirm() ? "true" : "false");
}

// Qt's INI code writes a group "general" under a heading that reads back as
// "General": the keys of the group must reach the next process of the
// program all the same, and files written that way before are read right.
TEST_F(DataConfigTest, TheGeneralGroupSurvivesARestart)
{
    const std::string file = path_.toStdString();
    const struct {
        const char *what;
        std::function<void()> write;
        const char *expected;
    } rows[] = {
        {"written by the store",
         [&] {
             auto config = open();
             config->setValue("general/create-desktop-icon", false);
             config->sync();
             config->setValue("general/desktop-icon-path", QStringLiteral("/home/u/桌面/Dovrel.desktop"));
             config->setValue("general/tray-double-click", "weather");
             config->SetQuitConfirm(false);
         },
         "general/create-desktop-icon=false\ngeneral/desktop-icon-path=/home/u/桌面/Dovrel.desktop\n"
         "general/tray-double-click=weather\nsettings/quit_confirm=false\n"},
        // An older version read its own "general" keys back as "General" and
        // wrote both groups under one heading: the later section is the newer.
        {"written before, the group twice",
         [&] {
             ASSERT_TRUE(dvtest::writeFile(file, "[%General]\ncreate-desktop-icon=true\ntray-double-click=todo\n\n"
                                                 "[%General]\ncreate-desktop-icon=false\n"
                                                 "desktop-icon-path=/d/Dovrel.desktop\n\n"
                                                 "[settings]\nquit_confirm=false\n"));
         },
         "general/create-desktop-icon=false\ngeneral/desktop-icon-path=/d/Dovrel.desktop\n"
         "general/tray-double-click=todo\nsettings/quit_confirm=false\n"},
    };
    QDir().mkpath(QFileInfo(path_).path());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::remove(file.c_str());
        row.write();
        EXPECT_EQ(readInFreshProcess(), row.expected);
        // The first start wrote the file once more: any INI reader now sees the
        // keys under their own names, and the next start reads the same.
        EXPECT_EQ(dvtest::readFile(file).find("[%General]"), std::string::npos) << dvtest::readFile(file);
        EXPECT_EQ(readInFreshProcess(), row.expected);
    }
    // The text is read and written in memory: no scratch file is made in the
    // user's runtime folder or in the shared temporary folder.
    for (const std::string &dir : {env().runtimeDir(), env().tempDir()}) {
        const QDir folder(QString::fromStdString(dir));
        EXPECT_TRUE(folder.entryList({QStringLiteral("dvconfig-*")}, QDir::AllEntries).isEmpty()) << dir;
    }
}

// A settings file that cannot be read never holds the start and is never
// overwritten: it is kept under a numbered name and fresh settings begin.
TEST_F(DataConfigTest, UnreadableSettingsFileIsKeptAsideAndFreshSettingsBegin)
{
    const std::string file = path_.toStdString();
    std::string binary(4096, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = char((i * 131) & 0xff);
    }
    const struct {
        const char *name;
        std::function<bool()> make;
    } rows[] = {
        {"named pipe", [&] { return ::mkfifo(file.c_str(), 0600) == 0; }},
        {"folder", [&] { return ::mkdir(file.c_str(), 0700) == 0; }},
        {"binary bytes", [&] { return dvtest::writeFile(file, binary); }},
        {"too large", [&] { return dvtest::writeFile(file, "[a]\nb=1\n") && ::truncate(file.c_str(), 20 << 20) == 0; }},
    };
    QDir().mkpath(QFileInfo(path_).path());
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.make());
        {
            auto config = open(); // returns: a pipe would have held it for good
            config->setValue("probe/key", 5);
            config->sync();
        }
        const std::string aside = file + (n == 0 ? std::string() : "." + std::to_string(n)) + ".corrupt";
        struct stat st {};
        EXPECT_EQ(::lstat(aside.c_str(), &st), 0) << aside;
        EXPECT_EQ(QSettings(path_, QSettings::IniFormat).value("probe/key").toInt(), 5);
        ASSERT_EQ(std::remove(file.c_str()), 0);
        ++n;
    }
    EXPECT_EQ(dvtest::readFile(file + ".2.corrupt"), binary);

    // A good file stays where it is.
    preset("kept/key", 7);
    open();
    EXPECT_EQ(QSettings(path_, QSettings::IniFormat).value("kept/key").toInt(), 7);
    struct stat st {};
    EXPECT_NE(::lstat((file + ".4.corrupt").c_str(), &st), 0);
}

// Lines that Qt's INI reader skips (a note, a stray word, a byte-order mark)
// never cost a setting, and neither does a runtime folder that cannot be
// written: the keys are read, kept at the next save and nothing is set aside.
TEST_F(DataConfigTest, LinesThatHoldNoKeyCostNoSetting)
{
    const struct {
        const char *name;
        const char *text;
    } texts[] = {
        {"a hash line", "[settings]\ndisplay_lan=2\n# x\n[desk]\nicon-size=96\n"},
        {"a byte-order mark", "\xEF\xBB\xBF[settings]\ndisplay_lan=2\n[desk]\nicon-size=96\n"},
        {"stray words, CR LF", "[settings]\r\ndisplay_lan=2\r\nstray\r\n[desk]\r\nicon-size=96\r\nend"},
    };
    const QString folder = QFileInfo(path_).path();
    QDir().mkpath(folder);
    // Where the runtime and temporary folders should be, a file lies.
    const std::string notAFolder = env().path("not-a-folder");
    ASSERT_TRUE(dvtest::writeFile(notAFolder, "x"));
    int n = 0;
    for (const bool runtimeUsable : {true, false}) {
        if (!runtimeUsable) {
            env().setVar("XDG_RUNTIME_DIR", notAFolder);
            env().setVar("TMPDIR", notAFolder);
        }
        for (const auto &text : texts) {
            SCOPED_TRACE(std::string(text.name) + (runtimeUsable ? "" : ", runtime folder unusable"));
            path_ = folder + QStringLiteral("/dvconfig-%1.dat").arg(++n); // a path Qt has not read yet
            ASSERT_TRUE(dvtest::writeFile(path_.toStdString(), text.text));
            {
                auto config = open();
                EXPECT_EQ(config->value("settings/display_lan").toInt(), 2);
                EXPECT_EQ(config->GetDeskIconSize(), 96);
                config->SetQuitConfirm(false);
                EXPECT_EQ(config->status(), QSettings::NoError);
            }
            EXPECT_FALSE(QFileInfo::exists(path_ + QStringLiteral(".corrupt")));
            const std::string read = readInFreshProcess(true);
            for (const char *line : {"settings/display_lan=2\n", "desk/icon-size=96\n", "settings/quit_confirm=false\n"}) {
                EXPECT_NE(read.find(line), std::string::npos) << line << read;
            }
        }
    }
}

// The file edited by someone else while the store is open: a note line costs
// no key at the next save, and a file that is no settings text any more is
// never written over with the few keys set since.
TEST_F(DataConfigTest, AFileEditedWhileOpenIsNeverWrittenOverWithFewerKeys)
{
    QDir().mkpath(QFileInfo(path_).path());
    const std::string file = path_.toStdString();
    ASSERT_TRUE(dvtest::writeFile(file, "[settings]\ndisplay_lan=2\n\n[DVWeatherWindow]\nalpha=150\n"));
    auto config = open();
    const QStringList before = config->allKeys();

    {
        std::ofstream out(file, std::ios::app);
        out << "# my note\n";
    }
    config->SetQuitConfirm(false);
    QCoreApplication::sendPostedEvents(config.get()); // the batch is written
    EXPECT_EQ(config->status(), QSettings::NoError);
    const std::string read = readInFreshProcess(true);
    for (const QString &key : before) {
        EXPECT_NE(("\n" + read).find("\n" + key.toStdString() + "="), std::string::npos)
            << key.toStdString() << "\n" << read << dvtest::readFile(file);
    }
    EXPECT_NE(read.find("settings/quit_confirm=false\n"), std::string::npos) << read;

    const std::string binary = std::string("[settings]\ndisplay_lan=3\n") + std::string(1, '\0') + "junk\n";
    ASSERT_TRUE(dvtest::writeFile(file, binary));
    config->SetQuitConfirm(true);
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_NE(config->status(), QSettings::NoError);
    EXPECT_EQ(dvtest::readFile(file), binary);
}

TEST_F(DataConfigTest, FirstStartSeedsTheNewsHotkeyOnly)
{
    {
        auto config = open();
        for (int i = 0; i < kHotkeyCount; ++i) {
            EXPECT_EQ(config->GetHotkey(HotkeyId(i)).isEmpty(), i != 4) << i;
        }
    }
    EXPECT_EQ(dvtest::readFile(path_.toStdString()),
              "[settings]\nhootkey\\hot_news=Ctrl+Shift+S\nhotkey_defaults=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataConfigTest, ClearedNewsHotkeyStaysCleared)
{
    {
        auto config = open();
        EXPECT_TRUE(config->SetHotkey(HotkeyId::HotNews, QString()));
    }
    auto config = open();
    EXPECT_TRUE(config->GetHotkey(HotkeyId::HotNews).isEmpty());
    EXPECT_FALSE(config->hotkey(HotkeyId::HotNews)->isRegistered());
}

TEST_F(DataConfigTest, SetHotkeyRefusesWhatCannotBeAGlobalKey)
{
    auto config = open();
    // Two chords, no key, and bare keys other programs need.
    for (const char *bad : {"Ctrl+Q, Ctrl+W", "Ctrl+Nonsense", "Esc", "Return", "A", "Shift+A", "Space"}) {
        EXPECT_FALSE(config->SetHotkey(HotkeyId::Todo, QString::fromLatin1(bad))) << bad;
        EXPECT_TRUE(config->GetHotkey(HotkeyId::Todo).isEmpty()) << bad;
    }
    // Without an X display a registration fails and is reported; with one it works.
    const bool available = platform::GlobalHotkey::isAvailable();
    EXPECT_EQ(config->SetHotkey(HotkeyId::Todo, QStringLiteral("Ctrl+Alt+F11")), available);
    EXPECT_EQ(config->GetHotkey(HotkeyId::Todo), available ? QStringLiteral("Ctrl+Alt+F11") : QString());
    EXPECT_EQ(config->hotkey(HotkeyId::Todo)->isRegistered(), available);
}

TEST_F(DataConfigTest, DeskIconSizeIsRepairedOutsideItsRange)
{
    struct Case {
        int stored;
        int read;
    } cases[] = {{8, 48}, {1000, 48}, {16, 16}, {512, 512}};
    for (const Case &c : cases) {
        preset(QStringLiteral("desk/icon-size"), c.stored);
        auto config = open();
        EXPECT_EQ(config->GetDeskIconSize(), c.read) << c.stored;
        config.reset();
        EXPECT_EQ(QSettings(path_, QSettings::IniFormat).value("desk/icon-size").toInt(), c.read) << c.stored;
    }
}

TEST_F(DataConfigTest, BoxBorderIsHeldWithinRange)
{
    auto config = open();
    BoxBorder b;
    config->GetBoxBorder(b); // from the theme: width 1, opacity 0.67
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.trans, 33);
    EXPECT_EQ(b.color, QColor(0, 0, 0));
    EXPECT_EQ(config->GetBoxBorderColor().alpha(), 170);

    config->setValue("box/border-width", 25);
    config->setValue("box/border-trans", -5);
    config->setValue("box/border-color", "#336699");
    config->GetBoxBorder(b);
    EXPECT_EQ(b.width, 10);
    EXPECT_EQ(b.trans, 0);
    EXPECT_EQ(b.color, QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(config->GetBoxBorderColor().alpha(), 255);

    int changed = 0;
    QObject::connect(config.get(), &CDataConfig::envBoxBorderChanged, [&] { ++changed; });
    config->SetBoxBorder({QColor(Qt::red), 40, 150});
    EXPECT_EQ(changed, 1);
    config->GetBoxBorder(b);
    EXPECT_EQ(b.width, 10);
    EXPECT_EQ(b.trans, 100);
    EXPECT_EQ(b.color, QColor(Qt::red));
    EXPECT_EQ(config->GetBoxBorderColor().alpha(), 0);
}

TEST_F(DataConfigTest, LegacyWallpaperValuesAreMigratedAndHeld)
{
    preset("wallpaper/use-system", false);
    preset("wallpaper/slideshow-interval", 0);
    preset("wallpaper/dim", 250);
    preset("wallpaper/blur", 99);
    preset("wallpaper/solid", "not a colour");
    auto config = open();
    LegacyWallpaperSettings s = config->GetLegacyWallpaperSettings();
    EXPECT_TRUE(s.present);
    EXPECT_EQ(s.source, QStringLiteral("gradient"));
    EXPECT_FALSE(config->contains("wallpaper/use-system"));
    EXPECT_EQ(s.slideshowInterval, 1);
    EXPECT_DOUBLE_EQ(s.dim, 1.0);
    EXPECT_EQ(s.blur, 40);
    EXPECT_EQ(s.solid, QColor(16, 16, 20));

    config->setValue("wallpaper/source", "video");
    config->setValue("wallpaper/slideshow-interval", 5000);
    s = config->GetLegacyWallpaperSettings();
    EXPECT_EQ(s.source, QStringLiteral("system"));
    EXPECT_EQ(s.slideshowInterval, 1440);
}

TEST_F(DataConfigTest, SettersSyncAndSignal)
{
    auto config = open();
    EXPECT_TRUE(config->GetQuitConfirm());
    QList<bool> quit;
    QList<int> lang;
    QObject::connect(config.get(), &CDataConfig::envQuitConfirmChanged, [&](bool show) { quit << show; });
    QObject::connect(config.get(), &CDataConfig::envChangeLanguage, [&](LAN_ID id) { lang << id; });
    config->SetQuitConfirm(false);
    config->SetDisplayLanguage(LAN_ENGLISH);
    EXPECT_EQ(quit, QList<bool>{false});
    EXPECT_EQ(lang, QList<int>{2});
    // The batch is written when the event loop next runs, while the store is still open.
    QCoreApplication::sendPostedEvents(config.get());
    const std::string read = readInFreshProcess(true);
    EXPECT_NE(read.find("settings/quit_confirm=false\n"), std::string::npos) << read;
    EXPECT_NE(read.find("settings/display_lan=2\n"), std::string::npos) << read;
}

// The store reads its file once when it opens and writes it once per batch
// of changes, when the event loop next runs: a setter that changes three
// keys writes once, keys set one after another before the event loop runs
// are written together, and values set to what they are write nothing (the
// file stays the very file it was).
TEST_F(DataConfigTest, TheFileIsReadOnceAndWrittenOnlyWhenAValueChanges)
{
    QDir().mkpath(QFileInfo(path_).path());
    ASSERT_TRUE(dvtest::writeFile(path_.toStdString(), "[settings]\nquit_confirm=false\nhotkey_defaults=1\n"
                                                      "display_lan=2\n\n[desk]\nicon-size=96\n\n[x]\nlist=a, b\n"));
    const auto stamp = [&] {
        struct stat st {};
        ::stat(path_.toLocal8Bit().constData(), &st);
        return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    };
    const SettingsFileCounts start = settingsFileCounts();
    const auto since = [&] {
        const SettingsFileCounts now = settingsFileCounts();
        return std::to_string(now.reads - start.reads) + " read(s), " + std::to_string(now.writes - start.writes) +
               " write(s)";
    };
    auto config = open();
    EXPECT_EQ(since(), "1 read(s), 0 write(s)");
    const std::string before = stamp();

    config->SetQuitConfirm(false);
    config->SetDeskIconSize(96);
    config->SetDisplayLanguage(LAN_ENGLISH);
    config->setValue("x/list", QStringList{"a", "b"});
    config->remove("nothing/here");
    config->sync();
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(since(), "1 read(s), 0 write(s)");
    EXPECT_EQ(stamp(), before) << "the file was replaced";

    config->SetBoxBorder({QColor(0x11, 0x22, 0x33), 3, 20});
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(since(), "1 read(s), 1 write(s)");
    config->SetBoxBorder({QColor(0x11, 0x22, 0x33), 3, 20});
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(since(), "1 read(s), 1 write(s)");

    config->setValue("batch/a", 1);
    config->setValue("batch/b", 2);
    config->remove("x/list");
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(since(), "1 read(s), 2 write(s)");
    config.reset();
    EXPECT_EQ(since(), "1 read(s), 2 write(s)");
    const std::string read = readInFreshProcess(true);
    for (const char *line : {"batch/a=1\n", "batch/b=2\n", "box/border-width=3\n", "desk/icon-size=96\n"}) {
        EXPECT_NE(read.find(line), std::string::npos) << line << read;
    }
    EXPECT_EQ(read.find("x/list="), std::string::npos) << read;
}

// What a start sets is one batch: however many turns of the event loop the
// start takes, nothing is written until its end, then everything it changed
// is written once; a value set after that is a batch of its own again.
TEST_F(DataConfigTest, AStartWritesWhatItSetOnceAtItsEnd)
{
    QDir().mkpath(QFileInfo(path_).path());
    std::string text = "[settings]\nhotkey_defaults=1\n";
    for (int group = 0; group < 200; ++group) { // the sections of other programs' plug-ins
        text += "[plugin" + std::to_string(group) + "]\n";
        for (int key = 0; key < 10; ++key) {
            text += "key_" + std::to_string(key) + "=value " + std::to_string(group * key) + "\n";
        }
    }
    ASSERT_TRUE(dvtest::writeFile(path_.toStdString(), text));
    const SettingsFileCounts start = settingsFileCounts();
    const auto writes = [&] { return settingsFileCounts().writes - start.writes; };

    auto config = open();
    config->holdWritesForStart();
    config->SetDeskIconSize(64);
    config->SetDeskAutoArrange(true);
    QCoreApplication::sendPostedEvents(config.get()); // a turn of the event loop within the start
    config->setValue("general/create-desktop-icon", true);
    config->sync();
    config->SetQuitConfirm(false);
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(writes(), 0);

    config->endStartBatch();
    EXPECT_EQ(writes(), 1);
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(writes(), 1);

    config->SetDeskIconSize(64); // no change: no batch
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(writes(), 1);
    config->SetDeskIconSize(96);
    QCoreApplication::sendPostedEvents(config.get());
    EXPECT_EQ(writes(), 2);

    const std::string read = readInFreshProcess(true);
    for (const char *line : {"desk/icon-size=96\n", "desk/auto-arrange=true\n", "general/create-desktop-icon=true\n",
                             "settings/quit_confirm=false\n", "plugin199/key_9=value 1791\n"}) {
        EXPECT_NE(read.find(line), std::string::npos) << line;
    }
}

// Closing the store during the start writes what the start set so far.
TEST_F(DataConfigTest, AStoreClosedDuringTheStartKeepsWhatItSet)
{
    {
        auto config = open();
        config->holdWritesForStart();
        config->SetDeskIconSize(72);
        QCoreApplication::sendPostedEvents(config.get());
    }
    const std::string read = readInFreshProcess(true);
    EXPECT_NE(read.find("desk/icon-size=72\n"), std::string::npos) << read;
}

TEST_F(DataConfigTest, ThemeChangeSignalsColourThenBorder)
{
    auto config = open();
    QStringList order;
    QObject::connect(config.get(), &CDataConfig::envBoxColorChanged, [&] { order << "color"; });
    QObject::connect(config.get(), &CDataConfig::envBoxBorderChanged, [&] { order << "border"; });
    theme_->reload();
    EXPECT_EQ(order, (QStringList{"color", "border"}));
}

TEST_F(DataConfigTest, SaveAsksListenersFirst)
{
    auto config = open();
    QObject::connect(config.get(), &CDataConfig::envSaveConfig, [&] { config->setValue("general/x", 7); });
    config->Save();
    EXPECT_EQ(QSettings(path_, QSettings::IniFormat).value("general/x").toInt(), 7);
}

} // namespace

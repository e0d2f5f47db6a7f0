/*
 * Runs syncDesktopShortcut on temporary desktop, public desktop and settings paths, and checks the
 * launcher files, the action word, the recorded path and the shell notices that result. The
 * fixture puts those paths into one context and installs a sink that turns each notice into a line
 * of text. sync() empties that list first, so a test sees only the notices of its latest call.
 * Ownership is judged by what a launcher targets, not by what the launcher file is called. The
 * last two tests call the folder search and the default path directly, without a sync.
 */
#include "dovrel/core/shell/DesktopShortcut.h"
#include "dovrel/core/shell/ShellChangeNotify.h"
#include "platform/shell/DesktopLauncher.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

namespace {

class DesktopShortcutTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        desk_ = QString::fromStdString(env().path("desk/.keep"));
        desk_ = QFileInfo(desk_).path();
        pub_ = QFileInfo(QString::fromStdString(env().path("pub/.keep"))).path();
        settings_ = std::make_unique<QSettings>(QString::fromStdString(env().path("cfg/dvconfig.dat")),
                                                QSettings::IniFormat);
        ctx_.programPath = QStringLiteral("/opt/dovrel/dovrel64");
        ctx_.desktopDir = desk_;
        ctx_.publicDesktopDir = pub_;
        ctx_.shortcutPath = desk_ + "/Dovrel.desktop";
        ctx_.settings = settings_.get();
        // A notice with one path reads "create A", one with two reads "rename A B"; the space
        // belongs to the second path, so there is none at the end otherwise. The three texts go
        // into a single arg() call, so a percent sign in a path is not taken for a placeholder.
        setShellChangeSink([this](ShellChange c, const QString &p, const QString &n) {
            notices_ << QStringLiteral("%1 %2%3").arg(shellChangeName(c), p, n.isEmpty() ? QString() : " " + n);
        });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it must be gone before the fixture is.
        setShellChangeSink(nullptr);
        // QSettings writes pending changes when destroyed, so it goes while the test environment
        // is still up.
        settings_.reset();
        TempEnvTest::TearDown();
    }
    // Writes over whatever launcher is at the path, which lets a test turn a foreign shortcut into
    // ours. The name is the same "x" for all, so only the target tells launchers apart.
    void launcher(const QString &path, const QString &target)
    {
        platform::LauncherSpec spec;
        spec.name = "x";
        spec.target = target.toStdString();
        ASSERT_EQ(platform::writeLauncher(path.toStdString(), spec), platform::kOk);
    }
    static QString target(const QString &path)
    {
        std::string t;
        platform::readLauncherTarget(path.toStdString(), t);
        return QString::fromStdString(t);
    }
    static bool exists(const QString &path) { return QFileInfo::exists(path); }
    // A missing key also reads as an empty string, so comparing with "" accepts a removed entry as
    // well as an emptied one.
    QString iconPath() const { return settings_->value("general/desktop-icon-path").toString(); }
    // Drops earlier notices before the call, so an empty list afterwards means this sync announced
    // nothing.
    bool sync(bool wanted, QString *action, QString *error = nullptr)
    {
        notices_.clear();
        return syncDesktopShortcut(ctx_, wanted, error, action);
    }

    QString desk_;
    QString pub_;
    std::unique_ptr<QSettings> settings_;
    // Holds a bare pointer to settings_, which the fixture owns. Tests that move the desktop
    // change desktopDir and shortcutPath together.
    ShortcutSyncContext ctx_;
    QStringList notices_;
};

} // namespace

TEST_F(DesktopShortcutTest, CreatesTheShortcutOnAnEmptyDesktop)
{
    QString action;
    ASSERT_TRUE(sync(true, &action));
    EXPECT_EQ(action, "created");
    EXPECT_EQ(target(ctx_.shortcutPath), ctx_.programPath);
    EXPECT_EQ(iconPath(), ctx_.shortcutPath);
    EXPECT_TRUE(notices_.contains("create " + ctx_.shortcutPath));
    EXPECT_TRUE(notices_.contains("update-dir " + desk_));
    // Both desktops are announced, although the file was made on only one of them.
    EXPECT_TRUE(notices_.contains("update-dir " + pub_));
    // The working folder is the program's folder.
    EXPECT_TRUE(dvtest::readFile(ctx_.shortcutPath.toStdString()).find("Path=/opt/dovrel\n") != std::string::npos);
}

TEST_F(DesktopShortcutTest, RefreshKeepsTheShortcutAndDropsDuplicatesButNotForeignLaunchers)
{
    launcher(ctx_.shortcutPath, "/somewhere/old");
    std::string stale = dvtest::readFile(ctx_.shortcutPath.toStdString());
    launcher(desk_ + "/Dovrel (2).desktop", ctx_.programPath);
    // The target's folder differs from the program's, but the file name dovrel64 matches, and that
    // is enough to count as a duplicate: the refresh below deletes it.
    launcher(desk_ + "/Elsewhere.desktop", "/other/place/dovrel64"); // same program file name
    launcher(desk_ + "/Editor.desktop", "/usr/bin/editor");
    launcher(pub_ + "/Dovrel.desktop", ctx_.programPath);
    // Holds the program's name as plain text but is no launcher, so it must survive.
    ASSERT_TRUE(dvtest::writeFile((desk_ + "/notes.txt").toStdString(), "dovrel64"));
    // The existing shortcut targets another program: it is not ours, so left alone.
    QString action, error;
    EXPECT_FALSE(sync(true, &action, &error));
    EXPECT_EQ(action, "failed(foreign)");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dvtest::readFile(ctx_.shortcutPath.toStdString()), stale);
    // The refusal comes before any clean-up: even a duplicate that is clearly ours stays, and no
    // notice goes out.
    EXPECT_TRUE(exists(desk_ + "/Dovrel (2).desktop"));
    EXPECT_TRUE(notices_.isEmpty());

    // Only the main shortcut's target changes here; the other files are still as placed above, so
    // the same desktop now gives a refresh.
    launcher(ctx_.shortcutPath, ctx_.programPath);
    ASSERT_TRUE(sync(true, &action));
    EXPECT_EQ(action, "refreshed");
    EXPECT_TRUE(exists(ctx_.shortcutPath));
    EXPECT_FALSE(exists(desk_ + "/Dovrel (2).desktop"));
    EXPECT_FALSE(exists(desk_ + "/Elsewhere.desktop"));
    EXPECT_FALSE(exists(pub_ + "/Dovrel.desktop"));
    EXPECT_TRUE(exists(desk_ + "/Editor.desktop"));
    EXPECT_TRUE(exists(desk_ + "/notes.txt"));
    // A shortcut that is kept gets update-item; only the duplicates get delete.
    EXPECT_TRUE(notices_.contains("update-item " + ctx_.shortcutPath));
    EXPECT_TRUE(notices_.contains("delete " + pub_ + "/Dovrel.desktop"));
}

TEST_F(DesktopShortcutTest, AShortcutUnderAnotherNameIsRenamed)
{
    const QString other = desk_ + "/My Dovrel.desktop";
    launcher(other, ctx_.programPath);
    QString action;
    ASSERT_TRUE(sync(true, &action));
    EXPECT_EQ(action, "renamed");
    EXPECT_FALSE(exists(other));
    EXPECT_EQ(target(ctx_.shortcutPath), ctx_.programPath);
    // One rename notice carries both paths, old first.
    EXPECT_TRUE(notices_.contains("rename " + other + " " + ctx_.shortcutPath));
    EXPECT_EQ(iconPath(), ctx_.shortcutPath);
}

TEST_F(DesktopShortcutTest, TheRecordedPathCountsOnlyWhenItIsOurShortcut)
{
    // Recorded outside the desktop and still a shortcut to the program: it is renamed in.
    const QString outside = QString::fromStdString(env().path("elsewhere/Dovrel.desktop"));
    launcher(outside, ctx_.programPath);
    // The file lies outside both desktop folders, so only this setting leads the sync to it.
    settings_->setValue("general/desktop-icon-path", outside);
    QString action;
    ASSERT_TRUE(sync(true, &action));
    EXPECT_EQ(action, "renamed");
    EXPECT_FALSE(exists(outside));

    // A recorded path naming some other file is never touched.
    const QString document = QString::fromStdString(env().path("docs/report.desktop"));
    launcher(document, "/usr/bin/libreoffice");
    const QString plain = QString::fromStdString(env().path("docs/plain.txt"));
    ASSERT_TRUE(dvtest::writeFile(plain.toStdString(), "keep me"));
    // One is a real launcher for another program, the other no launcher at all. Neither may be
    // deleted, yet the record pointing at it is cleared.
    for (const QString &recorded : {document, plain}) {
        settings_->setValue("general/desktop-icon-path", recorded);
        ASSERT_TRUE(sync(false, &action));
        // The first round also takes away the shortcut renamed in above. The second finds none
        // left and still reports "removed", so the word states the outcome, not that a file was
        // deleted.
        EXPECT_EQ(action, "removed");
        EXPECT_TRUE(exists(recorded));
        EXPECT_EQ(iconPath(), "");
    }
}

TEST_F(DesktopShortcutTest, NotWantedRemovesEveryShortcutToTheProgram)
{
    launcher(ctx_.shortcutPath, ctx_.programPath);
    launcher(desk_ + "/b.desktop", ctx_.programPath);
    launcher(pub_ + "/c.desktop", ctx_.programPath);
    launcher(desk_ + "/Editor.desktop", "/usr/bin/editor");
    // The quote after Exec= is never closed, so no whole target can be read, even though the text
    // starts with the program's folder. Such a file is left alone.
    ASSERT_TRUE(dvtest::writeFile((desk_ + "/broken.desktop").toStdString(), "[Desktop Entry]\nExec=\"/opt/dovrel/"));
    settings_->setValue("general/desktop-icon-path", ctx_.shortcutPath);
    QString action;
    ASSERT_TRUE(sync(false, &action));
    EXPECT_EQ(action, "removed");
    EXPECT_FALSE(exists(ctx_.shortcutPath));
    EXPECT_FALSE(exists(desk_ + "/b.desktop"));
    EXPECT_FALSE(exists(pub_ + "/c.desktop"));
    EXPECT_TRUE(exists(desk_ + "/Editor.desktop"));
    EXPECT_TRUE(exists(desk_ + "/broken.desktop"));
    EXPECT_EQ(iconPath(), "");
    EXPECT_TRUE(notices_.contains("update-dir " + desk_));
    // Reloaded from disk: the setting was written at once.
    QSettings reread(settings_->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value("general/desktop-icon-path").toString(), "");
}

TEST_F(DesktopShortcutTest, MissingProgramOrDesktopFailsWithoutChanges)
{
    // A marker value: a failed sync must leave the recorded path as it was.
    settings_->setValue("general/desktop-icon-path", "/kept");
    struct Case {
        QString program;
        QString shortcut;
        const char *action;
    } cases[] = {{"", ctx_.shortcutPath, "failed(no-exe)"}, {ctx_.programPath, "", "failed(no-desktop)"}};
    // Each row sets both fields, so the second row puts the program path back and fails for the
    // empty shortcut path alone.
    for (const Case &c : cases) {
        ctx_.programPath = c.program;
        ctx_.shortcutPath = c.shortcut;
        QString action, error;
        EXPECT_FALSE(sync(true, &action, &error));
        EXPECT_EQ(action, c.action);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(iconPath(), "/kept");
        EXPECT_TRUE(notices_.isEmpty());
    }
}

// A fresh account may have no desktop folder yet: it is made for the
// shortcut; where something else has its name the sync is skipped and says why.
TEST_F(DesktopShortcutTest, MissingDesktopFolderIsMadeOrTheSyncIsSkipped)
{
    // Neither "fresh" nor "Desktop" exists, so the sync has to make both levels.
    ctx_.desktopDir = QString::fromStdString(env().root()) + "/fresh/Desktop";
    ctx_.shortcutPath = ctx_.desktopDir + "/Dovrel.desktop";
    QString action;
    EXPECT_TRUE(sync(true, &action));
    EXPECT_EQ(action, "created");
    EXPECT_EQ(target(ctx_.shortcutPath), ctx_.programPath);

    ctx_.desktopDir = QString::fromStdString(env().path("plain"));
    ASSERT_TRUE(dvtest::writeFile(ctx_.desktopDir.toStdString(), "a file, not a folder"));
    ctx_.shortcutPath = ctx_.desktopDir + "/Dovrel.desktop";
    QString error;
    EXPECT_FALSE(sync(true, &action, &error)) << "the shortcut the user asked for is not there";
    // The action carries the folder's path, so the reason can be read from that word alone.
    EXPECT_EQ(action, "skipped(no-desktop-folder " + ctx_.desktopDir + ")");
    EXPECT_TRUE(error.contains(ctx_.desktopDir));
    EXPECT_EQ(dvtest::readFile(ctx_.desktopDir.toStdString()), "a file, not a folder");
    EXPECT_TRUE(notices_.isEmpty());

    // Not wanted and no folder: nothing to remove, nothing made.
    ctx_.desktopDir = QString::fromStdString(env().root()) + "/none/Desktop";
    ctx_.shortcutPath = ctx_.desktopDir + "/Dovrel.desktop";
    EXPECT_TRUE(sync(false, &action));
    EXPECT_EQ(action, "removed");
    EXPECT_FALSE(exists(ctx_.desktopDir));
}

TEST_F(DesktopShortcutTest, AtMost500LaunchersAreExamined)
{
    // One launcher more than the limit, so 500 found shows that the search stopped and did not run
    // out of files.
    for (int i = 0; i < 501; ++i) {
        launcher(desk_ + QStringLiteral("/s%1.desktop").arg(i), ctx_.programPath);
    }
    // A folder with a launcher's ending. If it used up one of the 500 places, the count below
    // could fall to 499.
    ASSERT_TRUE(QDir(desk_).mkdir("dir.desktop"));
    QStringList found;
    findShortcutsToProgram(desk_, ctx_.programPath, &found);
    EXPECT_EQ(found.size(), 500);
    // An empty folder name adds nothing and does not clear what the list already holds; a null
    // list is accepted too.
    findShortcutsToProgram(QString(), ctx_.programPath, &found);
    findShortcutsToProgram(desk_, ctx_.programPath, nullptr);
    EXPECT_EQ(found.size(), 500);
}

TEST_F(DesktopShortcutTest, DefaultPathIsTheProductLauncherOnTheUserDesktop)
{
    // The path follows the test's own home folder.
    EXPECT_EQ(defaultDesktopShortcutPath(), QString::fromStdString(env().home() + "/Desktop/Dovrel.desktop"));
}

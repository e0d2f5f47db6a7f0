/*
 * Checks how free names are chosen for copies, new files and shortcuts, and how paths map to
 * targets and drives. The fixture gives each test an empty folder, where touch() takes names so
 * that the next call has to avoid them. The shortcut setting is a process-wide source, which the
 * fixture clears afterwards.
 */
#include "dovrel/items/files/FileNames.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class FileNamesTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        dir = QString::fromStdString(env().root()) + QStringLiteral("/names");
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        // A test's source captures a local variable by reference, so it must not stay installed
        // once the test body has returned.
        setShortcutNoSuffixSource(nullptr);
        dvtest::TempEnvTest::TearDown();
    }
    QString touch(const QString &name)
    {
        const QString p = dir + QLatin1Char('/') + name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    }
    QString dir;
};

TEST_F(FileNamesTest, UniqueFilePathTable)
{
    touch(QStringLiteral("a.txt"));
    touch(QStringLiteral("a.tar.gz"));
    touch(QStringLiteral("a (2).tar.gz"));
    touch(QStringLiteral(".bashrc"));
    QDir().mkpath(dir + QStringLiteral("/新建文件夹"));
    // The link points nowhere, so a check that follows links would call the name free. The table
    // expects it to count as taken.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(dir + "/dangling.txt").constData()), 0);
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"free.txt", "free.txt"},
        {"a.txt", "a (2).txt"},
        {"新建文件夹", "新建文件夹 (2)"},
        {"a.tar.gz", "a (3).tar.gz"},
        {".bashrc", ".bashrc (2)"},
        {"dangling.txt", "dangling (2).txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The number goes before the whole ending: a.tar.gz and a (2).tar.gz are taken, which
        // gives a (3).tar.gz. The leading dot of .bashrc starts no ending, so there the number
        // comes last.
        EXPECT_EQ(uniqueFilePath(dir + "/" + QString::fromUtf8(c.name)), dir + "/" + QString::fromUtf8(c.expected));
    }
}

TEST_F(FileNamesTest, UniqueCopyPathStacksMarker)
{
    const QString a = touch(QStringLiteral("a.txt"));
    EXPECT_EQ(uniqueCopyPath(a), dir + QStringLiteral("/a - 副本.txt"));
    touch(QStringLiteral("a - 副本.txt"));
    // A taken copy name gets the marker a second time, not a number as in uniqueFilePath.
    EXPECT_EQ(uniqueCopyPath(a), dir + QStringLiteral("/a - 副本 - 副本.txt"));
    const QString tgz = touch(QStringLiteral("b.tar.gz"));
    EXPECT_EQ(uniqueCopyPath(tgz), dir + QStringLiteral("/b - 副本.tar.gz"));
    QDir().mkpath(dir + QStringLiteral("/folder"));
    EXPECT_EQ(uniqueCopyPath(dir + QStringLiteral("/folder")), dir + QStringLiteral("/folder - 副本"));
}

TEST_F(FileNamesTest, UniqueShortcutPathFollowsSetting)
{
    bool noSuffix = false;
    setShortcutNoSuffixSource([&] { return noSuffix; });
    EXPECT_EQ(uniqueShortcutPath(QStringLiteral("/opt/app/app"), dir + "/"),
              dir + QStringLiteral("/app - 快捷方式.desktop"));
    // The document's own ending stays in the shortcut's name, and the number goes after the suffix
    // but before .desktop.
    touch(QStringLiteral("report.docx - 快捷方式.desktop"));
    EXPECT_EQ(uniqueShortcutPath(QStringLiteral("/home/u/report.docx"), dir),
              dir + QStringLiteral("/report.docx - 快捷方式 (2).desktop"));
    // The source reads this variable when asked, so the change takes effect at the next call
    // without installing it again.
    noSuffix = true;
    EXPECT_EQ(uniqueShortcutPath(QStringLiteral("/opt/app/app"), dir), dir + QStringLiteral("/app.desktop"));
    touch(QStringLiteral("app.desktop"));
    EXPECT_EQ(uniqueShortcutPath(QStringLiteral("/opt/app/app"), dir), dir + QStringLiteral("/app (2).desktop"));
    // The last argument false brings the suffix back although the setting is still off. That name
    // is free, so no number is added.
    EXPECT_EQ(uniqueShortcutPath(QStringLiteral("/opt/app/app"), dir, false),
              dir + QStringLiteral("/app - 快捷方式.desktop"));
}

TEST_F(FileNamesTest, NewItemTargetsAndDrives)
{
    // A trailing slash on a source must not give an empty last part, and one on the folder must
    // not be doubled: /c/d/ into /x/ gives /x/d.
    EXPECT_EQ(newItemTargets({QStringLiteral("/a/b.txt"), QStringLiteral("/c/d/")}, QStringLiteral("/x/")),
              (QStringList{QStringLiteral("/x/b.txt"), QStringLiteral("/x/d")}));
    const QString file = touch(QStringLiteral("f.txt"));
    const QString drive = driveNameOfPath(file);
    EXPECT_TRUE(drive.startsWith(QLatin1Char('/')));
    // A path that does not exist yet must still give the drive its existing parent lies on, as a
    // planned target would need.
    EXPECT_EQ(driveNameOfPath(dir + QStringLiteral("/missing/deeper/x")), drive);
    EXPECT_TRUE(file.startsWith(drive));
    EXPECT_EQ(driveNameOfPath(QStringLiteral("/")), QStringLiteral("/"));
}

TEST_F(FileNamesTest, DesktopFolderIsTheUsersDesktop)
{
    // Other tests write to home/Desktop under the test root and rely on this being the desktop
    // folder.
    EXPECT_EQ(desktopFolderPath(), QString::fromStdString(env().home()) + QStringLiteral("/Desktop"));
}

} // namespace

/*
 * Checks how box items lead to folders: which folder a link or shortcut file points to, which
 * folder a drop on an item goes to, and whether one path equals or lies inside another. The
 * fixture builds a small real tree with symbolic links and .desktop files, because the answers
 * depend on what is on disk. An empty string is the answer for "no folder" throughout.
 */
#include "BoxListFixture.h"

#include "dovrel/boxes/list/BoxFolders.h"
#include "dovrel/items/shell/ShellShortcuts.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class BoxFoldersTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        // The base class goes first, before env() is used for the paths and the variable below.
        dvtest::TempEnvTest::SetUp();
        root = QString::fromStdString(env().path("tree"));
        QDir().mkpath(root + "/A/B");
        writeTextFile((root + "/file.txt").toStdString());
        QFile::link(root + "/A", root + "/linkA");
        QFile::link(root + "/file.txt", root + "/linkFile");
        ASSERT_TRUE(createShortcutFile(root + "/A", root + "/toA.desktop", QString(), QString(), QString()));
        ASSERT_TRUE(createShortcutFile(root + "/file.txt", root + "/toFile.desktop", QString(), QString(), QString()));
        // This shortcut names its target through a variable, so the variable is in place before
        // the file is made and while the test resolves it to /A/B.
        env().setVar("BOXTEST_DIR", (root + "/A").toStdString());
        ASSERT_TRUE(createShortcutFile(QStringLiteral("%BOXTEST_DIR%/B"), root + "/toVar.desktop", QString(),
                                       QString(), QString()));
    }

    BoxGridItem record(const QString &rel)
    {
        BoxGridItem r;
        r.path = root + rel;
        r.name = rel;
        return r;
    }

    QString root;
};

TEST_F(BoxFoldersTest, ShortcutFolderTargets)
{
    EXPECT_EQ(shortcutFolderTarget(root + "/linkA"), root + "/A");
    EXPECT_EQ(shortcutFolderTarget(root + "/toA.desktop"), root + "/A");
    EXPECT_EQ(shortcutFolderTarget(root + "/toVar.desktop"), root + "/A/B");
    EXPECT_EQ(shortcutFolderTarget(root + "/toFile.desktop"), QString());
    EXPECT_EQ(shortcutFolderTarget(root + "/linkFile"), QString());
    EXPECT_EQ(shortcutFolderTarget(root + "/file.txt"), QString());
    EXPECT_EQ(shortcutFolderTarget(root + "/missing.desktop"), QString());
}

TEST_F(BoxFoldersTest, DropFolders)
{
    EXPECT_EQ(dropFolderOf(nullptr), QString());
    BoxGridItem noPath;
    noPath.name = QStringLiteral("此电脑");
    EXPECT_EQ(dropFolderOf(&noPath), QString());
    // The trailing slash has to go, so that the result compares equal to the same folder reached
    // through a link.
    const BoxGridItem folder = record("/A/");
    EXPECT_EQ(dropFolderOf(&folder), root + "/A");
    const BoxGridItem toFolder = record("/toA.desktop");
    EXPECT_EQ(dropFolderOf(&toFolder), root + "/A");
    const BoxGridItem link = record("/linkA");
    EXPECT_EQ(dropFolderOf(&link), root + "/A");
    const BoxGridItem toFile = record("/toFile.desktop");
    EXPECT_EQ(dropFolderOf(&toFile), QString());
    const BoxGridItem plain = record("/file.txt");
    EXPECT_EQ(dropFolderOf(&plain), QString());
}

TEST_F(BoxFoldersTest, SameOrInside)
{
    struct Case {
        QString folder;
        QString path;
        bool expected;
    };
    // The question is whether the first path is, or lies inside, the second. A real folder covers
    // everything below it, while a link or shortcut matches its exact target only.
    const Case cases[] = {
        {root + "/A/B", root + "/A", true},           // inside a folder
        {root + "/A", root + "/A/", true},            // the folder itself
        {root + "/A/B", root + "/linkA", false},      // inside a shortcut's target does not count
        {root + "/A", root + "/linkA", true},         // the shortcut's target itself
        {root + "/A", root + "/toA.desktop", true},
        {root + "/A/B", root + "/toA.desktop", false},
        {root + "/AB", root + "/A", false},           // whole components only
        {root + "/a/B", root + "/A", false},          // case-sensitive
        {root + "/A", root + "/file.txt", false},
        {QString(), root + "/A", false},
        {root + "/A", QString(), false},
    };
    // /AB begins with the text of /A, so a plain prefix test would accept it. It is created so
    // that the refusal does not come from a missing folder.
    QDir().mkpath(root + "/AB");
    for (const Case &c : cases) {
        EXPECT_EQ(isSameOrInside(c.folder, c.path), c.expected)
            << c.folder.toStdString() << " in " << c.path.toStdString();
    }
}

} // namespace

/*
 * Exercises the shell behind the desktop items against real files in a temporary environment:
 * turning a path or a stored name into an item, then naming, renaming, retranslating and opening
 * it. The tests come in from two sides, through DefaultItemShell for ids, attributes and folder
 * names, and through BaseGridItem::Init for an item with its name, group and csidl filled in. Init
 * gets either a path or a name here, with the other left empty. A name given through
 * RenameSpecialFolder is state outside the shell object, since items that are not handed that
 * shell see it too.
 */
#include "dovrel/items/grid/BaseGridItem.h"
#include "dovrel/items/shell/ItemShell.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTranslator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ItemShellTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        // The base goes first, because path() below asks its environment for the folder.
        dvtest::TempEnvTest::SetUp();
        // A shell set by an earlier test would outlast it, so it is cleared before items are made.
        // The member below is not handed to the items; they find their shell by themselves.
        setItemShell(nullptr);
        QDir().mkpath(path("desk"));
    }
    QString path(const std::string &rel) { return QString::fromStdString(env().path(rel)); }
    DefaultItemShell shell;
};

// Waits for content, not for existence: a shell redirection creates the file empty before the
// command writes to it, so a test that waited for the file alone could read nothing.
bool waitForFile(const std::string &file)
{
    return dvtest::waitSleeping([&] { return !dvtest::readFile(file).empty(); });
}

TEST_F(ItemShellTest, FilesAndTheirAttributes)
{
    ASSERT_TRUE(dvtest::writeFile(env().path("desk/a.txt"), "x"));
    ASSERT_TRUE(dvtest::writeFile(env().path("desk/App.desktop"), "[Desktop Entry]\nType=Application\nExec=/bin/true\n"));
    // symlink() stores the target as mere text and succeeds although nothing lies there, which
    // gives the dangling link.
    ASSERT_EQ(::symlink("/nowhere", env().path("desk/dangling").c_str()), 0);
    QDir().mkpath(path("desk/Folder"));

    EXPECT_EQ(shell.ParseItem(path("desk/missing"), QString()), nullptr);
    const ItemIdPtr file = shell.ParseItem(path("desk/a.txt"), QString());
    ASSERT_NE(file, nullptr);
    // Masking both bits and comparing with one of them checks two things at once: a plain file can
    // be renamed and is not a link.
    EXPECT_EQ(shell.Attributes(*file) & (kAttrCanRename | kAttrLink), kAttrCanRename);
    EXPECT_EQ(shell.DisplayName(*file), QStringLiteral("a.txt"));

    const ItemIdPtr launcher = shell.ParseItem(path("desk/App.desktop"), QString());
    ASSERT_NE(launcher, nullptr);
    EXPECT_NE(shell.Attributes(*launcher) & kAttrLink, 0u);
    // The launcher has no Name key, so its name comes from the file name without the suffix:
    // App.desktop gives App.
    EXPECT_EQ(shell.DisplayName(*launcher), QStringLiteral("App"));

    const ItemIdPtr dangling = shell.ParseItem(path("desk/dangling"), QString());
    ASSERT_NE(dangling, nullptr); // a link whose target is gone is still an item
    EXPECT_NE(shell.Attributes(*dangling) & kAttrLink, 0u);

    BaseGridItem folder;
    ASSERT_TRUE(folder.Init(path("desk/Folder"), QString()));
    EXPECT_EQ(folder.name, QStringLiteral("Folder"));
    EXPECT_TRUE(folder.IsDir());
    EXPECT_EQ(folder.group, kGroupFolder);
}

TEST_F(ItemShellTest, NamespaceItemsAndTheirRenaming)
{
    QString name;
    ASSERT_TRUE(shell.SpecialFolderDisplayName(kCsidlRecycleBin, name));
    EXPECT_EQ(name, QStringLiteral("回收站"));
    EXPECT_FALSE(shell.SpecialFolderDisplayName(42, name));

    BaseGridItem bin;
    // With no path to go by, the name alone has to lead to the folder, and the csidl below shows
    // which one was found.
    ASSERT_TRUE(bin.Init(QString(), QStringLiteral("回收站")));
    EXPECT_EQ(bin.csidl, kCsidlRecycleBin);
    EXPECT_EQ(bin.group, kGroupRecycleBin);
    EXPECT_NE(bin.attributes & kAttrCanRename, 0u);

    // A renamed folder answers to its new name from then on.
    EXPECT_TRUE(shell.RenameSpecialFolder(kCsidlRecycleBin, QStringLiteral("Bin")));
    ASSERT_TRUE(shell.SpecialFolderDisplayName(kCsidlRecycleBin, name));
    EXPECT_EQ(name, QStringLiteral("Bin"));
    BaseGridItem renamed;
    ASSERT_TRUE(renamed.Init(QString(), QStringLiteral("Bin")));
    EXPECT_EQ(renamed.csidl, kCsidlRecycleBin);
    // Once the user's name is in force, the built-in name no longer finds the bin through Init.
    EXPECT_FALSE(renamed.Init(QString(), QStringLiteral("回收站")));

    // Two refusals: the control panel takes no new name, and a name made of blanks alone is turned
    // down.
    EXPECT_FALSE(shell.RenameSpecialFolder(kCsidlControlPanel, QStringLiteral("CP")));
    EXPECT_FALSE(shell.RenameSpecialFolder(kCsidlThisPc, QStringLiteral("  ")));
    BaseGridItem panel;
    ASSERT_TRUE(panel.Init(QString(), QStringLiteral("控制面板")));
    EXPECT_EQ(panel.csidl, kCsidlControlPanel);
    EXPECT_EQ(panel.group, kGroupOther);
}

// A layout saved with the Chinese interface keeps its special folders when
// the interface is switched to English.
TEST_F(ItemShellTest, SpecialFoldersSavedInChineseStillParseInEnglish)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    // Installing is what switches the language; loading alone changes nothing. Should an ASSERT
    // below leave early, the translator's destructor takes it out of the application, so later
    // tests still run in Chinese.
    QCoreApplication::installTranslator(&english);
    // Hides the fixture's member with a shell made after the switch.
    DefaultItemShell shell;
    QString name;
    ASSERT_TRUE(shell.SpecialFolderDisplayName(kCsidlRecycleBin, name));
    EXPECT_EQ(name, QStringLiteral("Recycle Bin"));
    BaseGridItem saved;
    // The Chinese name has to parse while English is installed, so the result is kept in a
    // variable and checked only after the translator is gone.
    const bool parsed = saved.Init(QString(), QStringLiteral("回收站"));
    BaseGridItem current;
    const bool parsedEnglish = current.Init(QString(), QStringLiteral("Recycle Bin"));
    QCoreApplication::removeTranslator(&english);
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(parsedEnglish);
    EXPECT_EQ(current.csidl, kCsidlRecycleBin);
}

// The language is switched while the items are shown: the recycle bin that
// shows its built-in name takes the new language's name (and key) at once,
// one the user renamed keeps the user's name, and files keep theirs.
TEST_F(ItemShellTest, ASwitchOfLanguageRenamesTheRecycleBinAtOnce)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    BaseGridItem bin;
    // The item is made before the switch, so it holds the Chinese name that RetranslateSpecialName
    // has to replace.
    ASSERT_TRUE(bin.Init(QString(), QStringLiteral("回收站")));
    ASSERT_EQ(bin.name, QStringLiteral("回收站"));
    QCoreApplication::installTranslator(&english);
    const bool renamed = bin.RetranslateSpecialName();
    // The return value tells whether the name changed: the second call finds the English name
    // already in place and gives false.
    const bool again = bin.RetranslateSpecialName();
    QCoreApplication::removeTranslator(&english);
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(again) << "nothing left to rename";
    EXPECT_EQ(bin.name, QStringLiteral("Recycle Bin"));
    EXPECT_EQ(bin.Key(), QStringLiteral("Recycle Bin"));
    EXPECT_EQ(bin.csidl, kCsidlRecycleBin);
    // Back in Chinese.
    EXPECT_TRUE(bin.RetranslateSpecialName());
    EXPECT_EQ(bin.name, QStringLiteral("回收站"));
}

// The names older layouts stored a namespace item under are those of the
// catalogues the program ships: the table of them follows the catalogue.
TEST_F(ItemShellTest, StoredNamesOfNamespaceItemsFollowTheCataloguesAndAreLanguageFree)
{
    QTranslator english;
    // The catalogue is loaded but not installed; it is asked directly below, so the language of
    // the application plays no part.
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    for (const int csidl : {kCsidlRecycleBin, kCsidlThisPc, kCsidlNetwork, kCsidlControlPanel}) {
        SCOPED_TRACE(csidl);
        const QStringList names = specialFolderBuiltInNames(csidl);
        ASSERT_EQ(names.size(), 2);
        // The first built-in name is the source text and the second its English translation.
        // Changing the catalogue without the table, or the table without the catalogue, fails
        // here.
        EXPECT_EQ(english.translate("DefaultItemShell", names[0].toUtf8().constData()), names[1]);
        const QString stored = specialFolderStoredName(csidl);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("::{")));
        // Four spellings must lead back to the same csidl: the Chinese name, the English name, the
        // language-free form beginning with ::{ and that form in lower case.
        for (const QString &name : names + QStringList{stored, stored.toLower()}) {
            EXPECT_EQ(specialFolderOfStoredName(name), csidl) << name.toStdString();
        }
    }
    // Only a whole name counts: Recycle is the beginning of Recycle Bin and still gives -1.
    EXPECT_EQ(specialFolderOfStoredName(QStringLiteral("Recycle")), -1);
    EXPECT_EQ(specialFolderOfStoredName(QString()), -1);
    EXPECT_EQ(specialFolderStoredName(42), QString());
}

TEST_F(ItemShellTest, OpeningAShortcutRunsInItsProgramsFolderAndKeepsTheFile)
{
    const std::string script = env().path("apps/where");
    QDir().mkpath(path("apps"));
    // The script writes down the folder it runs in, so the test can read it afterwards.
    ASSERT_TRUE(dvtest::writeFile(script, "#!/bin/sh\npwd > \"" + env().path("ran.txt") + "\"\n"));
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const std::string launcher = env().path("desk/Where.desktop");
    // There is no Path key, so the working folder has to be derived from Exec: apps, where the
    // program lies, and not desk, where the launcher lies.
    const std::string text = "[Desktop Entry]\nType=Application\nName=Where\nExec=" + script + "\n";
    ASSERT_TRUE(dvtest::writeFile(launcher, text));

    BaseGridItem item;
    ASSERT_TRUE(item.Init(QString::fromStdString(launcher), QString()));
    ASSERT_TRUE(item.Open(0));
    // The script may still be running when Open returns, hence the wait before its output is read.
    ASSERT_TRUE(waitForFile(env().path("ran.txt")));
    EXPECT_EQ(dvtest::readFile(env().path("ran.txt")), env().path("apps") + "\n");
    // The working folder is worked out for the run only; opening must not write it into the user's
    // launcher.
    EXPECT_EQ(dvtest::readFile(launcher), text);
}

} // namespace

/*
 * Exercises desktop items end to end: size and tip texts, sort order, recognition of special
 * folders, details read from real files, refreshing, and opening through a test shell. The plain
 * tests call the text and comparison functions on hand-made values, while the fixture tests write
 * a file in a temporary environment, pass its path to Init and read the fields that come back.
 * Tests steer the shell through shell.shell, setting names, a description or a launch result, and
 * read there which paths were launched. Those settings last until the test ends, so the order of
 * steps inside a test matters.
 */
#include "GridItemTestShell.h"

#include "dovrel/items/grid/BaseGridItem.h"
#include "dovrel/items/grid/GlobalStrings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

class BaseGridItemTest : public dvtest::TempEnvTest {
protected:
    QString path(const std::string &rel) { return QString::fromStdString(env().path(rel)); }
    // Creates the parent folders, writes the data and returns the full path. The write is checked
    // with EXPECT because ASSERT does a bare return, which only compiles in a void function; after
    // a failed write the path is still returned and the test goes on.
    QString makeFile(const std::string &rel, const std::string &data = "x")
    {
        const std::string full = env().path(rel);
        QDir().mkpath(QFileInfo(QString::fromStdString(full)).absolutePath());
        EXPECT_TRUE(dvtest::writeFile(full, data));
        return QString::fromStdString(full);
    }
    // googletest builds a new fixture object for each TEST_F, so this member is constructed and
    // destroyed around each test.
    ScopedItemShell shell;
};

// Fills the group and the four sort keys by hand, without Init, so neither a file nor the shell is
// involved. Fields not set here keep their defaults.
BaseGridItem record(int group, const QString &name, const QString &suffix, std::int64_t size, std::int64_t modified)
{
    BaseGridItem item;
    item.group = group;
    item.name = name;
    item.suffix = suffix;
    item.size = size;
    item.modified = modified;
    return item;
}

// Units change at powers of 1024, and the remainder is dropped before the two decimals are
// printed. 1536 / 1024 gives 1, hence "1.00 KB", and one byte short of 6 GB still reads "5.00 GB".
TEST(GridItemTextsTest, FormatFileSize)
{
    // The byte unit is a translated text, so the expected strings use the same lookup; KB, MB and
    // GB are fixed.
    const QString bytes = GlobalStrings::tr("字节");
    const struct {
        std::int64_t size;
        QString text;
    } cases[] = {
        {0, "0.00 " + bytes},
        {12, "12.00 " + bytes},
        {1023, "1023.00 " + bytes},
        {1024, "1.00 KB"},
        {1536, "1.00 KB"},
        {1048575, "1023.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1023.00 MB"},
        {1073741824, "1.00 GB"},
        {5LL * 1073741824 + 1073741823, "5.00 GB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatFileSize(c.size), c.text) << c.size;
    }
}

TEST(GridItemTextsTest, SpecialFolderTips)
{
    EXPECT_EQ(GlobalStrings::specialFolderTip(10), QStringLiteral("包含你已经删除的文件和文件夹。"));
    EXPECT_EQ(GlobalStrings::specialFolderTip(17), QStringLiteral("显示连接到此计算机的驱动器和硬件。"));
    EXPECT_EQ(GlobalStrings::specialFolderTip(18), QStringLiteral("访问网络上的计算机和设备。"));
    EXPECT_EQ(GlobalStrings::specialFolderTip(3), QStringLiteral("更改设置并对计算机的功能进行自定义。"));
    // Ids without a tip give an empty string. -1 is also the csidl that an ordinary file carries
    // after Init.
    EXPECT_TRUE(GlobalStrings::specialFolderTip(0).isEmpty());
    EXPECT_TRUE(GlobalStrings::specialFolderTip(-1).isEmpty());
    EXPECT_EQ(GlobalStrings::enableProductText(), QStringLiteral("开启Dovrel"));
}

TEST(GridItemTextsTest, LessThanEverySortType)
{
    // The values pull against each other on purpose: "z" sorts after "b", yet thisPc must come
    // first because group 1 precedes group 6. Between the two files of group 7, name and time put
    // apple first while suffix and size put banana first, so comparing by the wrong key shows up.
    const BaseGridItem folder = record(6, "b", "", 10, 100);
    const BaseGridItem thisPc = record(1, "z", "", -1, 0);
    const BaseGridItem apple = record(7, "Apple", "txt", 300, 500);
    const BaseGridItem banana = record(7, "banana", "doc", 200, 900);
    // Each row asks whether a comes before b for the given sort type and direction. Comparing an
    // item with itself must give false, as sort algorithms such as std::sort require of their
    // comparison.
    const struct {
        const BaseGridItem *a;
        const BaseGridItem *b;
        int sortType;
        bool ascending;
        bool expected;
    } cases[] = {
        // Groups first, in either direction the group order flips with it.
        {&thisPc, &folder, kSortName, true, true},
        {&folder, &thisPc, kSortName, true, false},
        {&apple, &thisPc, kSortName, false, true}, // descending: group 7 before group 1
        {&thisPc, &apple, kSortName, false, false},
        {&thisPc, &apple, kSortNone, true, true},  // groups order even without a sort type
        // Names compare lower-cased.
        {&apple, &banana, kSortName, true, true},
        {&banana, &apple, kSortName, true, false},
        {&banana, &apple, kSortName, false, true},
        // Suffixes: "doc" < "txt".
        {&banana, &apple, kSortType, true, true},
        {&apple, &banana, kSortType, false, true},
        // Sizes: 200 < 300.
        {&banana, &apple, kSortSize, true, true},
        {&apple, &banana, kSortSize, false, true},
        {&apple, &banana, kSortSize, true, false},
        // Times: 500 < 900.
        {&apple, &banana, kSortModified, true, true},
        {&banana, &apple, kSortModified, false, true},
        // No order for other types, nor between equal values.
        {&apple, &banana, kSortNone, true, false},
        {&banana, &apple, 9, true, false},
        {&apple, &apple, kSortName, true, false},
    };
    // Counted from 0 over the table entries, so that a failure message can be traced to its row.
    int row = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(c.a->LessThan(*c.b, c.sortType, c.ascending), c.expected) << "row " << row;
        ++row;
    }
}

TEST_F(BaseGridItemTest, NamespaceItemsAreRecognised)
{
    // Name passed to Init, then the csidl and group it must produce. "电脑" is no full folder name
    // but is contained in "此电脑", so it resolves to 17; an empty string is contained in every name,
    // so the first entry, 10, wins. OneDrive has no folder id of its own here and is expected as
    // -2 in group 5.
    const struct {
        QString name;
        int csidl;
        int group;
    } cases[] = {
        {QStringLiteral("回收站"), 10, 3},
        {QStringLiteral("此电脑"), 17, 1},
        {QStringLiteral("网络"), 18, 2},
        {QStringLiteral("控制面板"), 3, 7},
        {QStringLiteral("电脑"), 17, 1}, // substring pass
        {QString(), 10, 3},              // an empty name matches the first
        {QStringLiteral("OneDrive"), -2, 5},
    };
    // Must be filled before the Init calls below. It lists the three names that are not full names
    // of the built-in folders.
    shell.shell->namespaceItems << QString() << QStringLiteral("电脑") << QStringLiteral("OneDrive");
    for (const auto &c : cases) {
        BaseGridItem item;
        ASSERT_TRUE(item.Init(QString(), c.name)) << c.name.toStdString();
        EXPECT_EQ(item.csidl, c.csidl) << c.name.toStdString();
        EXPECT_EQ(item.group, c.group) << c.name.toStdString();
        // With no path, the name serves as the key; an item with a path uses the path instead, as
        // CopiesKeepEveryField shows.
        EXPECT_EQ(item.Key(), c.name);
        EXPECT_EQ(item.toolTip, GlobalStrings::specialFolderTip(c.csidl));
        // -1 marks "no size", which keeps these items apart from an empty file of 0 bytes.
        EXPECT_EQ(item.size, -1);
        EXPECT_FALSE(item.IsDir());
    }
    // Init refuses a name that matches nothing when there is no path, and a path where no file
    // exists.
    BaseGridItem unknown;
    EXPECT_FALSE(unknown.Init(QString(), QStringLiteral("Nothing")));
    EXPECT_FALSE(unknown.Init(path("missing.txt"), QString()));
}

TEST_F(BaseGridItemTest, FilesGetDetailsGroupAndTip)
{
    const QString photo = makeFile("desk/Holiday.JPG", std::string(1536, 'p'));
    BaseGridItem image;
    ASSERT_TRUE(image.Init(photo, QString()));
    // The name keeps its capitals while the suffix is lower-cased: "Holiday.JPG" gives "jpg".
    EXPECT_EQ(image.name, QStringLiteral("Holiday.JPG"));
    EXPECT_EQ(image.suffix, QStringLiteral("jpg"));
    EXPECT_TRUE(image.dynamicIcon);
    EXPECT_EQ(image.group, 7);
    EXPECT_EQ(image.csidl, -1);
    EXPECT_EQ(image.size, 1536);
    // The time is held in milliseconds since the epoch, taken from the file itself.
    EXPECT_EQ(image.modified, QFileInfo(photo).lastModified().toMSecsSinceEpoch());
    EXPECT_TRUE(image.programPath.isEmpty());
    // One line each for name, creation date and size. The date's value varies by run, so only its
    // label is checked; 0xFF1A is the full-width colon between label and value.
    const QStringList tip = image.toolTip.split('\n');
    ASSERT_EQ(tip.size(), 3);
    EXPECT_EQ(tip[0], QStringLiteral("Holiday.JPG"));
    EXPECT_TRUE(tip[1].startsWith(BaseGridItem::tr("创建日期") + QChar(0xFF1A)));
    EXPECT_EQ(tip[2], BaseGridItem::tr("大小") + QChar(0xFF1A) + QStringLiteral("1.00 KB"));

    QDir().mkpath(path("desk/Projects"));
    BaseGridItem folder;
    ASSERT_TRUE(folder.Init(path("desk/Projects"), QStringLiteral("Projects")));
    EXPECT_TRUE(folder.IsDir());
    EXPECT_TRUE(folder.dynamicIcon);
    EXPECT_EQ(folder.group, 6);
    EXPECT_EQ(folder.toolTip.split('\n').size(), 2); // no size line for a folder

    // A program: its own path, described by its file name without a description.
    const QString tool = makeFile("desk/tool", "#!/bin/sh\n");
    ::chmod(tool.toLocal8Bit().constData(), 0755);
    // The shell has no description set at this point, so the file name "tool" is used. Setting
    // "Builder" any earlier would defeat this check.
    BaseGridItem program;
    ASSERT_TRUE(program.Init(tool, QString()));
    EXPECT_EQ(program.programPath, tool);
    EXPECT_EQ(program.description, QStringLiteral("tool"));
    shell.shell->description = QStringLiteral("Builder");
    const QString launcher = makeFile("desk/Tool.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + tool.toStdString() + "\n");
    // For a launcher, programPath is the program named by Exec, not the .desktop file, and the
    // description now comes from the shell.
    BaseGridItem shortcut;
    ASSERT_TRUE(shortcut.Init(launcher, QString()));
    EXPECT_EQ(shortcut.programPath, tool);
    EXPECT_EQ(shortcut.description, QStringLiteral("Builder"));
}

TEST_F(BaseGridItemTest, RefreshSizeAndTimeRereadsTheFile)
{
    const QString file = makeFile("desk/a.txt", "12345");
    BaseGridItem item;
    ASSERT_TRUE(item.Init(file, QString()));
    EXPECT_EQ(item.size, 5);
    ASSERT_TRUE(dvtest::writeFile(file.toStdString(), std::string(40, 'x')));
    // The size is not followed on its own: it stays at 5 until this call reads the file again and
    // finds 40 bytes.
    item.RefreshSizeAndTime();
    EXPECT_EQ(item.size, 40);
    QFile::remove(file);
    item.RefreshSizeAndTime(); // a vanished file keeps the last values
    EXPECT_EQ(item.size, 40);
}

TEST_F(BaseGridItemTest, OpenLaunchesThroughTheShellUnlessBroken)
{
    const QString target = makeFile("bin/app", "#!/bin/sh\n");
    ::chmod(target.toLocal8Bit().constData(), 0755);
    const std::string good = "[Desktop Entry]\nType=Application\nName=App\nExec=" + target.toStdString() + "\n";
    const QString goodLink = makeFile("desk/App.desktop", good);
    // Its Exec names a program that was never created, so the launcher exists and Init succeeds,
    // but Open must fail.
    const QString brokenLink =
        makeFile("desk/Gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=" +
                                          env().path("bin/gone") + "\n");
    const std::string before = dvtest::readFile(goodLink.toStdString());

    BaseGridItem ok;
    ASSERT_TRUE(ok.Init(goodLink, QString()));
    EXPECT_TRUE(ok.Open(0));
    BaseGridItem broken;
    ASSERT_TRUE(broken.Init(brokenLink, QString()));
    EXPECT_FALSE(broken.Open(0));
    // The shell receives the launcher's own path rather than its target's. The broken one is
    // absent, so Open turned it down before reaching the shell.
    EXPECT_EQ(shell.shell->launched, QStringList{goodLink});
    // The user's shortcut is not rewritten by opening it.
    EXPECT_EQ(dvtest::readFile(goodLink.toStdString()), before);

    // The shell now reports failure, and Open must pass that on even though the launcher is
    // intact.
    shell.shell->executeResult = false;
    EXPECT_FALSE(ok.Open(0));
    QFile::remove(goodLink);
    EXPECT_FALSE(ok.Open(0)); // the item is gone
}

// A launcher that cannot start says what is missing: the program it names,
// or the file it points at.
TEST_F(BaseGridItemTest, ALauncherThatCannotStartNamesWhatIsMissing)
{
    // A search path without a terminal on it (the case's environment puts the
    // old one back however the case ends).
    const QString bin = path("emptybin");
    ASSERT_TRUE(QDir().mkpath(bin));
    env().setVar("PATH", QFile::encodeName(bin).toStdString());
    // Bare names are looked up on PATH, and the message must mention PATH; an absolute path that
    // is missing must be reported as no longer existing. In the second row only "xterm" is quoted,
    // without its arguments.
    const struct {
        const char *file;
        std::string exec;
        QString named;
        const char *says;
    } rows[] = {
        {"desk/终端.desktop", "xterm", QStringLiteral("“xterm”"), "PATH"},
        {"desk/Args.desktop", "xterm -e top", QStringLiteral("“xterm”"), "PATH"},
        {"desk/Gone.desktop", env().path("bin/gone"), QStringLiteral("“%1”").arg(path("bin/gone")), "已不存在"},
    };
    for (const auto &row : rows) {
        const QString launcher =
            makeFile(row.file, "[Desktop Entry]\nType=Application\nName=Terminal\nExec=" + row.exec + "\n");
        BaseGridItem item;
        ASSERT_TRUE(item.Init(launcher, QString()));
        QString why;
        EXPECT_FALSE(item.Open(0, &why)) << row.file;
        EXPECT_TRUE(why.contains(row.named)) << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(row.says))) << why.toStdString();
        // The reason must concern the launcher itself and not mention the file explorer.
        EXPECT_FALSE(why.contains(QStringLiteral("资源管理器"))) << why.toStdString();
    }
    // Checked after the loop because the list gathers launches from all rows.
    EXPECT_TRUE(shell.shell->launched.isEmpty()) << "nothing was started";
}

TEST_F(BaseGridItemTest, CopiesKeepEveryField)
{
    const QString file = makeFile("desk/n.txt", "abc");
    BaseGridItem item;
    // An explicit name replaces the file name "n.txt" for display, while Key still returns the
    // path.
    ASSERT_TRUE(item.Init(file, QStringLiteral("Notes")));
    const BaseGridItem copy = item;
    EXPECT_EQ(copy.path, item.path);
    EXPECT_EQ(copy.name, QStringLiteral("Notes"));
    EXPECT_EQ(copy.size, 3);
    EXPECT_EQ(copy.toolTip, item.toolTip);
    EXPECT_EQ(copy.Key(), file);
}

} // namespace

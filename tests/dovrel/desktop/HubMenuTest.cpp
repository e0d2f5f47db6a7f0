// The desktop menu, built without running it, and its New submenu.
#include "HubTestFixture.h"

#include "TestShots.h"
#include "dovrel/desktop/DesktopMenu.h"
#include "dovrel/desktop/HubPrompts.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

namespace {

class HubMenuTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // Answers at once without opening a dialog, so code that asks for a new name never waits
        // for input in a test.
        hubPrompts().rename = [](const QRect &, const QString &, const QFont &, QWidget *, QString &) { return false; };
    }
    void TearDown() override
    {
        resetHubPrompts();
        // The clipboard belongs to the whole process, so data put there by one test would
        // otherwise decide the Paste entry in the next.
        QApplication::clipboard()->clear();
        HubTest::TearDown();
    }

    // Writes a separator as "-", so comparing one list checks the texts, their order and the
    // grouping together.
    static QStringList entries(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    }

    static QAction *entry(const QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Null both when no entry has this text and when the entry has no submenu.
    static QMenu *submenu(const QMenu *menu, const QString &text)
    {
        QAction *a = entry(menu, text);
        return a ? a->menu() : nullptr;
    }

    static QStringList checked(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions()) {
            if (a->isChecked()) {
                out << a->text();
            }
        }
        return out;
    }

    static QStringList checkable(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions()) {
            if (a->isCheckable()) {
                out << a->text();
            }
        }
        return out;
    }

    // The caller owns the menu. The point (50, 60) is a marker that a test can find again in the
    // signals the entries send.
    std::unique_ptr<QMenu> build() { return std::unique_ptr<QMenu>(hub->desktopMenu()->BuildDesktopMenu(QPoint(50, 60))); }
};

TEST_F(HubMenuTest, DesktopMenuEntriesComeInOrderWithTheirSeparators)
{
    makeHub();
    auto menu = build();
    EXPECT_EQ(entries(menu.get()),
              (QStringList{"整理到盒子", "工具箱", "新建盒子", "-", "刷新", "查看", "排列方式", "-", "粘贴", "新建", "-",
                           "Dovrel", "-", "显示更多选项"}));
    EXPECT_EQ(entries(submenu(menu.get(), "查看")),
              (QStringList{"大图标", "中图标", "小图标", "自动排列图标", "-", "双击隐藏桌面图标"}));
    EXPECT_EQ(entries(submenu(menu.get(), "Dovrel")), (QStringList{"反馈问题", "设置中心", "退出"}));

    // trigger() runs the entry without the menu being on screen. The signal has to carry the point
    // the menu was built for, not the current cursor position.
    QSignalSpy more(hub->desktopMenu(), &DesktopMenu::envShowSystemDesktopContextMenu);
    entry(menu.get(), "显示更多选项")->trigger();
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more[0][0].toPoint(), QPoint(50, 60));

    hostWidget->show();
    // popup() returns at once, where exec() would block until the menu closes; the event loop then
    // gets one turn before the picture is taken.
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    dvtest::saveTestShot(menu->grab().toImage(), QStringLiteral("hub_desktop_menu"));
    menu->close();
}

TEST_F(HubMenuTest, CheckMarksFollowTheGrid)
{
    DVDesktopWindow &h = makeHub();
    // An empty sortCheckable means that no sort entry may be checkable. Sort types 1, 0 and 2
    // without auto-arrange give none, and neither does type 0 with it; type 3 with auto-arrange
    // gives exactly one. Sizes 48 and 64 both count as the medium view.
    const struct {
        int size;
        bool autoArrange;
        int sort;
        const char *viewChecked;
        const char *sortCheckable;
    } cases[] = {{96, false, 1, "大图标", ""},   {32, false, 0, "小图标", ""},  {64, false, 2, "中图标", ""},
                 {48, true, 0, "中图标", ""},    {48, true, 3, "中图标", "项目类型"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        h.items()->iconSizeSpec = QSize(c.size, c.size);
        h.items()->autoArrange = c.autoArrange;
        h.items()->sortType = c.sort;
        auto menu = build();
        // The expected marks follow menu order: the size entry comes before the auto-arrange
        // entry. For size 48 with auto-arrange on, the list holds both.
        QStringList view{QString::fromUtf8(c.viewChecked)};
        if (c.autoArrange) {
            view << QStringLiteral("自动排列图标");
        }
        EXPECT_EQ(checked(submenu(menu.get(), "查看")), view);
        // Looks at the first character, because an empty text must become an empty list and not a
        // list holding one empty string.
        const QStringList sortable = *c.sortCheckable ? QStringList{QString::fromUtf8(c.sortCheckable)} : QStringList{};
        EXPECT_EQ(checkable(submenu(menu.get(), "排列方式")), sortable);
        EXPECT_EQ(checked(submenu(menu.get(), "排列方式")), sortable);
    }
}

TEST_F(HubMenuTest, ViewAndSortEntriesReachTheGrid)
{
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    auto menu = build();
    // One menu serves all three triggers, and each result is read from the hub or its grid, not
    // from the menu's own check marks.
    entry(submenu(menu.get(), "查看"), "大图标")->trigger();
    EXPECT_EQ(h.items()->ViewIconSize(), 96);
    entry(submenu(menu.get(), "排列方式"), "大小")->trigger();
    EXPECT_EQ(h.items()->sortType, 2);
    entry(submenu(menu.get(), "查看"), "双击隐藏桌面图标")->trigger();
    EXPECT_TRUE(h.dblClickHideIcons());
}

TEST_F(HubMenuTest, PasteIsEnabledOnlyForFiles)
{
    makeHub();
    // The second case carries just four zero bytes, so it is the presence of the format that
    // enables the entry, not a usable list of files. Plain text leaves it disabled.
    const struct {
        const char *format;
        QByteArray data;
        bool enabled;
    } cases[] = {{"text/uri-list", "file:///tmp/a.txt\r\n", true},
                 {"application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"", QByteArray(4, '\0'), true},
                 {"text/plain", "hello", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // The clipboard takes ownership in setMimeData(), so each pass needs a fresh object and
        // must not delete it.
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(c.format), c.data);
        QApplication::clipboard()->setMimeData(mime);
        auto menu = build();
        EXPECT_EQ(entry(menu.get(), "粘贴")->isEnabled(), c.enabled);
    }
}

TEST_F(HubMenuTest, NewSubmenuReadsTheRegistryAndKeepsTheBuiltInEntryLast)
{
    makeHub();
    using platform::Hive;
    using platform::Registry;
    const std::string shellNew = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew";
    platform::RegValue classes;
    classes.type = platform::RegType::MultiSz;
    // Only ".docx" leads to an entry. "Folder", ".lnk", the empty text and ".library-ms" must all
    // be passed over, as the list expected below shows.
    classes.strings = {".docx", "Folder", ".lnk", "", ".library-ms"};
    ASSERT_EQ(Registry::setValue(Hive::CurrentUser, shellNew, "Classes", classes), platform::kOk);
    // The shown name takes two steps: the default value of the extension names a class, and the
    // default value of that class is the text. Here ".docx" leads to "Word.Document" and from
    // there to the menu text.
    Registry::setString(Hive::ClassesRoot, ".docx", "", "Word.Document");
    Registry::setString(Hive::ClassesRoot, "Word.Document", "", "文字文档");
    Registry::setString(Hive::ClassesRoot, ".txt", "", "txtfile");
    Registry::setString(Hive::ClassesRoot, "txtfile", "", "文本 (注册表)");

    // ".txt" is not among the listed classes yet, so the built-in text entry is added at the end
    // under its own name, although the registry already holds a name for txtfile.
    QMenu without;
    hub->desktopMenu()->AddNewSubmenu(&without);
    EXPECT_EQ(entries(&without), (QStringList{"文件夹", "-", "文字文档", "文本文档"}));

    // Now ".txt" is listed, and first. Its entry takes the registered name and the registry's
    // position, and the built-in one is not added a second time.
    classes.strings = {".txt", ".docx"};
    ASSERT_EQ(Registry::setValue(Hive::CurrentUser, shellNew, "Classes", classes), platform::kOk);
    QMenu with;
    hub->desktopMenu()->AddNewSubmenu(&with);
    EXPECT_EQ(entries(&with), (QStringList{"文件夹", "-", "文本 (注册表)", "文字文档"}));

    QSignalSpy created(hub->desktopMenu(), &DesktopMenu::envCreateNewObject);
    entry(&with, "文字文档")->trigger();
    ASSERT_EQ(created.size(), 1);
    // The second argument is the extension, not the text shown in the menu.
    EXPECT_EQ(created[0][1].toString(), ".docx");
}

TEST_F(HubMenuTest, NewFoldersTakeTheFirstFreeNumberedName)
{
    makeHub();
    // The first folder gets the bare name and numbering starts at 2, so three calls end with
    // "(3)".
    for (int i = 0; i < 3; ++i) {
        hub->desktopMenu()->CreateNewFolder();
    }
    EXPECT_TRUE(QFileInfo(desk + "/新建文件夹").isDir());
    EXPECT_TRUE(QFileInfo(desk + "/新建文件夹 (2)").isDir());
    EXPECT_TRUE(QFileInfo(desk + "/新建文件夹 (3)").isDir());
}

TEST_F(HubMenuTest, DoubleClickHideFlagIsSavedWithTheSettings)
{
    DVDesktopWindow &h = makeHub();
    EXPECT_FALSE(h.dblClickHideIcons());
    h.setDblClickHideIcons(true);
    emit dataConfig()->envSaveConfig();
    // Reads the value through a separate settings object, under its group and key, rather than
    // asking the hub that has just set it.
    QSettings stored(dataConfig()->fileName(), QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("DVDesktopWindow/dbl_click_hide")).toBool());
    // Changes the flag in memory without a save. The load must then bring back the saved true,
    // which shows that the setter alone does not write to the store.
    h.setDblClickHideIcons(false);
    emit dataConfig()->envLoadConfig();
    EXPECT_TRUE(h.dblClickHideIcons());
}

} // namespace

// The desktop menu, built without running it, and its New submenu.
#include "HubTestFixture.h"

#include "TestShots.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/items/verbs/ItemProperties.h"
#include "platform/registry/Registry.h"
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Fixture that builds the hub's menus and reads them back by their visible texts. The helpers work
// on an unshown menu, so most checks need neither a popup nor an event loop.
class HubMenuTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // The rename prompt answers false at once, so no edit box opens and waits for input during
        // a test.
        hubPrompts().rename = [](const QRect &, const QString &, const QFont &, QWidget *, QString &) { return false; };
    }
    void TearDown() override
    {
        resetHubPrompts();
        // The clipboard belongs to the application and outlives the fixture, so content left here
        // would decide the paste entry of a later test.
        QApplication::clipboard()->clear();
        HubTest::TearDown();
    }

    static QStringList entries(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    }

    // Gives the first entry whose text matches exactly, or null. Some tests read null as "not
    // offered"; those that trigger the result directly need the text to be present.
    static QAction *entry(const QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Null means either that the entry is missing or that it has no submenu. The listing helpers
    // do not accept null, so pass the result on only where the submenu is expected.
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

    // Kept apart from checked(), because an entry can be checkable without carrying a mark.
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

    // The caller owns the menu. The fixed point returns later as the argument of the signal for
    // the shell's menu. makeHub() has to run first, since the menu comes from the hub.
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

    // Only the signal: the hub's own handler would open the shell's menu.
    QObject::disconnect(hub->desktopMenu(), &DesktopMenu::envShowSystemDesktopContextMenu, hub, nullptr);
    // The spy has a connection of its own, made after the hub's was cut, so it still sees the
    // signal while no shell menu opens.
    QSignalSpy more(hub->desktopMenu(), &DesktopMenu::envShowSystemDesktopContextMenu);
    entry(menu.get(), "显示更多选项")->trigger();
    ASSERT_EQ(more.size(), 1);
    // The position is the one the menu was built with, not the one where it is later shown.
    EXPECT_EQ(more[0][0].toPoint(), QPoint(50, 60));

    hostWidget->show();
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    dvtest::saveTestShot(menu->grab().toImage(), QStringLiteral("hub_desktop_menu"));
    menu->close();
}

TEST_F(HubMenuTest, CheckMarksFollowTheGrid)
{
    DVDesktopWindow &h = makeHub();
    // The icon size decides the view mark: 96 is large, 32 is small, and both 48 and 64 count as
    // medium. The one row that names a sort entry has auto arrange on and sort type 3, the third
    // entry of the sort submenu.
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
        // The grid's fields are written directly, and the menu is built afterwards, because the
        // marks are set while building. A menu from the previous round would still show the old
        // state.
        h.items()->iconSizeSpec = QSize(c.size, c.size);
        h.items()->autoArrange = c.autoArrange;
        h.items()->sortType = c.sort;
        auto menu = build();
        QStringList view{QString::fromUtf8(c.viewChecked)};
        if (c.autoArrange) {
            // Auto arrange comes after the three sizes in the submenu, so appending it keeps the
            // order that checked() returns.
            view << QStringLiteral("自动排列图标");
        }
        EXPECT_EQ(checked(submenu(menu.get(), "查看")), view);
        const QStringList sortable = *c.sortCheckable ? QStringList{QString::fromUtf8(c.sortCheckable)} : QStringList{};
        EXPECT_EQ(checkable(submenu(menu.get(), "排列方式")), sortable);
        // The same list serves both checks: a sort entry that can be checked is also the one that
        // is checked.
        EXPECT_EQ(checked(submenu(menu.get(), "排列方式")), sortable);
    }
}

TEST_F(HubMenuTest, ViewAndSortEntriesReachTheGrid)
{
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    auto menu = build();
    // Triggering the entry goes the whole way from the menu to the grid, unlike the test above,
    // which sets the grid and reads the menu.
    entry(submenu(menu.get(), "查看"), "大图标")->trigger();
    EXPECT_EQ(h.items()->ViewIconSize(), 96);
    entry(submenu(menu.get(), "排列方式"), "大小")->trigger();
    // Size is the second sort entry and sort types count from 1, hence 2.
    EXPECT_EQ(h.items()->sortType, 2);
    entry(submenu(menu.get(), "查看"), "双击隐藏桌面图标")->trigger();
    EXPECT_TRUE(h.dblClickHideIcons());
}

TEST_F(HubMenuTest, PasteIsEnabledOnlyForFiles)
{
    makeHub();
    // The second row uses the name under which Qt passes on a native Windows clipboard format. Its
    // data is just four zero bytes, so the presence of the format has to be enough to enable the
    // entry.
    const struct {
        const char *format;
        QByteArray data;
        bool enabled;
    } cases[] = {{"text/uri-list", "file:///tmp/a.txt\r\n", true},
                 {"application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"", QByteArray(4, '\0'), true},
                 {"text/plain", "hello", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(c.format), c.data);
        // The clipboard takes ownership of the data, so there is no delete here. The menu is built
        // after this, since the paste entry gets its state while building.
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
    // Of these strings just .docx leads to an entry. The folder, the shortcut, the library type
    // and the blank one have to be passed over.
    classes.strings = {".docx", "Folder", ".lnk", "", ".library-ms"};
    ASSERT_EQ(Registry::setValue(Hive::CurrentUser, shellNew, "Classes", classes), platform::kOk);
    // The title takes two lookups: the extension's default value names the class, and the default
    // value of the class is the text shown. So .docx leads to Word.Document and from there to
    // 文字文档.
    Registry::setString(Hive::ClassesRoot, ".docx", "", "Word.Document");
    Registry::setString(Hive::ClassesRoot, "Word.Document", "", "文字文档");
    // Text files are registered as well, but the list above does not name .txt, so the first menu
    // still shows the built-in title.
    Registry::setString(Hive::ClassesRoot, ".txt", "", "txtfile");
    Registry::setString(Hive::ClassesRoot, "txtfile", "", "文本 (注册表)");

    QMenu without;
    hub->desktopMenu()->AddNewSubmenu(&without);
    // The built-in text entry follows the entries from the registry.
    EXPECT_EQ(entries(&without), (QStringList{"文件夹", "-", "文字文档", "文本文档"}));

    classes.strings = {".txt", ".docx"};
    ASSERT_EQ(Registry::setValue(Hive::CurrentUser, shellNew, "Classes", classes), platform::kOk);
    QMenu with;
    hub->desktopMenu()->AddNewSubmenu(&with);
    // Now .txt is in the list. Its registered title takes the place of the built-in entry instead
    // of adding a second one, and the entries follow the order of the list.
    EXPECT_EQ(entries(&with), (QStringList{"文件夹", "-", "文本 (注册表)", "文字文档"}));

    QSignalSpy created(hub->desktopMenu(), &DesktopMenu::envCreateNewObject);
    entry(&with, "文字文档")->trigger();
    ASSERT_EQ(created.size(), 1);
    // The second argument of the signal carries the extension, which tells the receiver what kind
    // of file to create.
    EXPECT_EQ(created[0][1].toString(), ".docx");
}

// The files of the user's templates folder follow the built-in entries and
// create a copy of themselves on the desktop.
TEST_F(HubMenuTest, NewSubmenuOffersTheUsersTemplatesAfterTheBuiltInEntries)
{
    makeHub();
    const std::string templates = env().path("home/Templates");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(templates)));
    ASSERT_TRUE(dvtest::writeFile(templates + "/会议纪要.odt", "MINUTES"));
    // A template without an extension keeps its whole name as the entry text, while 会议纪要.odt loses
    // its ending. The hidden file and the folder below must not be offered.
    ASSERT_TRUE(dvtest::writeFile(templates + "/Untitled Document", "PLAIN"));
    ASSERT_TRUE(dvtest::writeFile(templates + "/.hidden", "no"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(templates + "/folder")));

    QMenu menu;
    hub->desktopMenu()->AddNewSubmenu(&menu);
    EXPECT_EQ(entries(&menu), (QStringList{"文件夹", "-", "文本文档", "-", "Untitled Document", "会议纪要"}));
    entry(&menu, "会议纪要")->trigger();
    // The copy may finish after the trigger returns. Waiting for the content instead of the name
    // makes sure that a half-written file does not count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dvtest::readFile((desk + "/会议纪要.odt").toStdString()) == "MINUTES"; },
                                60000));
    // The same entry a second time meets a taken name, so the number goes before the ending: "会议纪要
    // (2).odt".
    entry(&menu, "会议纪要")->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dvtest::readFile((desk + "/会议纪要 (2).odt").toStdString()) == "MINUTES"; }, 60000))
        << "never over an existing file";

    // A templates folder moved by user-dirs.dirs is the one read.
    const std::string moved = env().path("home/Vorlagen");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(moved)));
    ASSERT_TRUE(dvtest::writeFile(moved + "/Brief.txt", "LETTER"));
    // $HOME has to be expanded to the test's home folder. The old templates folder still exists
    // with its files, so their absence from the next menu shows that the setting is followed.
    ASSERT_TRUE(dvtest::writeFile(env().configHome() + "/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"));
    QMenu movedMenu;
    // The hub is the same as before, so the location has to be looked up again when the submenu is
    // filled, not once at start.
    hub->desktopMenu()->AddNewSubmenu(&movedMenu);
    EXPECT_EQ(entries(&movedMenu), (QStringList{"文件夹", "-", "文本文档", "-", "Brief"}));
}

TEST_F(HubMenuTest, NewFoldersTakeTheFirstFreeNumberedName)
{
    makeHub();
    for (int i = 0; i < 3; ++i) {
        // No name is passed in. Each call has to notice the folders made before it: the first
        // takes the plain name, the next two take (2) and (3).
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
    // On disk when the event loop next runs, without waiting for the
    // periodic save (the bytes of the file: a second settings object of this
    // process would share the first one's unsaved changes).
    const std::string file = dataConfig()->fileName().toStdString();
    h.setDblClickHideIcons(true);
    // QSettings posts itself an event after a change and writes the file when it arrives.
    // Delivering the events of this one object brings about the write without running the whole
    // event loop.
    QCoreApplication::sendPostedEvents(dataConfig());
    EXPECT_NE(dvtest::readFile(file).find("dbl_click_hide=true"), std::string::npos) << dvtest::readFile(file);
    emit dataConfig()->envSaveConfig();
    QSettings stored(dataConfig()->fileName(), QSettings::IniFormat);
    EXPECT_TRUE(stored.value(QStringLiteral("DVDesktopWindow/dbl_click_hide")).toBool());
    // The flag is switched back so that the file is seen to change in both directions, and so that
    // the window holds false before the load below.
    h.setDblClickHideIcons(false);
    QCoreApplication::sendPostedEvents(dataConfig());
    EXPECT_NE(dvtest::readFile(file).find("dbl_click_hide=false"), std::string::npos) << dvtest::readFile(file);
    // Loading the settings takes the stored flag.
    dataConfig()->setValue(QStringLiteral("DVDesktopWindow/dbl_click_hide"), true);
    // The window still holds false at this point, so the true that follows can come only from the
    // loaded settings.
    emit dataConfig()->envLoadConfig();
    EXPECT_TRUE(h.dblClickHideIcons());
}

// Records what the item menu hands to the to-do list.
class MenuRecordingTodos : public ITodoManager {
public:
    void SaveAll() override {}
    void ShowTodoWindow() override { ++shown; }
    void KeepWindowOnScreen() override {}
    int AddFileTodos(const QStringList &paths, const std::string &listId) override
    {
        // Paths pile up over several calls, so a test has to clear the list before it counts on
        // the content.
        added << paths;
        lastList = listId;
        // The number returned is the one the menu reports to the user, as in "已加入 1 条待办。".
        return paths.size();
    }
    int CountBoxTodos(const std::string &) const override { return 0; }
    bool IsWindowOpen() const override { return false; }
    // The hub gets the object through a factory and the tests hold no pointer to it, so the
    // records are static. They outlive the hub and must be reset by each test that reads them.
    static QStringList added;
    static std::string lastList;
    static int shown;
};
QStringList MenuRecordingTodos::added;
std::string MenuRecordingTodos::lastList;
int MenuRecordingTodos::shown = 0;

TEST_F(HubMenuTest, ItemMenuAddsRenameAndToDoAboveTheLastTwoEntries)
{
    MenuRecordingTodos::added.clear();
    MenuRecordingTodos::shown = 0;
    // The factory has to be in place before makeHub(), where the hub gets its manager. It is taken
    // away right after that, so that later hubs do not get the recorder.
    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new MenuRecordingTodos; });
    const QString a = file("a.txt");
    DVDesktopWindow &h = makeHub();
    setTodoManagerFactory(nullptr);
    DeskGridItem *it = item(a);
    // The selection bit is added to the state, leaving the other bits as they are.
    it->state |= DeskGridItem::kStateSelected;
    std::unique_ptr<QMenu> menu(h.desktopMenu()->BuildItemMenu(it));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu.get()), (QStringList{"打开", "打开方式...", "-", "剪切", "复制", "-", "删除", "重命名",
                                                "加为待办", "-", "属性"}));
    hostWidget->show();
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    dvtest::saveTestShot(menu->grab().toImage(), QStringLiteral("hub_item_menu"));
    menu->close();

    // A null choice is what a dismissed menu gives. It has to be harmless, because the same
    // function also carries out the delete entry.
    h.desktopMenu()->RunItemMenuChoice(nullptr, it);
    EXPECT_TRUE(QFileInfo::exists(a)) << "dismissed: nothing runs";
    EXPECT_TRUE(MenuRecordingTodos::added.isEmpty());

    QStringList informed;
    // The message box is replaced by a recorder, which keeps the test from blocking and stores
    // title and text one after the other.
    hubPrompts().inform = [&](QWidget *, const QString &title, const QString &text) { informed << title << text; };
    h.desktopMenu()->RunItemMenuChoice(entry(menu.get(), "加为待办"), it);
    EXPECT_EQ(MenuRecordingTodos::added, QStringList{a});
    EXPECT_EQ(MenuRecordingTodos::lastList, "") << "the current list";
    EXPECT_EQ(MenuRecordingTodos::shown, 1);
    EXPECT_EQ(informed, (QStringList{"待办清单", "已加入 1 条待办。"}));

    // Rename does no work in the menu code itself; it asks for editing through this signal.
    QSignalSpy edit(h.desktopMenu(), &DesktopMenu::envEditItem);
    h.desktopMenu()->RunItemMenuChoice(entry(menu.get(), "重命名"), it);
    EXPECT_EQ(edit.size(), 1);

    // The attribute is read while building, so a second menu is needed to see rename disappear.
    // The to-do entry does not depend on it.
    it->attributes &= ~kAttrCanRename;
    std::unique_ptr<QMenu> plain(h.desktopMenu()->BuildItemMenu(it));
    EXPECT_EQ(entry(plain.get(), "重命名"), nullptr);
    EXPECT_NE(entry(plain.get(), "加为待办"), nullptr);
}

// The grid built anew while the item menu waits (a screen change): the
// choice acts on the item found again by its path, or on nothing when it went.
TEST_F(HubMenuTest, ItemMenuChoiceAfterTheGridWasBuiltAnew)
{
    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new MenuRecordingTodos; });
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    DVDesktopWindow &h = makeHub();
    setTodoManagerFactory(nullptr);
    hostWidget->show();
    hubPrompts().inform = [](QWidget *, const QString &, const QString &) {};
    // The first round keeps its file and the second one deletes it while the menu is open, so both
    // outcomes run through the same steps.
    for (const QString &path : {a, b}) {
        SCOPED_TRACE(path.toStdString());
        MenuRecordingTodos::added.clear();
        DeskGridItem *it = item(path);
        ASSERT_NE(it, nullptr);
        const bool gone = path == b;
        bool rebuilt = false;
        // ShowItemMenu does not return until its menu closes, so everything that happens meanwhile
        // has to be scheduled beforehand. The timer fires inside the menu's own loop, while the
        // locals captured by reference are still alive.
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                // Without a menu, rebuilt stays false and the check after the call reports it.
                return;
            }
            if (gone) {
                QFile::remove(path);
            }
            // The old address serves for comparison only. Once the grid has been replaced, the
            // item pointer given to ShowItemMenu must not be relied on, which is why the choice
            // needs the path.
            const DeskItemManager *before = h.items().get();
            h.onScreensChanged();
            // The rebuild may come later than the call, so events are processed until the hub
            // holds another item manager.
            rebuilt = QTest::qWaitFor([&] { return h.items().get() != before; }, 60000);
            QAction *todo = entry(menu, "加为待办");
            if (todo) {
                // The click goes through the menu as a user's would, so the menu ends with this
                // entry as its choice.
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(todo).center());
            }
            // Closes the menu even if the entry was not found; otherwise ShowItemMenu would go on
            // waiting.
            menu->close();
        });
        // The file gone meanwhile is said in the box the other entries give for it.
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::acceptDialog(), [](QWidget *) {}); // the menu is the timer's
        h.desktopMenu()->ShowItemMenu(it, QPoint(10, 10));
        EXPECT_TRUE(rebuilt) << "the grid was built anew while the menu showed";
        // For the kept file the path is recorded once and no dialog appears. For the deleted one
        // nothing is recorded and a single failure box is answered.
        EXPECT_EQ(MenuRecordingTodos::added, gone ? QStringList() : QStringList{a});
        EXPECT_EQ(answerer.dialogTitles(), gone ? QStringList{QStringLiteral("操作失败")} : QStringList());
    }
}

TEST_F(HubMenuTest, PropertiesOfAnItemOpenOurDialogWhenNoFileManagerAnswers)
{
    env().unsetVar("DBUS_SESSION_BUS_ADDRESS"); // no bus: the private runtime folder has none either
    const QString a = file("a.txt");
    DVDesktopWindow &h = makeHub();
    DeskGridItem *it = item(a);
    it->state |= DeskGridItem::kStateSelected;
    std::unique_ptr<QMenu> menu(h.desktopMenu()->BuildItemMenu(it));
    h.desktopMenu()->RunItemMenuChoice(entry(menu.get(), "属性"), it);
    ItemPropertiesDialog *shown = nullptr;
    // The menu code hands out no pointer to the dialog, so it is searched for among the top-level
    // windows, and the first match is kept.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        shown = shown ? shown : qobject_cast<ItemPropertiesDialog *>(w);
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->parentWidget(), nullptr) << "a window of its own, not under the desktop window";
    EXPECT_EQ(shown->rowText(QStringLiteral("name")), QStringLiteral("a.txt"));
    // With no parent, nothing else in this test deletes the dialog, and a window left open could
    // be found by a later search.
    delete shown;
}

class MenuClosedNotes : public INoteManager {
public:
    bool saveAll() override { return true; }
    QVector<ClosedNoteEntry> closedNoteEntries() const override { return notes; }
    // Records the id and reports success without opening a window.
    bool reopenNote(const QByteArray &id) override
    {
        reopened.push_back(id.toStdString());
        return true;
    }
    // Static because the hub owns the manager that the factory makes. The test changes the notes
    // after the hub exists, and the next filled menu has to show them.
    static QVector<ClosedNoteEntry> notes;
    static std::vector<std::string> reopened;
};
QVector<ClosedNoteEntry> MenuClosedNotes::notes;
std::vector<std::string> MenuClosedNotes::reopened;

TEST_F(HubMenuTest, ClosedNotesAreListedOnOneLineAndReopenAfterTheMenu)
{
    MenuClosedNotes::notes.clear();
    MenuClosedNotes::reopened.clear();
    setNoteManagerFactory(
        [](QWidget *) -> std::unique_ptr<INoteManager> { return std::make_unique<MenuClosedNotes>(); });
    DVDesktopWindow &h = makeHub();
    setNoteManagerFactory(nullptr);
    QMenu none;
    h.desktopMenu()->FillClosedNotesMenu(&none);
    EXPECT_TRUE(none.actions().isEmpty()) << "no closed notes, no submenu";
    // A null menu has to be accepted; getting past this line is the whole check.
    h.desktopMenu()->FillClosedNotesMenu(nullptr);

    // The first text is nothing but white space, and the second has blanks at both ends and three
    // kinds of control characters inside.
    MenuClosedNotes::notes = {{"n1", QStringLiteral("  \t ")}, {"n2", QStringLiteral(" 买菜\n牛奶\r\t鸡蛋 ")}};
    QMenu menu;
    h.desktopMenu()->FillClosedNotesMenu(&menu);
    QMenu *closed = submenu(&menu, "已关闭的便签");
    ASSERT_NE(closed, nullptr);
    // A text that is blank after trimming gets the untitled label. In the other, each control
    // character becomes one space: \n gives one and \r\t gives two, which are not merged.
    EXPECT_EQ(entries(closed), (QStringList{"(无标题便签)", "买菜 牛奶  鸡蛋"}));
    closed->actions().at(1)->trigger();
    EXPECT_TRUE(MenuClosedNotes::reopened.empty()) << "only once the menu's loop is over";
    EXPECT_TRUE(QTest::qWaitFor([] { return !MenuClosedNotes::reopened.empty(); }, 60000));
    // The id of the second note arrives, so the entry kept its link to the note although its text
    // was changed for display.
    EXPECT_EQ(MenuClosedNotes::reopened, std::vector<std::string>{"n2"});
}

} // namespace

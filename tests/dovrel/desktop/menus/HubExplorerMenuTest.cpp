// The shell's desktop background menu with the hub's own view entries.
#include "HubTestFixture.h"

#include "TestShots.h"
#include "core/FakeScreens.h"
#include "dovrel/desktop/menus/ExplorerMenu.h"
#include "platform/registry/Registry.h"

#include <QMenu>

namespace {

using platform::ShellMenuItem;

// The kind, the radio and check flags and the bitmap keep their defaults. A test that needs one of
// them sets it on the returned item, as explorerShellView does with the radio flag.
ShellMenuItem explorerAction(int id, const QString &text)
{
    ShellMenuItem item;
    item.id = id;
    item.text = text;
    return item;
}

ShellMenuItem explorerSubmenu(const QString &text, std::vector<ShellMenuItem> children)
{
    ShellMenuItem item;
    item.kind = ShellMenuItem::Submenu;
    item.text = text;
    item.children = std::move(children);
    return item;
}

// A shell View submenu: radio items and a separator.
ShellMenuItem explorerShellView()
{
    ShellMenuItem large = explorerAction(20, QStringLiteral("大图标"));
    large.radio = true;
    return explorerSubmenu(QStringLiteral("查看(&V)"), {large, ShellMenuItem::separator(), explorerAction(21, "x")});
}

// Separators come out as "-", so one list comparison checks texts, order and separator places
// together. A submenu gives just its own text; its children need a second call on the children
// list.
QStringList explorerTexts(const std::vector<ShellMenuItem> &items)
{
    QStringList out;
    for (const ShellMenuItem &i : items) {
        out << (i.kind == ShellMenuItem::Separator ? QStringLiteral("-") : i.text);
    }
    return out;
}

TEST(ExplorerMenuModel, OwnEntryGoesAlsoWithAcceleratorMarkersAndSeparatorsAreTidied)
{
    const ShellMenuItem sep = ShellMenuItem::separator();
    std::vector<ShellMenuItem> items = {explorerAction(1, "新建(&W)"), sep, explorerAction(2, "开启&Dovrel"), sep,
                                        explorerAction(3, "个性化(&R)")};
    // The "&" stands at a different place in the label than in the item, so the two match only
    // when markers are left out of the comparison. Removing the middle entry brings two separators
    // together, and one of them has to go as well: five items become three.
    EXPECT_TRUE(explorermenu::removeOwnShellEntry(items, QStringLiteral("开启Dov&rel")));
    EXPECT_EQ(explorerTexts(items), (QStringList{"新建(&W)", "-", "个性化(&R)"})) << "two separators merged";

    // This entry differs in case and carries a suffix after the label, and it still has to be
    // recognised.
    items = {explorerAction(1, "新建(&W)"), sep, explorerAction(2, "开启DOVREL (后台)")};
    EXPECT_TRUE(explorermenu::removeOwnShellEntry(items, QStringLiteral("开启Dovrel")));
    EXPECT_EQ(explorerTexts(items), QStringList{"新建(&W)"}) << "the separator before the last entry goes with it";

    items = {explorerAction(1, "新建(&W)")};
    EXPECT_FALSE(explorermenu::removeOwnShellEntry(items, QStringLiteral("开启Dovrel")));
    // Without its marker this label is empty. An empty text is contained in every other text, so
    // it has to be refused before the comparison or it would remove a foreign entry.
    EXPECT_FALSE(explorermenu::removeOwnShellEntry(items, QStringLiteral("&")));
    EXPECT_EQ(items.size(), 1u);
}

TEST(ExplorerMenuModel, ViewAndSortAreReplacedAndRefreshTakenOver)
{
    std::vector<ShellMenuItem> items = {explorerAction(1, "终端"), explorerShellView(),
                                        explorerSubmenu("排序方式(&O)", {explorerAction(30, "名称")}),
                                        ShellMenuItem::separator(), explorerAction(31, "刷新(&E)")};
    explorermenu::ViewState state;
    state.iconSize = 32;
    state.autoArrange = true;
    state.sortType = 2;
    state.dblClickHide = true;
    // Positions stay the same through the replacement: the view submenu at 1, the sort submenu at
    // 2 and Refresh at 4. The references below are taken after the call, because the call may
    // rebuild the items.
    ASSERT_TRUE(explorermenu::replaceViewAndSort(items, state));
    const ShellMenuItem &view = items[1];
    EXPECT_EQ(explorerTexts(view.children),
              (QStringList{"大图标", "中图标", "小图标", "-", "自动排列图标", "-", "双击隐藏桌面图标"}));
    EXPECT_EQ(view.children[2].id, explorermenu::kSmallIcons);
    EXPECT_TRUE(view.children[2].checked && view.children[2].radio);
    EXPECT_FALSE(view.children[1].checked);
    // Separators count as children, at 3 and 5 here, so auto arrange is child 4 and the
    // double-click entry is child 6.
    EXPECT_TRUE(view.children[4].checked && view.children[6].checked);
    const ShellMenuItem &sort = items[2];
    EXPECT_EQ(explorerTexts(sort.children), (QStringList{"名称", "大小", "项目类型", "修改日期"}));
    // Sort types count from 1 while children count from 0: sortType 2 marks child 1, the size
    // entry.
    EXPECT_TRUE(sort.children[1].checked);
    EXPECT_EQ(sort.children[1].id, explorermenu::kSortSize);
    // Refresh changes its id from the shell's 31 to the hub's own, and its text loses the "(&E)"
    // marker.
    EXPECT_EQ(items[4].id, explorermenu::kRefresh);
    EXPECT_EQ(items[4].text, QStringLiteral("刷新"));

    std::vector<ShellMenuItem> noSort = {explorerShellView(), explorerAction(31, "刷新(&E)")};
    ASSERT_TRUE(explorermenu::replaceViewAndSort(noSort, state));
    EXPECT_EQ(noSort[1].id, 31) << "without a Sort by submenu the shell keeps its Refresh";

    // A submenu that is not the shell's view is no ground for a replacement. The call reports
    // false, and Refresh keeps the shell's id.
    std::vector<ShellMenuItem> noView = {explorerSubmenu("其它", {explorerAction(5, "a")}), explorerAction(31, "刷新")};
    EXPECT_FALSE(explorermenu::replaceViewAndSort(noView, state));
    EXPECT_EQ(noView[1].id, 31);
}

TEST(ExplorerMenuModel, OpaqueBitmapsMakeBlackTransparentAndTheRestOpaque)
{
    QImage source(2, 2, QImage::Format_ARGB32);
    // The four pixels pair black and coloured values with differing alpha, to show that the source
    // alpha plays no part. Opaque black becomes 0, while red 10 with alpha 0 becomes fully opaque.
    // The format is not premultiplied, so that colour survives being stored with alpha 0.
    source.setPixel(0, 0, qRgba(0, 0, 0, 255));
    source.setPixel(1, 0, qRgba(10, 0, 0, 0));
    source.setPixel(0, 1, qRgba(0, 0, 200, 17));
    source.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const QImage out = explorermenu::makeOpaqueMenuBitmap(source);
    ASSERT_EQ(out.size(), QSize(2, 2));
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(1, 0), qRgba(10, 0, 0, 255));
    EXPECT_EQ(out.pixel(0, 1), qRgba(0, 0, 200, 255));
    EXPECT_EQ(out.pixel(1, 1), 0u);
    // An indexed image is not converted; the null result tells the caller to leave it out.
    EXPECT_TRUE(explorermenu::makeOpaqueMenuBitmap(QImage(2, 2, QImage::Format_Indexed8)).isNull());

    std::vector<ShellMenuItem> items = {explorerSubmenu("s", {explorerAction(1, "a")}), explorerAction(2, "b")};
    items[0].children[0].bitmap = source;
    items[1].bitmap = QImage(2, 2, QImage::Format_Indexed8);
    // The walk goes down into submenus and counts converted bitmaps. The nested one is converted
    // in place and the indexed one is not counted, which gives 1 of 2.
    EXPECT_EQ(explorermenu::fixMenuBitmaps(items), 1);
    EXPECT_EQ(items[0].children[0].bitmap.pixel(0, 0), 0u);
}

class HubExplorerMenuTest : public HubTest {};

TEST_F(HubExplorerMenuTest, PlatformMenuLosesOurEntryAndRunsRegisteredVerbsAsArgumentLists)
{
    startDiagnostics();
    using platform::Hive;
    using platform::Registry;
    const std::string shell = "Software\\Classes\\DesktopBackground\\Shell";
    // The hub's own verb is registered next to a foreign one, so that the menu has something to
    // lose and something to keep.
    Registry::setString(Hive::CurrentUser, shell + "\\Dovrel", "", "开启Dovrel(&D)");
    Registry::setString(Hive::CurrentUser, shell + "\\Dovrel", "Position", "Top");
    // The space in the file name is deliberate. Were the quoted command split at it, touch would
    // create two other files and the marker would not appear.
    const QString marker = QString::fromStdString(env().path("touched it"));
    Registry::setString(Hive::CurrentUser, shell + "\\Toucher", "", "Touch a file");
    Registry::setString(Hive::CurrentUser, shell + "\\Toucher\\command", "",
                        "/usr/bin/touch \"" + marker.toStdString() + "\"");
    DVDesktopWindow &h = makeHub();

    platform::ShellBackgroundMenu menu;
    std::vector<ShellMenuItem> items;
    ASSERT_TRUE(menu.query(items, 1, 0x7FFF));
    ASSERT_TRUE(h.PrepareExplorerMenu(items, QPoint(5, 6)));
    const QStringList texts = explorerTexts(items);
    EXPECT_EQ(texts, (QStringList{"查看", "排列方式", "刷新", "-", "Touch a file"}));
    // The menu comes back as a bare pointer, and the unique_ptr takes over its deletion.
    std::unique_ptr<QMenu> shown(explorermenu::toQMenu(items));
    hostWidget->show();
    shown->popup(QPoint(10, 10));
    QApplication::processEvents();
    dvtest::saveTestShot(shown->grab().toImage(), QStringLiteral("hub_background_menu"));
    shown->close();

    // The foreign verb is the last item, so its id is the one to run. The same menu object that
    // answered the query is passed along to carry out the command.
    h.RunExplorerMenuCommand(items.back().id, menu);
    // The command runs as a process of its own, so its file may appear some time after the call
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 60000)) << "spaces stay in one argument";
    flushDiagLog();
    const auto lines = screentest::diagTexts(DiagCategory::Menu);
    ASSERT_GE(lines.size(), 3u);
    // Six items arrive from the query: view, sort, refresh, a separator, the hub's entry and the
    // foreign verb. Dropping the hub's entry leaves five. The position is the point given to
    // PrepareExplorerMenu.
    EXPECT_EQ(lines[0], "[menu] built source=view items=6->5 icons-fixed=0 at=5,6");
    EXPECT_EQ(lines[1], "[menu] command id=" + std::to_string(items.back().id) + " (shell)");
    EXPECT_EQ(lines[2], "[menu] invoke id=" + std::to_string(items.back().id) + " hr=0x00000000");
}

TEST_F(HubExplorerMenuTest, OwnCommandsActOnTheGridAndDismissalRunsNothing)
{
    startDiagnostics();
    file("b.txt");
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    // This menu is not queried for items, so the commands below have to be handled by the hub
    // itself.
    platform::ShellBackgroundMenu shell;
    h.RunExplorerMenuCommand(explorermenu::kSortName, shell);
    EXPECT_EQ(h.items()->sortType, 1);
    EXPECT_TRUE(h.items()->ascending);
    h.RunExplorerMenuCommand(explorermenu::kSortName, shell);
    EXPECT_FALSE(h.items()->ascending) << "the same order again reverses it";

    h.RunExplorerMenuCommand(explorermenu::kAutoArrange, shell);
    EXPECT_TRUE(h.items()->autoArrange);
    // Turning auto arrange on resets the sort type, which the name sort above had set to 1.
    EXPECT_EQ(h.items()->sortType, 0);
    // Set by hand because switching on has already cleared it; otherwise the check after switching
    // off would pass without proving anything.
    h.items()->sortType = 3;
    h.RunExplorerMenuCommand(explorermenu::kAutoArrange, shell);
    EXPECT_FALSE(h.items()->autoArrange);
    EXPECT_EQ(h.items()->sortType, 0) << "turning it off clears the sort too";

    h.RunExplorerMenuCommand(explorermenu::kDblClickHide, shell);
    EXPECT_TRUE(h.dblClickHideIcons());
    h.RunExplorerMenuCommand(explorermenu::kLargeIcons, shell);
    EXPECT_EQ(h.items()->ViewIconSize(), 96);

    flushDiagLog();
    // The commands above may have logged lines of their own, so the check counts from here and
    // expects exactly one more.
    const auto before = screentest::diagTexts(DiagCategory::Menu).size();
    // Id 0 stands for a menu closed without a choice.
    h.RunExplorerMenuCommand(0, shell);
    flushDiagLog();
    const auto lines = screentest::diagTexts(DiagCategory::Menu);
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "[menu] dismissed (no command)");
}

} // namespace

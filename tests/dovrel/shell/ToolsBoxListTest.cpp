// The toolbox's tools list: rows, icon sizes, menus, auto-start and web icons.
#include "ShellTestEnv.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "dovrel/shell/ToolsBoxList.h"
#include "support/StubDesktopWindow.h"
#include "support/HttpServer.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using shelltest::MessageBoxWatch;

class ToolsBoxListTest : public shelltest::ShellEnvTest {
protected:
    void TearDown() override
    {
        // The menu hook is static and refers to locals of menuAt, so it must not outlive the test.
        ToolsBoxList::setMenuHookForTest(nullptr);
        ShellEnvTest::TearDown();
    }
    static ModuleTool tool(const std::string &name, const std::string &path)
    {
        ModuleTool t;
        t.name = name;
        t.path = path;
        return t;
    }
    // The texts of a menu's entries ("[x] " before a checked one, "> " before a submenu).
    static QStringList menuTexts(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions()) {
            QString text = a->text();
            if (a->isCheckable() && a->isChecked()) {
                text.prepend(QStringLiteral("[x] "));
            }
            // Added after the tick mark, so an entry with both would read "> [x] text".
            if (a->menu()) {
                text.prepend(QStringLiteral("> "));
            }
            out << text;
        }
        return out;
    }
    // Opens the context menu at `pos` and returns its texts. `submenu` is a mere switch: when it
    // is not null, the texts of the first entry's submenu are appended, and nothing is written
    // through it.
    QStringList menuAt(ToolsBoxList &list, const QPoint &pos, QMenu **submenu = nullptr)
    {
        QStringList texts;
        // Installed anew on each call because it fills this call's `texts`. The texts are read
        // inside the hook, while the menu still exists.
        ToolsBoxList::setMenuHookForTest([&](QMenu *menu) {
            texts = menuTexts(menu);
            if (submenu && !menu->actions().isEmpty() && menu->actions().first()->menu()) {
                texts << menuTexts(menu->actions().first()->menu());
            }
        });
        list.showContextMenu(pos);
        return texts;
    }
    // An executable file in the test's folder, standing for a tool's program.
    std::string program(const std::string &name)
    {
        // The file has to exist and be executable for the row to count as having its program.
        const std::string path = env().path("programs/" + name);
        dvtest::writeFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    static QPoint rowCentre(ToolsBoxList &list, int row)
    {
        // The position comes from the list's current layout, so tests size and show the list
        // before they ask for it.
        return list.visualItemRect(list.item(row)).center();
    }
};

TEST_F(ToolsBoxListTest, BuiltinsComeFirstThenTheUserTools)
{
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(2);
    mgr.tabs[0].tools = {tool("甲", "/a/prog")};
    mgr.tabs[1].tools = {tool("乙", "https://example.org/")};
    mgr.tabs[1].tools[0].admin = true;
    ToolsBoxList list(nullptr, 1.0);
    list.resize(400, 300);
    list.show();
    // Six built-in rows and one row for each of the two tools, which sit in different tabs but end
    // up in one list.
    ASSERT_EQ(list.count(), 8);
    const QStringList titles = {QStringLiteral("定时关机"), QStringLiteral("便签"), QStringLiteral("待办清单"),
                                QStringLiteral("天气"),     QStringLiteral("热点资讯"), QStringLiteral("系统清理"),
                                QStringLiteral("甲"),       QStringLiteral("乙")};
    // The built-in ids do not follow the row order: row 0 has id 2 and row 1 has id 1. User tools
    // share id 7, so the id alone does not tell them apart.
    const int ids[] = {2, 1, 3, 4, 5, 6, 7, 7};
    for (int row = 0; row < 8; ++row) {
        ToolGridItem *grid = list.gridItemAt(row);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->title, titles[row]);
        EXPECT_EQ(list.item(row)->text(), titles[row]);
        EXPECT_EQ(grid->id, ids[row]);
    }
    // The row points at the manager's own tool, not at a copy. Anything that reallocates the tools
    // vector while a list is alive would leave such pointers dangling.
    EXPECT_EQ(list.gridItemAt(6)->tool, &mgr.tabs[0].tools[0]);
    EXPECT_FALSE(list.gridItemAt(6)->showShield);
    EXPECT_TRUE(list.gridItemAt(7)->showShield);
    EXPECT_EQ(list.item(1)->toolTip(), QStringLiteral("随手记录，随手可查"));
    shelltest::saveShellShot(&list, QStringLiteral("tools_list"));
}

TEST_F(ToolsBoxListTest, IconSizeFollowsTheDesktopCell)
{
    // Without measured metrics the desktop cell is 75 x 75 times the scale.
    struct Case {
        double scale;
        int setting;
        int icon;
    };
    // At scale 1.0 the settings 32 and 48 are used as they are, while 96 does not fit the 75 pixel
    // cell and becomes 66. At 0.4 the cell is 30 pixels and 32 shrinks to 22. At 2.0 the cell is
    // 150 pixels and 96 gives 134, so the result can also exceed the setting.
    const Case cases[] = {{1.0, 32, 32}, {1.0, 48, 48}, {1.0, 96, 66}, {0.4, 32, 22}, {2.0, 96, 134}};
    ToolsBoxList list(nullptr, 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        list.scale = c.scale;
        list.iconSizeSetting = c.setting;
        // The fields above are plain values; the new size reaches the list and its tiles through
        // this call.
        list.applyViewSettings(true);
        EXPECT_EQ(list.iconSize, QSize(c.icon, c.icon));
        EXPECT_EQ(list.gridItemAt(0)->iconRect.width(), c.icon);
        // The mode keeps the chosen setting, not the pixel size: 96 stays 96 even where the icon
        // is 66 pixels wide.
        EXPECT_EQ(list.gridItemAt(0)->mode, c.setting);
    }
}

// The hub's commands as the toolbox runs them.
class RecordingHubCommands : public IHotkeyActions {
public:
    // One word for each call, in order, so a tile that runs two commands or the wrong one shows up
    // in the comparison.
    QStringList calls;
    void tidyIconsIntoBox() override { calls << QStringLiteral("tidy"); }
    void newNote() override { calls << QStringLiteral("note"); }
    void showTodoWindow() override { calls << QStringLiteral("todo"); }
    void showWeatherWindow() override { calls << QStringLiteral("weather"); }
    void showNewsWindow() override { calls << QStringLiteral("news"); }
    void showToolbox() override { calls << QStringLiteral("toolbox"); }
    void showCleanWindow() override { calls << QStringLiteral("clean"); }
};

TEST_F(ToolsBoxListTest, EachBuiltInTileOpensItsWindowThroughTheHubsCommands)
{
    struct Row {
        const char *title;
        const char *command; // "" for the timed-shutdown dialog
    };
    const Row rows[] = {{"定时关机", ""},     {"便签", "note"},         {"待办清单", "todo"},
                        {"天气", "weather"}, {"热点资讯", "news"}, {"系统清理", "clean"}};
    ToolsBoxList list(nullptr, 1.0);
    // The loop below indexes six rows directly, so a shorter list must stop the test here.
    ASSERT_GE(list.count(), 6);
    {
        // Before the hub exists a tile does nothing.
        list.openTool(list.item(3));
    }
    RecordingHubCommands commands;
    setHotkeyActions(&commands);
    // Kept for the whole program: the timed-shutdown dialog remembers its window.
    static auto *host = new dvtest::StubHostWithDesktop;
    setHostWindow(host);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].title);
        ASSERT_EQ(list.item(i)->text(), QString::fromUtf8(rows[i].title));
        // Emptied for each row, so the expected list holds just that tile's command.
        commands.calls.clear();
        MessageBoxWatch watch;
        list.openTool(list.item(i));
        // An empty command string marks the row that opens a dialog of its own and must leave the
        // hub alone.
        if (*rows[i].command) {
            EXPECT_EQ(commands.calls, QStringList{QString::fromLatin1(rows[i].command)});
        } else {
            EXPECT_TRUE(commands.calls.isEmpty());
            DVTimedShutoffDlg *dialog = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Keeps the first match and passes over the remaining windows.
                dialog = dialog ? dialog : qobject_cast<DVTimedShutoffDlg *>(w);
            }
            ASSERT_NE(dialog, nullptr) << "the timed-shutdown row opens its dialog";
            EXPECT_TRUE(dialog->isVisible());
            // Only its own close button closes it (a plain close is refused).
            dialog->runCommand(50);
            EXPECT_FALSE(dialog->isVisible());
        }
    }
    // Both are global. `commands` is a local of this test, so its registration has to go before it
    // is destroyed.
    setHostWindow(nullptr);
    setHotkeyActions(nullptr);
}

TEST_F(ToolsBoxListTest, MenusForEachKindOfRow)
{
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    // The web address has a space on each side; its menu must still be the one for web tools,
    // without the auto-start entry.
    mgr.tabs[0].tools = {tool("程序", "/a/prog"), tool("网页", " https://example.org/x ")};
    mgr.tabs[0].tools[0].auto_start = true;
    ToolsBoxList list(nullptr, 1.0);
    list.resize(600, 400);
    list.show();
    // Row 0 is a built-in tile, which can be run but has no settings; the user tools start at row
    // 6.
    EXPECT_EQ(menuAt(list, rowCentre(list, 0)), QStringList{QStringLiteral("运行")});
    EXPECT_EQ(menuAt(list, rowCentre(list, 6)),
              (QStringList{QStringLiteral("运行"), QStringLiteral("[x] 随程序启动"), QStringLiteral("设置")}));
    EXPECT_EQ(menuAt(list, rowCentre(list, 7)), (QStringList{QStringLiteral("运行"), QStringLiteral("设置")}));
    QMenu *unused = nullptr;
    // 32 comes last on purpose: the check after the loop expects the small icon entry to be the
    // ticked one.
    for (int setting : {96, 48, 32}) {
        list.iconSizeSetting = setting;
        // The list is 600 x 400, and this point near its lower right corner lies on no tile, so
        // the list's own menu opens. Passing `unused` adds the size entries of its submenu.
        const QStringList texts = menuAt(list, QPoint(590, 390), &unused);
        ASSERT_EQ(texts.size(), 4);
        EXPECT_EQ(texts.at(0), QStringLiteral("> 查看"));
        // The sizes exclude each other, so exactly one entry is ticked for each setting.
        EXPECT_EQ(texts.filter(QStringLiteral("[x] ")).size(), 1);
    }
    EXPECT_EQ(menuAt(list, QPoint(590, 390), &unused).at(3), QStringLiteral("[x] 小图标"));
}

TEST_F(ToolsBoxListTest, AutoStartIsSavedAndASaveFailureIsReported)
{
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    mgr.tabs[0].tools = {tool("程序", "/a/prog")};
    ToolsBoxList list(nullptr, 1.0);
    list.setToolAutoStart(&mgr.tabs[0].tools[0], true);
    // Read back from disk: the call has to save the tool file itself, as nothing else here does.
    EXPECT_NE(dvtest::readFile(CModuleMgr::ModulesJsonPath().toStdString()).find("\"auto_start\": true"),
              std::string::npos);

    // The tool file cannot be replaced: the change stays in memory and a box says so.
    QFile::remove(CModuleMgr::ModulesJsonPath());
    // A folder in the place of the file makes the save fail whatever rights the test runs with;
    // read-only permissions would not stop root.
    ASSERT_TRUE(QDir().mkpath(CModuleMgr::ModulesJsonPath()));
    MessageBoxWatch boxes;
    list.setToolAutoStart(&mgr.tabs[0].tools[0], false);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.titles().at(0), QStringLiteral("工具箱"));
    EXPECT_EQ(boxes.texts().at(0), QStringLiteral("保存工具设置失败，请检查用户数据目录是否可写。"));
    // The value is not rolled back after the failed save.
    EXPECT_FALSE(mgr.tabs[0].tools[0].auto_start);
}

TEST_F(ToolsBoxListTest, WebIconsAreDownloadedOnceIntoTheSharedCache)
{
    QImage picture(40, 40, QImage::Format_ARGB32);
    // A plain colour, so one pixel in the middle of the tile is enough to recognise the picture
    // later.
    picture.fill(QColor(200, 30, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The handler holds a reference to `png`, which is declared earlier and filled before the
    // server starts, so it outlives the server.
    dvtest::HttpServer server([&png](const dvtest::HttpRequest &request) {
        dvtest::HttpResponse response;
        if (request.target == "/icon.png") {
            response.body = png.toStdString();
        } else {
            response.status = 404;
        }
        return response;
    });
    const std::string good = server.url("/icon.png");
    const std::string bad = server.url("/missing.png");
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    // All four programs exist, so no row falls back to the picture for a missing program, which
    // would hide the icon under test.
    mgr.tabs[0].tools = {tool("一", program("one")), tool("二", program("two")), tool("三", program("three")),
                         tool("四", program("four"))};
    mgr.tabs[0].tools[0].icon = good;
    // Shares the first tool's address, and so its cache file; both rows must still receive the
    // picture.
    mgr.tabs[0].tools[1].icon = good;
    mgr.tabs[0].tools[2].icon = bad;
    mgr.tabs[0].tools[3].icon = "/local/picture.png";

    const QString cacheFile = toolIconPath(QString::fromStdString(good));
    // The cache name is the MD5 of the whole address in hex plus ".png", so the same address leads
    // to the same file in any list.
    EXPECT_EQ(QFileInfo(cacheFile).fileName(),
              QString::fromStdString(md5Hex(good.data(), good.size())) + QStringLiteral(".png"));
    {
        ToolsBoxList list(nullptr, 1.0);
        // The cache key identifies an icon's content object. A changed key shows that the icon was
        // replaced, without comparing pixels.
        const qint64 placeholder = list.gridItemAt(6)->icon.cacheKey();
        const qint64 failing = list.gridItemAt(8)->icon.cacheKey();
        // qWaitFor keeps the event loop running, which the downloads need to deliver their
        // results. It returns as soon as the condition holds; the 60 seconds are an upper bound.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return list.gridItemAt(6)->icon.cacheKey() != placeholder && list.gridItemAt(7)->icon.cacheKey() != placeholder; },
            60000));
        EXPECT_TRUE(QFileInfo::exists(cacheFile));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 3; }, 60000));
        // Leaves time for a late answer to the missing picture, which could still change row 8
        // before the next check.
        QTest::qWait(100);
        EXPECT_EQ(list.gridItemAt(8)->icon.cacheKey(), failing);
        // A local path is not a web address, so it is not fetched and the row has no icon.
        EXPECT_TRUE(list.gridItemAt(9)->icon.isNull());
        // The icon is square, so half the width serves for both coordinates.
        EXPECT_EQ(list.gridItemAt(6)->pixmap.toImage().pixelColor(list.iconSize.width() / 2, list.iconSize.width() / 2),
                  QColor(200, 30, 30));
    }
    // The next start uses the cached picture without asking again for it.
    const size_t before = server.requests().size();
    ToolsBoxList again(nullptr, 1.0);
    EXPECT_FALSE(again.gridItemAt(6)->icon.isNull());
    QTest::qWait(300);
    const auto requests = server.requests();
    for (size_t i = before; i < requests.size(); ++i) {
        // The failed address left no cache file, so asking for it again is allowed. A repeated
        // request for the good one is not.
        EXPECT_EQ(requests[i].target, "/missing.png");
    }
}

// A user tool whose program is not there shows the "missing" picture and says why in its tip.
TEST_F(ToolsBoxListTest, AToolWithoutItsProgramShowsTheMissingPicture)
{
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    // One tool with its program, one with a path that leads nowhere and one with no path at all;
    // the last two both count as missing.
    mgr.tabs[0].tools = {tool("在", program("here")), tool("缺", "/no/such/program"), tool("空", "")};
    mgr.tabs[0].tools[1].icon = "https://example.org/never-asked.png"; // its own picture would not help
    ToolsBoxList list(nullptr, 1.0);
    list.resize(400, 300);
    list.show();
    ASSERT_EQ(list.count(), 9);
    struct Row {
        int row;
        bool missing;
    };
    // The viewport is grabbed rather than the list, because visualItemRect gives viewport
    // coordinates and a frame would shift them.
    const QImage shot = list.viewport()->grab().toImage();
    shelltest::saveShellShot(&list, QStringLiteral("tools_list_missing_program"));
    for (const Row &r : {Row{6, false}, Row{7, true}, Row{8, true}}) {
        ToolGridItem *grid = list.gridItemAt(r.row);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->programMissing, r.missing) << r.row;
        // The tip and the flag have to agree in both directions, so a row with its program must
        // not carry the warning.
        EXPECT_EQ(list.item(r.row)->toolTip().contains(QStringLiteral("找不到工具程序")), r.missing) << r.row;
        if (!r.missing) {
            continue;
        }
        // Not a blank tile: the red badge of the picture is on screen, in the tile's icon.
        const QRect icon = grid->iconRect.translated(list.visualItemRect(list.item(r.row)).topLeft());
        bool badge = false;
        // QRect::bottom() and right() are the last pixels inside, hence "<=" in both loops. They
        // end at the first red pixel.
        for (int y = icon.top(); y <= icon.bottom() && !badge; ++y) {
            for (int x = icon.left(); x <= icon.right() && !badge; ++x) {
                const QColor c = shot.pixelColor(x, y);
                badge = c.red() > 200 && c.green() < 90 && c.blue() < 90;
            }
        }
        EXPECT_TRUE(badge) << r.row;
    }
}

// The share of an item's icon rectangle, as shown in the list, whose pixels pass `test`.
double iconShare(ToolsBoxList &list, int row, const std::function<bool(const QColor &)> &test,
                 const QString &shotName = QString())
{
    // Grabbed anew on each call, so a caller that polls sees the list as it is at that moment.
    const QImage shot = list.viewport()->grab().toImage();
    if (!shotName.isEmpty()) {
        shelltest::saveShellShot(&list, shotName);
    }
    const QRect icon = list.gridItemAt(row)->iconRect.translated(list.visualItemRect(list.item(row)).topLeft());
    int hits = 0;
    int all = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x) {
            ++all;
            // Counts matching pixels against all of them: 256 hits in a 32 x 32 icon give 256 /
            // 1024 = 0.25.
            hits += test(shot.pixelColor(x, y)) ? 1 : 0;
        }
    }
    // An empty rectangle gives 0.0 instead of a division by zero.
    return all ? double(hits) / all : 0.0;
}

// The ranges of this test and the next two do not overlap, so a pixel counts for one picture at
// most. Red needs more than 200 here, but less than 90 for the globe and less than 60 for the
// downloaded picture.
bool isRedBadge(const QColor &c)
{
    return c.red() > 200 && c.green() < 90 && c.blue() < 90;
}

bool isGlobeBlue(const QColor &c)
{
    return c.blue() > 200 && c.red() < 90 && c.green() > 90 && c.green() < 160;
}

bool isDownloadedGreen(const QColor &c)
{
    return c.green() > 160 && c.red() < 60 && c.blue() < 60;
}

// A tool that opens a web address has no program file: it is never "missing",
// shows its downloaded picture, or the globe when it has none.
TEST_F(ToolsBoxListTest, AWebAddressToolShowsItsWebPictureNotTheMissingOne)
{
    QImage picture(40, 40, QImage::Format_ARGB32);
    // Passes isDownloadedGreen and neither of the other colour tests, so the download cannot be
    // confused with the globe or the badge.
    picture.fill(QColor(20, 190, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    dvtest::HttpServer server([&png](const dvtest::HttpRequest &) {
        dvtest::HttpResponse response;
        response.body = png.toStdString();
        return response;
    });
    struct Row {
        const char *why;
        std::string path;
        std::string icon;
        // The colour test that the row's icon has to pass.
        std::function<bool(const QColor &)> picture;
    };
    const Row rows[] = {
        {"no picture of its own", "https://example.org/", "", &isGlobeBlue},
        {"a picture that is not a web address", " http://example.org/app ", "/local/picture.png", &isGlobeBlue},
        {"a web picture", "https://example.org/app", server.url("/icon.png"), &isDownloadedGreen},
    };
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    for (const Row &r : rows) {
        // The reason doubles as the tool's name, which makes the rows readable in the saved shot.
        mgr.tabs[0].tools.push_back(tool(r.why, r.path));
        mgr.tabs[0].tools.back().icon = r.icon;
    }
    ToolsBoxList list(nullptr, 1.0);
    list.resize(500, 300);
    list.show();
    // Rows 6 to 8 are the three tools in the order of `rows`; row 8 is the one with a web picture.
    ASSERT_EQ(list.count(), 6 + 3);
    // The downloaded picture replaces the placeholder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return iconShare(list, 8, &isDownloadedGreen) > 0.5; }, 60000));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].why);
        const int row = 6 + i;
        ToolGridItem *grid = list.gridItemAt(row);
        ASSERT_NE(grid, nullptr);
        EXPECT_FALSE(grid->programMissing);
        EXPECT_FALSE(list.item(row)->toolTip().contains(QStringLiteral("找不到工具程序")));
        EXPECT_FALSE(grid->icon.isNull());
        // A share of a fifth is enough, since a drawn picture need not fill its rectangle with a
        // single colour.
        EXPECT_GT(iconShare(list, row, rows[i].picture, QStringLiteral("tools_list_web_tools")), 0.2);
        // Exactly zero: not one pixel of the badge may show on a web tool.
        EXPECT_EQ(iconShare(list, row, &isRedBadge), 0.0);
        EXPECT_FALSE(grid->showShield);
    }
    // Its menu opens the address and offers no auto-start.
    EXPECT_EQ(menuAt(list, rowCentre(list, 6)), (QStringList{QStringLiteral("运行"), QStringLiteral("设置")}));
}

// The settings dialog that corrects (or breaks) a tool's path changes its row:
// missing picture and tip come and go with the program.
TEST_F(ToolsBoxListTest, EditingTheProgramPathRecomputesTheMissingState)
{
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    mgr.tabs[0].tools = {tool("工具", "/no/such/program")};
    // A remark of the user's own, to show that the warning is added behind it and does not replace
    // it.
    mgr.tabs[0].tools[0].tips = "备注";
    ToolsBoxList list(nullptr, 1.0);
    list.resize(400, 300);
    list.show();
    const int row = 6;
    // The starting point has to be a missing program, or the first step would prove nothing about
    // the state going away.
    ASSERT_TRUE(list.gridItemAt(row)->programMissing);
    ASSERT_GT(iconShare(list, row, &isRedBadge), 0.0);

    struct Step {
        const char *why;
        QString typed;
        bool missing;
        std::function<bool(const QColor &)> badge; // a colour the row's icon shows
    };
    const QString here = QString::fromStdString(program("here"));
    // The steps build on each other, as each edit starts from the path the previous one left:
    // missing to present, back to missing, then to a web address, which needs no file.
    const Step steps[] = {
        {"path corrected", here, false, nullptr},
        {"path broken again", QStringLiteral("/gone/again"), true, &isRedBadge},
        {"a web address", QStringLiteral("https://example.org/"), false, &isGlobeBlue},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        // editToolSettings blocks until the dialog closes, so a timer fills it in from inside the
        // dialog's event loop.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->inherits("ToolSettingDlg")) {
                return;
            }
            // Stopped before the click, so a further tick cannot type into the dialog a second
            // time.
            poll.stop();
            dialog->findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(step.typed);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        poll.start();
        // The same row and the same tool each time; the list is not rebuilt by the test, so the
        // row has to refresh itself.
        list.editToolSettings(list.item(row), &mgr.tabs[0].tools[0]);
        ToolGridItem *grid = list.gridItemAt(row);
        EXPECT_EQ(grid->programMissing, step.missing);
        EXPECT_EQ(list.item(row)->toolTip().contains(QStringLiteral("找不到工具程序")), step.missing);
        EXPECT_TRUE(list.item(row)->toolTip().startsWith(QStringLiteral("备注")));
        EXPECT_EQ(iconShare(list, row, &isRedBadge) > 0.0, step.missing);
        // The first step names no colour, as the icon of an ordinary program is not known to the
        // test.
        if (step.badge) {
            EXPECT_GT(iconShare(list, row, step.badge), 0.0);
        }
    }
    shelltest::saveShellShot(&list, QStringLiteral("tools_list_after_edit"));
}

TEST_F(ToolsBoxListTest, ListDestroyedDuringADownloadDropsTheResult)
{
    dvtest::HttpServer server([](const dvtest::HttpRequest &) {
        dvtest::HttpResponse response;
        response.body = "not a picture";
        // The answer is held back for 200 ms, long after the list created below has been destroyed
        // at the end of its block.
        response.delayMs = 200;
        return response;
    });
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    mgr.tabs[0].tools = {tool("一", program("one"))};
    mgr.tabs[0].tools[0].icon = server.url("/slow.png");
    { ToolsBoxList list(nullptr, 1.0); }
    // Longer than the delay, so the answer has had time to arrive with no list left to take it.
    QTest::qWait(500);
    EXPECT_FALSE(QFileInfo::exists(toolIconPath(QString::fromStdString(mgr.tabs[0].tools[0].icon))));
}

} // namespace

namespace {

TEST_F(ToolsBoxListTest, OversizedOrBrokenDownloadsKeepThePlaceholder)
{
    CModuleMgr &mgr = CModuleMgr::Instance();
    mgr.tabs.resize(1);
    mgr.tabs[0].tools = {tool("一", program("one"))};
    // The tool names no icon, so no download of its own can interfere with the results handed in
    // below.
    ToolsBoxList list(nullptr, 1.0);
    const qint64 before = list.gridItemAt(6)->icon.cacheKey();
    const QString cacheFile = toolIconPath(QStringLiteral("https://example.org/big.png"));
    // Only the width is excessive; at 4 pixels high the picture is small in every other respect,
    // so the width alone must get it refused.
    QImage big(1025, 4, QImage::Format_ARGB32);
    big.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    // Results are handed in directly, without a server: a picture that is too wide, bytes that are
    // no picture, and a row that does not exist. The last must be ignored without touching any
    // tile.
    list.iconDownloaded(6, bytes, cacheFile);
    list.iconDownloaded(6, QByteArray("not a picture"), cacheFile);
    list.iconDownloaded(99, bytes, cacheFile);
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    // An unchanged key means that the original placeholder object is still in place.
    EXPECT_EQ(list.gridItemAt(6)->icon.cacheKey(), before);
}

} // namespace

#include <QStyleOptionViewItem>

namespace {

TEST(ToolGridItemTest, ShieldSitsInTheLowerRightCornerOfTheIcon)
{
    QPixmap solid(64, 64);
    // One flat colour, so any difference between the two renderings comes from the shield and not
    // from the picture.
    solid.fill(QColor(10, 200, 10));
    ToolGridItem item;
    item.icon = QIcon(solid);
    item.title = QStringLiteral("工具");
    ASSERT_TRUE(item.relayout(QSize(48, 48), QSize(75, 75), 48, QFont(), false));
    // Centred across the cell and 2 pixels from its top: (75 - 48) / 2 is 13 in whole numbers.
    EXPECT_EQ(item.iconRect, QRect(13, 2, 48, 48));
    // The same arguments again: false reports that nothing had to be laid out anew.
    EXPECT_FALSE(item.relayout(QSize(48, 48), QSize(75, 75), 48, QFont(), false));

    auto render = [&item](bool shield) {
        item.showShield = shield;
        QImage image(75, 100, QImage::Format_ARGB32_Premultiplied);
        // A new image's pixels are uninitialised; without the fill the two renderings could differ
        // at random.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 75, 100);
        item.paint(&painter, option);
        return image;
    };
    const QImage plain = render(false);
    const QImage shielded = render(true);
    const QRect r = item.iconRect;
    // Upper-left quarter untouched, lower-right corner covered.
    EXPECT_EQ(shielded.pixelColor(r.left() + 5, r.top() + 5), plain.pixelColor(r.left() + 5, r.top() + 5));
    int changed = 0;
    // Starts 2 pixels past the middle. With the icon at (13, 2) this covers x from 39 to 60 and y
    // from 28 to 49, 22 x 22 = 484 pixels.
    for (int y = r.top() + r.height() / 2 + 2; y <= r.bottom(); ++y) {
        for (int x = r.left() + r.width() / 2 + 2; x <= r.right(); ++x) {
            changed += shielded.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
        }
    }
    // The shield need not fill the corner; more than 50 of the 484 pixels rules out a few stray
    // differences.
    EXPECT_GT(changed, 50);
}

} // namespace

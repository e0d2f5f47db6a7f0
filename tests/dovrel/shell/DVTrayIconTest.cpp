/*
 * Checks the tray icon through its menu, its click signal and its notices, without needing a real
 * system tray. The tests emit the Qt signals of the icon and menu by hand and watch what comes
 * out: spies on DesktopMenu and DVTrayIcon, plus static hooks that replace the updater, the tray
 * probe and the balloon display. The recording functions write to globals, which the tests then
 * compare. The hooks have to be set before the action they catch and are cleared in TearDown,
 * since they belong to the class and not to one icon.
 */
#include "ShellTestEnv.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/DVTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

namespace {

int g_trayUpdaterLaunches = 0;
// A non-null marker that is compared but not dereferenced. It lets the test tell a launch with a
// null parent from no launch at all.
QWidget *g_trayUpdaterParent = reinterpret_cast<QWidget *>(1);

bool trayRecordUpdaterLaunch(QWidget *parent)
{
    ++g_trayUpdaterLaunches;
    g_trayUpdaterParent = parent;
    // Reports a successful launch to the caller.
    return true;
}

// Flattens the menu into a list, with "|" for a separator, so that order and grouping are checked
// in one comparison.
QStringList trayMenuShape(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return out;
}

QStringList g_trayBalloons;

void trayRecordBalloon(const QString &title, const QString &text)
{
    g_trayBalloons << title + QLatin1Char('|') + text;
}

class DVTrayIconTest : public shelltest::ShellEnvTest {
protected:
    void TearDown() override
    {
        DVTrayIcon::setUpdaterLauncherForTest(nullptr);
        DVTrayIcon::setBalloonObserverForTest(nullptr);
        DVTrayIcon::setTrayProbeForTest(nullptr);
        g_trayBalloons.clear();
        ShellEnvTest::TearDown();
    }
};

} // namespace

TEST_F(DVTrayIconTest, MenuIsRebuiltInOrderEachTimeAndEntriesReachTheirHandlers)
{
    DesktopMenu desktopMenu;
    DVTrayIcon tray;
    attachTrayMenu(tray, &desktopMenu);
    ASSERT_NE(tray.menu, nullptr);
    EXPECT_EQ(tray.trayIcon->contextMenu(), tray.menu);
    const QStringList expected{"整理到盒子", "工具箱", "新建盒子", "天气", "|", "刷新", "|", "设置中心", "检查更新…", "|", "退出"};
    // The second round catches a rebuild that adds to the old entries: the menu would then hold 22
    // items instead of 11.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        emit tray.menu->aboutToShow();
        EXPECT_EQ(trayMenuShape(tray.menu), expected);
    }

    // Must be in place before the entries are triggered, or the update entry would reach the real
    // launcher.
    DVTrayIcon::setUpdaterLauncherForTest(&trayRecordUpdaterLaunch);
    QSignalSpy tidy(&desktopMenu, &DesktopMenu::envTidyIconToBox);
    QSignalSpy toolbox(&desktopMenu, &DesktopMenu::envShowToolbox);
    QSignalSpy weather(&desktopMenu, &DesktopMenu::envShowWeather);
    QSignalSpy refresh(&desktopMenu, &DesktopMenu::envRefreshDesktop);
    QSignalSpy quit(&desktopMenu, &DesktopMenu::envQuitApp);
    QSignalSpy createBox(&tray, &DVTrayIcon::sigCreateBox);
    QSignalSpy settings(&tray, &DVTrayIcon::sigShowSettingCenter);
    for (QAction *action : tray.menu->actions()) {
        if (!action->isSeparator()) {
            action->trigger();
        }
    }
    // Seven of the eight entries end in a signal; the eighth, the update check, is counted by the
    // launcher below. A count of 1 also rules out handlers connected twice by the rebuilds.
    for (QSignalSpy *spy : {&tidy, &toolbox, &weather, &refresh, &quit, &createBox, &settings}) {
        EXPECT_EQ(spy->count(), 1);
    }
    EXPECT_EQ(g_trayUpdaterLaunches, 1);
    EXPECT_EQ(g_trayUpdaterParent, nullptr);
}

TEST_F(DVTrayIconTest, WithoutDesktopMenuFillMenuChangesNothing)
{
    DVTrayIcon tray;
    attachTrayMenu(tray, nullptr);
    EXPECT_EQ(tray.menu, nullptr);
    tray.FillMenu();
    EXPECT_EQ(tray.menu, nullptr);
}

TEST_F(DVTrayIconTest, OnlyADoubleClickIsReported)
{
    DVTrayIcon tray;
    QSignalSpy activated(&tray, &DVTrayIcon::sigActivated);
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        emit tray.trayIcon->activated(reason);
    }
    EXPECT_EQ(activated.count(), 0);
    emit tray.trayIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(activated.count(), 1);
}

bool trayShowsBalloons()
{
    return true;
}

TEST_F(DVTrayIconTest, NotifyShowsABalloonWhileVisibleAndLogsWhenHidden)
{
    env().setVar("DOVREL_DPI_DIAG", "1");
    env().unsetVar("DBUS_SESSION_BUS_ADDRESS"); // and no bus in the private runtime folder
    DVTrayIcon::setTrayProbeForTest(&trayShowsBalloons);
    const QString root = QString::fromStdString(env().dataHome() + "/Dovrel");
    initDiagnostics(root);
    DVTrayIcon::setBalloonObserverForTest(&trayRecordBalloon);
    DVTrayIcon tray;
    EXPECT_TRUE(tray.Notify(QStringLiteral("发现新版本"), QStringLiteral("新版本已可用")));
    EXPECT_EQ(g_trayBalloons, QStringList{QStringLiteral("发现新版本|新版本已可用")});

    tray.trayIcon->hide();
    EXPECT_FALSE(tray.Notify(QStringLiteral("待办清单"), QStringLiteral("有 1 个任务已到期：交房租")));
    EXPECT_EQ(g_trayBalloons.size(), 1);
    // The log is read back from disk, so what is still waiting to be written has to go out first.
    flushDiagLog();
    QFile log(diagDir() + QStringLiteral("/dpi.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // tray=1 is the probe's answer and visible=0 the hidden icon, so the line shows which of the
    // two stopped the balloon.
    EXPECT_TRUE(log.readAll().contains("TRAY notify skipped tray=1 visible=0"));
    // Shown nowhere: the log holds the whole notice, which task is due included.
    QFile appLog(diagDir() + QStringLiteral("/app.log"));
    ASSERT_TRUE(appLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(appLog.readAll())
                    .contains(QStringLiteral("[notice] none title=待办清单 text=有 1 个任务已到期：交房租")));
    shutdownDiagnostics();
}

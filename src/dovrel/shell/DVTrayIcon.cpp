#include "dovrel/shell/DVTrayIcon.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/update/UpdateClient.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

const char *const kAppIcon = ":/dovrel/resource/ico/main.png";
bool (*g_updaterLauncher)(QWidget *) = nullptr;
void (*g_balloonObserver)(const QString &, const QString &) = nullptr;

// The box entries the tray shares with the desktop menu.
void addTrayBoxActions(QMenu *menu, DesktopMenu *desktopMenu, const std::function<void()> &createBox)
{
    desktopMenu->AddBoxActions(menu, createBox);
}

} // namespace

void DVTrayIcon::setBalloonObserverForTest(void (*observer)(const QString &, const QString &))
{
    g_balloonObserver = observer;
}

void DVTrayIcon::setUpdaterLauncherForTest(bool (*launcher)(QWidget *))
{
    g_updaterLauncher = launcher;
}

DVTrayIcon::DVTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(QString::fromLatin1(kAppIcon)));
    trayIcon->setToolTip(QCoreApplication::translate("GlobalStrings", "Dovrel"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            emit sigActivated();
        }
    });
    trayIcon->setVisible(true);
}

DVTrayIcon::~DVTrayIcon()
{
    if (trayIcon) {
        trayIcon->hide();
    }
}

void DVTrayIcon::FillMenu()
{
    if (!menu || !desktopMenu) {
        return;
    }
    DesktopMenu *source = desktopMenu;
    menu->clear();
    addTrayBoxActions(menu, source, [this] { emit sigCreateBox(); });
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/tools/weather.png")), tr("天气"), source,
                    &DesktopMenu::envShowWeather);
    menu->addSeparator();
    menu->addAction(tr("刷新"), source, &DesktopMenu::envRefreshDesktop);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/setting.png")), tr("设置中心"), this,
                    &DVTrayIcon::sigShowSettingCenter);
    menu->addAction(tr("检查更新…"), this, [] { (g_updaterLauncher ? g_updaterLauncher : &launchUpdaterUi)(nullptr); });
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/exit.png")), tr("退出"), source, &DesktopMenu::envQuitApp);
}

bool DVTrayIcon::Notify(const QString &title, const QString &text)
{
    return NotifyWithIcon(title, text, QIcon(QString::fromLatin1(kAppIcon)));
}

bool DVTrayIcon::NotifyWithIcon(const QString &title, const QString &text, const QIcon &icon)
{
    if (trayIcon && trayIcon->isVisible()) {
        trayIcon->showMessage(title, text, icon, 10000);
        if (g_balloonObserver) {
            g_balloonObserver(title, text);
        }
        return true;
    }
    if (qEnvironmentVariableIsSet("DOVREL_DPI_DIAG")) {
        diagLog(DiagCategory::Dpi, QStringLiteral("TRAY notify skipped tray=%1 visible=%2")
                                       .arg(trayIcon ? 1 : 0)
                                       .arg(trayIcon && trayIcon->isVisible() ? 1 : 0));
    }
    return false;
}

void attachTrayMenu(DVTrayIcon &tray, DesktopMenu *desktopMenu)
{
    if (desktopMenu && tray.trayIcon) {
        tray.desktopMenu = desktopMenu;
        if (!tray.menu) {
            tray.menu = new QMenu;
            QObject::connect(tray.menu, &QMenu::aboutToShow, &tray, &DVTrayIcon::FillMenu);
        }
    }
    tray.FillMenu();
    if (tray.menu) {
        tray.trayIcon->setContextMenu(tray.menu);
    }
}

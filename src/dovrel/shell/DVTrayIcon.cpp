/*
 * Puts the program's icon in the notification area and connects it to the rest of the program
 * through signals and a borrowed desktop menu. Construction shows the icon without a menu;
 * attachTrayMenu must run before a context menu exists, and from then on FillMenu refills that one
 * menu object. Menu entries either call the desktop menu directly or emit a signal for the owner
 * to act on. Notices pass from Notify to NotifyWithIcon, which picks one of two routes and logs
 * the outcome. The file-level function pointers are shared by the whole process, and null means
 * the normal behaviour.
 */
#include "dovrel/shell/DVTrayIcon.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "platform/gui/shell/DesktopNotices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

const char *const kAppIcon = ":/dovrel/resource/ico/main.png";
bool (*g_updaterLauncher)(QWidget *) = nullptr;
void (*g_balloonObserver)(const QString &, const QString &) = nullptr;
bool (*g_trayProbe)() = nullptr;

// Whether the notification area shows tray icons and their balloons.
bool trayShowsBalloons()
{
    if (g_trayProbe) {
        return g_trayProbe();
    }
    // Both checks are needed, since a tray can exist without being able to show messages.
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

// The program's icon as a file the notification service can read: the one
// beside the program, when it is there.
QString appIconFile()
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/dovrel.png"));
    // An empty path means there is no such file; a directory of that name does not count either.
    return beside.isFile() ? beside.absoluteFilePath() : QString();
}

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

void DVTrayIcon::setTrayProbeForTest(bool (*probe)())
{
    g_trayProbe = probe;
}

void DVTrayIcon::setUpdaterLauncherForTest(bool (*launcher)(QWidget *))
{
    g_updaterLauncher = launcher;
}

// The program's icon: the one its windows show when the start set it (one
// decoded picture for both), else read here.
static QIcon appIcon()
{
    const QIcon windows = QApplication::windowIcon();
    return windows.isNull() ? QIcon(QString::fromLatin1(kAppIcon)) : windows;
}

DVTrayIcon::DVTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(appIcon());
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
    // The icon is a child of this object, so it is still alive here and is deleted later by the
    // QObject destructor.
    if (trayIcon) {
        trayIcon->hide();
    }
}

void DVTrayIcon::FillMenu()
{
    // desktopMenu turns null by itself when the desktop menu is destroyed; the entries already in
    // the menu then stay as they are.
    if (!menu || !desktopMenu) {
        return;
    }
    DesktopMenu *source = desktopMenu;
    // Without this, every opening would append another full set of entries.
    menu->clear();
    addTrayBoxActions(menu, source, [this] { emit sigCreateBox(); });
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/tools/weather.png")), tr("天气"), source,
                    &DesktopMenu::envShowWeather);
    menu->addSeparator();
    menu->addAction(tr("刷新"), source, &DesktopMenu::envRefreshDesktop);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/setting.png")), tr("设置中心"), this,
                    &DVTrayIcon::sigShowSettingCenter);
    // The launcher is chosen at the click, so one set after the menu was filled still takes
    // effect.
    menu->addAction(tr("检查更新…"), this, [] { (g_updaterLauncher ? g_updaterLauncher : &launchUpdaterUi)(nullptr); });
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/exit.png")), tr("退出"), source, &DesktopMenu::envQuitApp);
}

bool DVTrayIcon::Notify(const QString &title, const QString &text)
{
    return NotifyWithIcon(title, text, appIcon());
}

bool DVTrayIcon::NotifyWithIcon(const QString &title, const QString &text, const QIcon &icon)
{
    if (trayIcon && trayIcon->isVisible() && trayShowsBalloons()) {
        // The balloon asks for 10 seconds (10000 ms). showMessage reports nothing back, so true
        // means handed over, not seen.
        trayIcon->showMessage(title, text, icon, 10000);
        if (g_balloonObserver) {
            g_balloonObserver(title, text);
        }
        diagLog(DiagCategory::App, QStringLiteral("[notice] tray title=%1").arg(title));
        return true;
    }
    // Being set is enough, whatever the value. A visible icon whose tray has no balloons logs
    // tray=1 visible=1.
    if (qEnvironmentVariableIsSet("DOVREL_DPI_DIAG")) {
        diagLog(DiagCategory::Dpi, QStringLiteral("TRAY notify skipped tray=%1 visible=%2")
                                       .arg(trayIcon ? 1 : 0)
                                       .arg(trayIcon && trayIcon->isVisible() ? 1 : 0));
    }
    // No tray, or one without balloons: the desktop's notification service.
    platform::DesktopNotice notice;
    notice.appName = QCoreApplication::translate("GlobalStrings", "Dovrel");
    notice.title = title;
    notice.text = text;
    // The icon argument reaches only the balloon; this route passes the program's own icon file.
    notice.iconPath = appIconFile();
    const bool sent = platform::sendDesktopNotice(notice);
    if (sent) {
        diagLog(DiagCategory::App, QStringLiteral("[notice] desktop title=%1").arg(title));
    } else {
        // Nobody saw it: the log keeps the whole notice (which task is due).
        diagLog(DiagCategory::App, QStringLiteral("[notice] none title=%1 text=%2").arg(title, text));
    }
    return sent;
}

void attachTrayMenu(DVTrayIcon &tray, DesktopMenu *desktopMenu)
{
    if (desktopMenu && tray.trayIcon) {
        tray.desktopMenu = desktopMenu;
        // A second call swaps the desktop menu but keeps the QMenu, so aboutToShow stays connected
        // once.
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

#pragma once
// The program's icon in the notification area: a menu rebuilt each time it
// is about to show (box actions, weather, refresh, settings, update check,
// exit), a double click reported as sigActivated, and the program's notices:
// a balloon of the icon where the notification area shows one, else the
// desktop's notification service. GUI thread only.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class DesktopMenu;
class QMenu;
class QSystemTrayIcon;

class DVTrayIcon : public QObject {
    Q_OBJECT
public:
    DVTrayIcon();
    ~DVTrayIcon() override;

    void FillMenu();
    // Shows a notice (balloon, else notification service); false when
    // neither took it.
    bool Notify(const QString &title, const QString &text);
    bool NotifyWithIcon(const QString &title, const QString &text, const QIcon &icon);

    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *menu = nullptr;
    QPointer<DesktopMenu> desktopMenu;

    // What "检查更新…" calls (default: the interactive updater).
    static void setUpdaterLauncherForTest(bool (*launcher)(QWidget *));
    // Decides in tests whether the notification area shows balloons.
    static void setTrayProbeForTest(bool (*probe)());
    // Sees every balloon handed to the notification area (title, text).
    static void setBalloonObserverForTest(void (*observer)(const QString &, const QString &));

signals:
    void sigActivated();
    void sigCreateBox();
    void sigShowSettingCenter();
};

// The owner's set-up right after construction: hands over the desktop menu,
// creates the menu (rebuilt on every aboutToShow), fills it once and makes it
// the icon's context menu.
void attachTrayMenu(DVTrayIcon &tray, DesktopMenu *desktopMenu);

#pragma once
// Notices through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), for desktops whose
// notification area shows no tray icon or no balloon. GUI thread.
#include <QDBusConnection>
#include <QString>

namespace platform {

// The user's session bus as the environment names it now
// (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), on a connection of
// our own that is made again when the address changed or it broke. Never
// starts a bus; not connected when there is none.
QDBusConnection userSessionBus();

struct DesktopNotice {
    QString appName;
    QString title;
    QString text;
    // A local picture file shown with the notice; empty for none.
    QString iconPath;
    int timeoutMs = 10000;
};

// Hands the notice to the notification service of userSessionBus() without
// waiting for its answer. False when there is no session bus or no
// notification service runs or can be started on it.
bool sendDesktopNotice(const DesktopNotice &notice);
// The same on a given bus connection.
bool sendDesktopNotice(const DesktopNotice &notice, QDBusConnection &bus);

} // namespace platform

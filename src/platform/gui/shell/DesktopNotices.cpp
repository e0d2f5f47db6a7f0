/*
 * Sends a notification over D-Bus without waiting for the notification service to answer. The
 * short form of sendDesktopNotice fetches the session connection and passes it to the long form,
 * which checks that the service can be reached, queues the call and leaves a watcher to log a late
 * error. The connection is kept under a fixed name between calls, together with the address it was
 * made for.
 */
#include "platform/gui/shell/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtDebug>

namespace platform {

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";

bool serviceReachable(QDBusConnection &bus)
{
    // Null when the bus is not connected. The queries below wait for the bus daemon's reply.
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon) {
        return false;
    }
    const QString service = QString::fromLatin1(kService);
    if (daemon->isServiceRegistered(service).value()) {
        return true;
    }
    // A service the bus starts on demand counts too.
    return daemon->activatableServiceNames().value().contains(service);
}

} // namespace

QDBusConnection userSessionBus()
{
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        // Without the variable the path would be just "/bus", so it is checked along with the
        // socket.
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo::exists(socket)) {
            address = QStringLiteral("unix:path=") + socket;
        }
    }
    static const QString kName = QStringLiteral("dovrel-user-session");
    static QString connectedTo;
    QDBusConnection existing(kName);
    if (existing.isConnected() && connectedTo == address) {
        return existing;
    }
    // The old connection must go first: connectToBus hands back an existing connection of the same
    // name and ignores the new address.
    QDBusConnection::disconnectFromBus(kName);
    connectedTo = address;
    if (address.isEmpty()) {
        return QDBusConnection(kName);
    }
    return QDBusConnection::connectToBus(address, kName);
}

bool sendDesktopNotice(const DesktopNotice &notice)
{
    QDBusConnection bus = userSessionBus();
    return sendDesktopNotice(notice, bus);
}

bool sendDesktopNotice(const DesktopNotice &notice, QDBusConnection &bus)
{
    if (!bus.isConnected() || !serviceReachable(bus)) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    const QString icon = notice.iconPath.isEmpty() ? QString() : QUrl::fromLocalFile(notice.iconPath).toString();
    // The argument types form the call's D-Bus signature, so the 0 must be unsigned; it means that
    // no earlier notice is replaced.
    call << notice.appName << 0u << icon << notice.title << notice.text << QStringList() << QVariantMap()
         << notice.timeoutMs;
    // The watcher has no parent and deletes itself once the reply or error is in.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            qWarning() << "desktop notice not shown:" << reply.error().message();
        }
        done->deleteLater();
    });
    // True means the call was handed over; a later refusal shows up in the log alone.
    return true;
}

} // namespace platform

// The screen-lock answer of platform::SessionState, read from logind.
#include "platform/gui/desktop/SessionState.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace platform {

namespace {

int g_lockedForTest = -1;

// Asks logind for the LockedHint of the caller's session ("auto": the
// session of this process, else the user's graphical one) without waiting:
// the reply lands on the GUI thread's event loop and updates the answer.
class LogindLockReader : public QObject {
public:
    bool locked() const { return locked_; }

    void refresh()
    {
        if (pending_) {
            return;
        }
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            return; // no system bus: the answer stays "not locked"
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
        pending_ = true;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            pending_ = false;
            const QDBusPendingReply<QDBusVariant> reply = *w;
            // An error (no logind, no session) counts as not locked.
            locked_ = !reply.isError() && reply.value().variant().toBool();
            w->deleteLater();
        });
    }

private:
    bool locked_ = false;
    bool pending_ = false;
};

LogindLockReader *lockReader()
{
    static QPointer<LogindLockReader> reader;
    if (!reader && QCoreApplication::instance()) {
        reader = new LogindLockReader;
        reader->setParent(QCoreApplication::instance());
    }
    return reader.data();
}

} // namespace

bool SessionState::locked()
{
    if (g_lockedForTest >= 0) {
        return g_lockedForTest != 0;
    }
    LogindLockReader *reader = lockReader();
    if (!reader) {
        return false;
    }
    reader->refresh();
    return reader->locked();
}

void SessionState::setLockedForTest(int answer)
{
    g_lockedForTest = answer < 0 ? -1 : (answer != 0 ? 1 : 0);
}

} // namespace platform

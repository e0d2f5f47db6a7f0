/*
 * Keeps a copy of the toolkit's screen list and refreshes it whenever a screen signal arrives. The
 * constructor connects the signals and takes the first snapshot; after that rebuild() alone
 * replaces the list. Readers on other threads get the copy under the mutex and never touch a
 * QScreen.
 */
#include "platform/gui/monitors/QtMonitorSource.h"

#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>

namespace platform {

QtMonitorSource::QtMonitorSource(QObject *parent)
    : MonitorSource(parent)
{
    // The cast is null without a GUI application, and then no signal is connected.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            // A screen added later needs its own connections, or changes to its geometry, work
            // area or DPI would go unnoticed.
            watch(screen);
            rebuild();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &QtMonitorSource::rebuild);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &QtMonitorSource::rebuild);
        for (QScreen *screen : QGuiApplication::screens()) {
            watch(screen);
        }
    }
    const QVector<MonitorInfo> now = snapshot();
    QMutexLocker lock(&mutex_);
    monitors_ = now;
}

QVector<MonitorInfo> QtMonitorSource::monitors() const
{
    QMutexLocker lock(&mutex_);
    return monitors_;
}

MonitorInfo QtMonitorSource::describe(const QScreen *screen, int index)
{
    MonitorInfo m;
    // The index counts from 0, so a nameless first screen becomes "DISPLAY1".
    m.deviceName = screen->name().isEmpty() ? QStringLiteral("DISPLAY%1").arg(index + 1) : screen->name();
    m.manufacturer = screen->manufacturer().trimmed();
    m.model = screen->model().trimmed();
    m.serialNumber = screen->serialNumber().trimmed();
    m.deviceId = monitorDeviceId(m.deviceName, m.manufacturer, m.model, m.serialNumber);
    m.friendlyName = monitorFriendlyName(m.manufacturer, m.model);
    m.geometry = screen->geometry();
    m.workArea = screen->availableGeometry();
    m.dpiX = screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
    m.dpiY = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    m.primary = screen == QGuiApplication::primaryScreen();
    return m;
}

void QtMonitorSource::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtMonitorSource::rebuild);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtMonitorSource::rebuild);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QtMonitorSource::rebuild);
}

QVector<MonitorInfo> QtMonitorSource::snapshot()
{
    QVector<MonitorInfo> list;
    for (const QScreen *screen : QGuiApplication::screens()) {
        // The size before appending is the index of this screen.
        list.append(describe(screen, list.size()));
    }
    return list;
}

void QtMonitorSource::rebuild()
{
    const QVector<MonitorInfo> fresh = snapshot();
    {
        QMutexLocker lock(&mutex_);
        // One change can raise several signals; those that leave the list equal stop here. Order
        // counts in the comparison.
        if (fresh == monitors_) {
            return;
        }
        // Stored before the signal, and unlocked by then, so slots can call monitors() and see the
        // new list.
        monitors_ = fresh;
    }
    emit monitorsChanged();
}

} // namespace platform

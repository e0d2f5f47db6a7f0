/*
 * Serves a monitor list held in memory, starting with one standard monitor, and announces changes
 * on request instead of watching real screens.
 */
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QMutexLocker>

namespace platform {

FakeMonitorSource::FakeMonitorSource(QObject *parent)
    : MonitorSource(parent)
{
    monitors_.append(standardMonitor());
}

MonitorInfo FakeMonitorSource::standardMonitor()
{
    MonitorInfo m;
    m.deviceName = QStringLiteral("DISPLAY1");
    m.manufacturer = QStringLiteral("Test");
    m.model = QStringLiteral("Panel");
    m.serialNumber = QStringLiteral("0001");
    m.deviceId = monitorDeviceId(m.deviceName, m.manufacturer, m.model, m.serialNumber);
    m.friendlyName = monitorFriendlyName(m.manufacturer, m.model);
    m.geometry = QRect(0, 0, 1920, 1080);
    m.workArea = QRect(0, 0, 1920, 1040);
    m.primary = true;
    return m;
}

QVector<MonitorInfo> FakeMonitorSource::monitors() const
{
    QMutexLocker lock(&mutex_);
    return monitors_;
}

void FakeMonitorSource::setMonitors(const QVector<MonitorInfo> &monitors, bool notify)
{
    {
        // The lock ends with this block, before the signal goes out: a directly connected slot
        // that calls monitors() would otherwise wait for the mutex its own thread holds.
        QMutexLocker lock(&mutex_);
        monitors_ = monitors;
    }
    if (notify) {
        emit monitorsChanged();
    }
}

} // namespace platform

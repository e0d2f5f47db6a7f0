#pragma once
// A MonitorSource whose monitors a test sets.
#include "platform/gui/monitors/MonitorSource.h"

#include <QMutex>

namespace platform {

class FakeMonitorSource : public MonitorSource {
    Q_OBJECT
public:
    explicit FakeMonitorSource(QObject *parent = nullptr);
    // One 1920 x 1080 primary monitor at 96 DPI with a 40 px task bar at the bottom.
    static MonitorInfo standardMonitor();

    QVector<MonitorInfo> monitors() const override;
    // Sets the list; `notify` emits monitorsChanged as the system would.
    void setMonitors(const QVector<MonitorInfo> &monitors, bool notify = true);
    void fireChanged() { emit monitorsChanged(); }

private:
    mutable QMutex mutex_;
    QVector<MonitorInfo> monitors_;
};

} // namespace platform

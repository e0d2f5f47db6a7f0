#pragma once
// MonitorSource over the toolkit's screens.
#include "platform/gui/monitors/MonitorSource.h"

#include <QMutex>

class QScreen;

namespace platform {

class QtMonitorSource : public MonitorSource {
    Q_OBJECT
public:
    // Lives on the GUI thread, after the QGuiApplication is made.
    explicit QtMonitorSource(QObject *parent = nullptr);

    QVector<MonitorInfo> monitors() const override;

    // One screen as a monitor record; `index` is its place in the screen list.
    static MonitorInfo describe(const QScreen *screen, int index);

private:
    static QVector<MonitorInfo> snapshot();
    void watch(QScreen *screen);
    void rebuild();

    mutable QMutex mutex_;
    QVector<MonitorInfo> monitors_;
};

} // namespace platform

#pragma once
// The monitors of the desktop: where they are, their work areas, DPI and names.
// The program's own screen list is built from one MonitorSource; tests swap in
// a FakeMonitorSource.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

namespace platform {

struct MonitorInfo {
    QString deviceName;   // the system's name of the output ("HDMI-1"); "DISPLAY<n>" when it has none
    QString deviceId;     // stable across starts: built from manufacturer, model and serial number
    QString friendlyName; // "Manufacturer Model" for people; empty when neither is known
    QString manufacturer;
    QString model;
    QString serialNumber;
    QRect geometry;  // global coordinates, device pixels
    QRect workArea;  // geometry minus panels and task bars
    double dpiX = 96.0; // logical (effective) DPI
    double dpiY = 96.0;
    bool primary = false;

    bool operator==(const MonitorInfo &o) const;
    bool operator!=(const MonitorInfo &o) const { return !(*this == o); }
};

// The index of the monitor that contains `point`, else of the one nearest to
// it (by distance to its rectangle); -1 for an empty list.
int nearestMonitorIndex(const QVector<MonitorInfo> &monitors, const QPoint &point);

// "DISPLAY#<manufacturer>#<model>#<serial or device name>" from the parts a monitor reports.
QString monitorDeviceId(const QString &deviceName, const QString &manufacturer, const QString &model,
                        const QString &serialNumber);
// "Manufacturer Model" (the model alone when it names the manufacturer already).
QString monitorFriendlyName(const QString &manufacturer, const QString &model);

class MonitorSource : public QObject {
    Q_OBJECT
public:
    explicit MonitorSource(QObject *parent = nullptr);
    ~MonitorSource() override;

    // The monitors now, primary or not in the system's order. Callable from any thread.
    virtual QVector<MonitorInfo> monitors() const = 0;

    // The process's source: the one set by setInstance, else a QtMonitorSource
    // made on first use (the first call must come from the GUI thread).
    static MonitorSource *instance();
    // Replaces the process's source (not owned); nullptr goes back to the real one.
    static void setInstance(MonitorSource *source);

signals:
    // A monitor came or went, or one changed its geometry, work area or DPI.
    void monitorsChanged();
};

} // namespace platform

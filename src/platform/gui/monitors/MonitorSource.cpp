/*
 * Picks the monitor source the process uses and holds the helpers that name, compare and locate
 * monitors. instance() prefers an injected source and otherwise builds the real one on first need;
 * both paths, setInstance() and the destructor share one mutex around the injected pointer. The
 * naming helpers are pure functions.
 */
#include "platform/gui/monitors/MonitorSource.h"

#include "platform/gui/monitors/QtMonitorSource.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <limits>

namespace platform {

namespace {

QMutex &instanceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Returns a reference to the pointer itself, so callers can assign through it; they must hold
// instanceMutex().
MonitorSource *&injectedSource()
{
    static MonitorSource *source = nullptr;
    return source;
}

// Squared distance from a point to the nearest pixel of a rectangle (0 inside).
qint64 distanceSquared(const QRect &r, const QPoint &p)
{
    // QRect::right() is the last pixel inside, so x = 1920 beside a screen covering 0 to 1919
    // gives dx = 1. The 64-bit type keeps the squares from overflowing.
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

bool MonitorInfo::operator==(const MonitorInfo &o) const
{
    // QtMonitorSource::rebuild relies on this to notice changes: a field left out here would
    // change without a signal.
    return deviceName == o.deviceName && deviceId == o.deviceId && friendlyName == o.friendlyName
           && manufacturer == o.manufacturer && model == o.model && serialNumber == o.serialNumber
           && geometry == o.geometry && workArea == o.workArea && dpiX == o.dpiX && dpiY == o.dpiY
           && primary == o.primary;
}

int nearestMonitorIndex(const QVector<MonitorInfo> &monitors, const QPoint &point)
{
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        const qint64 d = distanceSquared(monitors[i].geometry, point);
        // Strictly less, so on a tie, as with mirrored screens, the earlier monitor wins.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QString monitorDeviceId(const QString &deviceName, const QString &manufacturer, const QString &model,
                        const QString &serialNumber)
{
    // '#' separates the parts of an id, so one inside a part becomes '_'.
    const auto part = [](QString s) { return s.trimmed().replace(QLatin1Char('#'), QLatin1Char('_')); };
    if (manufacturer.trimmed().isEmpty() && model.trimmed().isEmpty() && serialNumber.trimmed().isEmpty()) {
        return QStringLiteral("DISPLAY#") + part(deviceName);
    }
    // Two monitors of one model without serial numbers are told apart by their outputs.
    const QString unique = serialNumber.trimmed().isEmpty() ? deviceName : serialNumber;
    // With "Test", "Panel", no serial number and output HDMI-1 this gives
    // "DISPLAY#Test#Panel#HDMI-1".
    return QStringLiteral("DISPLAY#%1#%2#%3").arg(part(manufacturer), part(model), part(unique));
}

QString monitorFriendlyName(const QString &manufacturer, const QString &model)
{
    const QString maker = manufacturer.trimmed();
    const QString name = model.trimmed();
    if (maker.isEmpty() || name.startsWith(maker, Qt::CaseInsensitive)) {
        return name;
    }
    return name.isEmpty() ? maker : maker + QLatin1Char(' ') + name;
}

MonitorSource::MonitorSource(QObject *parent)
    : QObject(parent)
{
}

MonitorSource::~MonitorSource()
{
    QMutexLocker lock(&instanceMutex());
    // A source that is destroyed while injected withdraws itself, so instance() never hands out a
    // dangling pointer to it; another injected source stays.
    if (injectedSource() == this) {
        injectedSource() = nullptr;
    }
}

MonitorSource *MonitorSource::instance()
{
    QMutexLocker lock(&instanceMutex());
    if (injectedSource()) {
        return injectedSource();
    }
    // Made once and kept to the end of the process, like the screens it watches.
    static QtMonitorSource *real = [] {
        // Runs with instanceMutex() held, so the constructor must not call instance() or
        // setInstance().
        auto *source = new QtMonitorSource();
        if (QCoreApplication::instance() && source->thread() != QCoreApplication::instance()->thread()) {
            source->moveToThread(QCoreApplication::instance()->thread());
        }
        return source;
    }();
    return real;
}

void MonitorSource::setInstance(MonitorSource *source)
{
    QMutexLocker lock(&instanceMutex());
    injectedSource() = source;
}

} // namespace platform

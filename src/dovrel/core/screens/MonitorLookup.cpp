/*
 * Answers questions about monitors in global coordinates from a list fetched anew by each function
 * that isn't handed one, so nothing is cached here. Failure travels as a value: index -1, a null
 * rectangle or a DPI of 0.0, which callers must test before using the result.
 */
#include "dovrel/core/screens/MonitorLookup.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

QVector<platform::MonitorInfo> currentMonitors()
{
    return platform::MonitorSource::instance()->monitors();
}

int monitorIndexAt(const QVector<platform::MonitorInfo> &monitors, const QPoint &point)
{
    for (int i = 0; i < monitors.size(); ++i) {
        if (monitors[i].geometry.contains(point)) {
            return i;
        }
    }
    return -1;
}

int primaryMonitorIndex(const QVector<platform::MonitorInfo> &monitors)
{
    for (int i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) {
            return i;
        }
    }
    return -1;
}

QRect workAreaAtOrPrimary(const QPoint &point)
{
    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    int index = monitorIndexAt(monitors, point);
    if (index < 0) {
        index = primaryMonitorIndex(monitors);
    }
    return index < 0 ? QRect() : monitors[index].workArea;
}

double monitorDpiForRect(const QRect &rect)
{
    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect common = monitors[i].geometry & rect;
        const qint64 area = qint64(common.width()) * common.height();
        // The strict comparison keeps the earlier monitor when two show equally large parts.
        if (!common.isEmpty() && area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best < 0) {
        best = platform::nearestMonitorIndex(monitors, rect.center());
    }
    return best < 0 ? 0.0 : monitors[best].dpiX;
}

double windowMonitorDpi(QWidget *widget, bool create)
{
    if (!widget || !widget->isWindow()) {
        return 0.0;
    }
    if (!widget->windowHandle()) {
        if (!create) {
            return 0.0;
        }
        // Asking for the id makes Qt create the native window, without which there is no window
        // handle.
        widget->winId();
        if (!widget->windowHandle()) {
            return 0.0;
        }
    }
    return monitorDpiForRect(widget->geometry());
}

int cascadeStart(int areaStart, int areaSize, int size, int index, int inset)
{
    // The offset starts over after eight windows. With start 0, size 1000, a 900 pixel window,
    // index 3 and inset 60, 60 + 84 = 144 is pulled back to 100.
    const int step = static_cast<int>(std::llabs(static_cast<long long>(index)) % 8);
    const int start = std::min(areaStart + inset + 28 * step, areaStart + areaSize - size);
    return std::max(start, areaStart);
}

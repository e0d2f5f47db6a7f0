#pragma once
// Small look-ups over the monitors of the process's MonitorSource, shared by
// the screen list, the DPI window manager, snapping and dialog placement.
// All points and rectangles are global coordinates.
#include "platform/gui/monitors/MonitorSource.h"

#include <QRect>
#include <QVector>

class QWidget;

// The monitors now, in the system's order.
QVector<platform::MonitorInfo> currentMonitors();

// The index of the first monitor whose rectangle contains `point`; -1 when none does.
int monitorIndexAt(const QVector<platform::MonitorInfo> &monitors, const QPoint &point);

// The index of the first primary monitor; -1 when none is.
int primaryMonitorIndex(const QVector<platform::MonitorInfo> &monitors);

// The work area of the monitor at `point`, else of the primary monitor; a
// null rectangle when there is neither.
QRect workAreaAtOrPrimary(const QPoint &point);

// The effective horizontal DPI of the monitor that shows the largest part of
// `rect`, else of the monitor nearest its centre; 0 when there is no monitor.
double monitorDpiForRect(const QRect &rect);

// The DPI of the monitor a top-level window is on; 0 when the widget is not a
// window or has no native window. With `create`, a missing native window is
// made first.
double windowMonitorDpi(QWidget *widget, bool create);

// Start of a cascaded window along one axis of an area: `inset` + 28 px x
// (|index| mod 8) in from the area's start, moved back so that `size` pixels
// fit before the area's end, but never before its start.
int cascadeStart(int areaStart, int areaSize, int size, int index, int inset);

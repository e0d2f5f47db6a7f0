#pragma once
// What the probe run modes ask of the window system: the monitors, the
// desktop window to attach under, and reparenting a window beneath it.
// GUI thread only.
#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>

class QWidget;

struct ProbeMonitor {
    QRect rect; // virtual-screen (global) coordinates
    QString deviceName;
};

// The monitors in the window system's order.
QVector<ProbeMonitor> enumProbeMonitors();

// The top-level X11 window typed _NET_WM_WINDOW_TYPE_DESKTOP (other than our
// own windows); 0 when there is none or no X display.
std::uint64_t findProbeDesktopView();

// Puts `widget`'s native window under `parent` (0: the root); the error of
// the request, 0 on success.
int setProbeParent(QWidget *widget, std::uint64_t parent);
// The window's parent as the X server sees it (0 when unknown).
std::uint64_t probeWindowParent(std::uint64_t window);

#pragma once
// The program's own list of the monitors and the scale of each one.
//
// Scales are snapped to 1.0, 1.25, 1.5, 1.75 and 2.0 (dpiToScale). Rectangles
// named rel* and the points and rectangles marked "virtual" are in
// virtual-desktop coordinates: global coordinates shifted so that the
// top-left corner of the union of all monitors is (0, 0); adding
// virtualOrigin() to such a point gives the global point.
#include "dovrel/core/screens/ScreenInfo.h"

#include <QPoint>
#include <QReadWriteLock>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QWidget;

class ScreenList {
public:
    // The process-wide list, filled by one refresh on first use. The first
    // call must come from the GUI thread; afterwards any thread may use it.
    static ScreenList &instance();

    // Rebuilds the list from the monitors now. True when a primary monitor
    // was found; then the records are sorted by deviceId and copied into
    // `copyOut` when given (it is emptied in every case).
    bool refresh(std::vector<ScreenInfo> *copyOut = nullptr);

    // A copy of the records.
    std::vector<ScreenInfo> screens() const;

    // The scale of the first primary record; 1.0 when none is primary.
    double primaryScale() const;
    // Top-left of the virtual desktop in global coordinates; (0, 0) for an empty list.
    QPoint virtualOrigin() const;

    // The scale at a virtual point; refreshes once when the point is on no
    // known monitor, then falls back to the nearest monitor, then to 1.0.
    double scaleAt(const QPoint &virtualPoint);
    // The scale for a virtual rectangle: at its centre, else of the first work
    // area it overlaps, else as scaleAt.
    double scaleForRect(const QRect &virtualRect);

    // Returns the virtual rectangle unchanged when at least min(width, 48) x
    // min(height, 24) pixels of it lie on one work area; otherwise moves it
    // into the primary work area, cascaded by `cascadeIndex` (60 px in, then
    // 28 px steps, in groups of eight).
    QRect ensureRectVisible(const QRect &virtualRect, int cascadeIndex) const;

private:
    ScreenList();
    double scaleAtLocked(const QPoint &virtualPoint) const;
    double scaleOfOverlappedWorkLocked(const QRect &virtualRect) const;
    QPoint virtualOriginLocked() const;

    mutable QReadWriteLock lock_;
    std::vector<ScreenInfo> screens_;
};

// The snapped scale of a DPI value: 1.0 below 105.6 DPI (ratio 1.1), 1.25
// below 1.4, 1.5 below 1.6, 1.75 below 1.8, else 2.0.
double dpiToScale(double dpi);

// The scale of the monitor nearest a global point (not from the list); 1.0
// when there is no monitor.
double scaleAtGlobalPoint(const QPoint &globalPoint);

// The scale at the cursor, or at the global point "x,y" that the environment
// variable DOVREL_DIAG_POINT holds (read on every call).
double diagPointScale();

// Gives a widget a rectangle in global coordinates: a top-level window takes
// it unchanged, a child widget (inside the desktop layer) in virtual-desktop
// coordinates. Nothing for a null widget or an empty rectangle.
void setWidgetGlobalGeometry(QWidget *widget, const QRect &globalRect);

// Moves a global rectangle, size kept, into the work area of the monitor at
// its centre (else the primary one); a rectangle larger than the area is
// aligned to the area's left or top edge.
QRect clampRectToScreen(const QRect &globalRect);

// `size` held to the work area of the monitor at a global point (else the
// primary one's): a window whose size grows with its scale never outgrows
// the screen it opens on (200 % on a 1920 x 1080 screen). Unchanged without
// monitors.
QSize sizeWithinWorkArea(const QSize &size, const QPoint &globalPoint);

// The name for people of the monitor shown on the output `deviceName`;
// empty when unknown.
QString monitorFriendlyName(const QString &deviceName);

// True for names that tell people nothing: empty, "monitor", or containing
// "generic" or "通用" (trimmed, any case).
bool isGenericMonitorName(const QString &name);

#pragma once
// Edge snapping of the floating windows inside the desktop layer (boxes, the
// toolbox, the to-do, weather and news windows) to each other, to the work
// area of every screen and to their parent's edges, within 15 pixels.
//
// Rectangles are in the parent's coordinates (virtual-desktop coordinates);
// an edge line of a rectangle is left, left + width, top or top + height.
// GUI thread only.
#include <QPointer>
#include <QRect>
#include <QVector>

class QWidget;

// The edges of a resize: a corner sets two bits.
enum SnapEdge : int {
    SnapLeft = 1,
    SnapRight = 2,
    SnapTop = 4,
    SnapBottom = 8,
};

constexpr int kSnapDistance = 15;

// The registered windows in order of registration (entries of destroyed
// windows read as null until the next unregistration removes them).
QVector<QPointer<QWidget>> &snapWindows();
// The work areas of the screens (ScreenInfo::relWorkRect, in the screen
// list's order); the desktop layer window replaces it after screen changes.
QVector<QRect> &snapScreenAreas();

void registerSnapWindow(QWidget *widget);
// Removes the widget's entries and those of destroyed windows.
void unregisterSnapWindow(QWidget *widget);

// The rectangle a drag would give, shifted so that its nearest edge on each
// axis lies on a candidate line within 15 px; the size is kept.
QRect snapMovedRect(QWidget *widget, const QRect &rect);
// The rectangle of a resize drag with the edges of `edges` (SnapEdge bits)
// moved onto candidate lines within 15 px, never to a width or height of
// 1 px or less.
QRect snapResizedRect(QWidget *widget, const QRect &rect, int edges);

// Centres a dialog on the work area of the screen under the cursor (else the
// primary one), raises and activates it; does not show it. A dialog not shown
// yet is centred again by the size it shows with (a message box lays itself
// out only then), before its window appears.
void centerDialogOnCursorScreen(QWidget *dialog);

// Centres a dialog on `area` (global coordinates), by the size it shows with
// as above; nothing for a null dialog or area.
void centerDialogOnArea(QWidget *dialog, const QRect &area);

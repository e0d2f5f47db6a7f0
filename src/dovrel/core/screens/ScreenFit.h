#pragma once
// Where a window opening on the desktop window may stand: the work area a
// rectangle belongs to and a rectangle brought inside it, in the desktop
// window's coordinates (the top-left corner of the virtual desktop at 0,0).
// What the windows show after that is the one fitting's
// (platform/gui/fit/WindowPlaces.h). GUI thread.
#include <QRect>

class QWidget;

// The work area of the screen `rect` covers most of; for a rectangle on no
// screen the one nearest to its centre; the primary screen's on a tie of
// nothing at all. Null without screens.
QRect workAreaFor(const QRect &rect);

// `rect` made no larger than `area` (each side at most the area's), then
// moved by the smallest offset that brings it wholly inside. `rect` for an
// empty area.
QRect fitRectInArea(const QRect &rect, const QRect &area);

// fitRectInArea in workAreaFor(rect): a new window (a box opened at a point)
// lies wholly on the screen it was asked for on.
QRect fitRectOnScreen(const QRect &rect);

// What a window on the desktop window (or one of its own) wants, in its
// parent's coordinates: its place and unfolded size.
QRect wantedRect(const QWidget *window);
// `window` (on the desktop window) wants `rect` (its parent's coordinates,
// its unfolded size) at the scale `scale` (0: its sizes do not scale):
// its opening place, or a place its store gave back (`byUser` as stored).
void wantRect(QWidget *window, const QRect &rect, double scale, bool byUser);
// `window` keeps its place and the user's mark but now wants `size`, by a
// rule of its own (rows that came in, a longer name to show).
void wantSize(QWidget *window, const QSize &size);

#pragma once
// Keeping the windows on the desktop window wholly on a screen: the work area
// a rectangle belongs to, a rectangle brought inside it, and the pass that
// places the boxes and floating windows again after the screens changed.
// All rectangles are in the desktop window's coordinates (the top-left
// corner of the virtual desktop at 0,0). GUI thread.
#include <QList>
#include <QRect>

class IDesktopWindow;
class IDesktopWindow;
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

// `window` now stands at the place stored for the screen layout now
// attached (it came back with the layout): the next fitWindowsOnScreens
// keeps it there while it lies wholly on a screen, whatever it covers, as the
// user left it with these screens.
void markLayoutPlace(QWidget *window);

// The screens begin to change: each of `windows` remembers the place and
// size the user gave it (where a pass moved it, the one it had before), for
// the fitWindowsOnScreens that follows, whatever moves it on the way. A
// window that already holds one keeps it (a burst of changes).
void holdPlacesForScreenChange(const QList<QWidget *> &windows);
// `window` is moved by `by` with the desktop's origin: what the fitting
// remembers of its places moves with it.
void shiftFitPlaces(QWidget *window, const QPoint &by);

// After the screens changed (a resolution, a monitor added or removed, a
// scale): every window of `windows` (children of the desktop window, from
// the bottom of the stack to its top) lies wholly inside one work area.
// A window that already does keeps its place when it stands where
// markLayoutPlace saw it, or when it covers no desktop item and no title
// strip or tile of a window below it that stays. Every other one is made no
// larger than the work area it lies in most (else the nearest) and goes, in
// turn, where leastHidingPlacement puts it against the items and the windows
// that stay or went before it: clear of everything where there is room, else
// never over an item, a title or a tile while another place exists; where
// every place at its size hides one of them, it is made smaller, in steps of
// a tenth down to its least size, as far as a place that hides none of them
// needs, and keeps its size where no smaller one finds such a place (one
// larger than the work area both ways is made as large as it, no smaller). A
// window of its own (kept on top, in global coordinates) is only brought
// wholly onto the screen it lies on most; hidden ones are left alone. Nothing without `hub` (the
// desktop window they stand on) or without screens. The marks of
// markLayoutPlace are used up.
//
// A window that moved and comes to rest partly under one above it that
// would hide its title or the buttons in it is brought in front of it. A
// window made smaller by a pass (and not resized since) starts from the size
// the user gave it the next time it moves, and one that stays grows back
// toward that size as far as a place that hides nothing of the above allows.
void fitWindowsOnScreens(IDesktopWindow *hub, const QList<QWidget *> &windows);

#pragma once
// Keeping the windows on the desktop window wholly on a screen: the work area
// a rectangle belongs to, a rectangle brought inside it, and the pass that
// places the boxes and floating windows again after the screens changed.
// All rectangles are in the desktop window's coordinates (the top-left
// corner of the virtual desktop at 0,0). GUI thread.
#include <QList>
#include <QRect>
#include <QSize>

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

// A gesture of the user takes hold of `window` (a window on the desktop
// window, or one of its own): every fitting leaves it where the gesture has
// it until the gesture ends, and what the fitting remembers of the size the
// user gave it is kept for it.
void beginPlaceGesture(QWidget *window);
// The gesture lets `window` go. Where it moved the window or changed its size,
// that place is the user's: the window lies wholly on the screen it covers
// most (moved by the least offset, no larger than the screen), and that place
// stands through the changes of the screens that follow wherever it lies
// wholly on one (its size the one it has now when `resized`, else the size
// the user gave it before a screen made it smaller, given back where the
// screen has room). A stored place of a screen layout no longer moves it.
void endPlaceGesture(QWidget *window, bool moved, bool resized);

// The size the user gave `window` before a screen made it smaller (the
// height it unfolds to while it is folded); its size now where nothing did.
QSize sizeGivenByUser(const QWidget *window);
// `window` has folded to its title strip (or unfolded): `before` is its
// geometry before the fold. While folded, the fittings keep its height and
// remember the size the user gave it.
void noteFolded(QWidget *window, bool folded, const QRect &before);
// `window` has unfolded to the height the user gave it: where that runs off
// its screen, it is brought onto it (no larger than it), and the place and
// size it unfolded to come back where the screen has room.
void fitUnfoldedWindow(QWidget *window);

// After the screens changed (a resolution, a monitor added or removed, a
// scale): every window of `windows` (children of the desktop window, from
// the bottom of the stack to its top) lies wholly inside one work area, and
// they are placed in that order, each as the user had it (the place and size
// it had before the passes moved it or made it smaller, see
// holdPlacesForScreenChange) as far as the screen has room. A window stays
// where the user had it (or where markLayoutPlace saw it come back with the
// layout of these screens) unless it would hide an item or the title strip of
// a window under it that a pass moved there. Every other one goes where
// leastHidingPlacement puts it against the items and the windows under it:
// clear of their whole title strips where there is room, at its size or a
// tenth at a time smaller down to its least size; where there is none, clear
// of their buttons and the places to drag them by, again as large as can be.
// One larger than the work area both ways is made as large as it. A window
// the user placed by hand (endPlaceGesture) stays at that place wherever it
// lies wholly on a screen, whatever it covers (as large as the screen lets it
// be, the size the user gave it where there is room); a window under it that
// one placed later covers the title strip of moves clear of it where there is
// room. A folded window keeps its height; one held by a gesture is left where
// the gesture has it. The windows
// keep the order they stood in: only where a window's buttons would still lie
// under one above it (no room for both) is it brought in front, and the next
// pass puts them back in the user's order first. A window of its own (kept on
// top, in global coordinates) is only brought wholly onto the screen it lies
// on most; hidden ones are left alone. Nothing without `hub` (the desktop
// window they stand on) or without screens. The marks of markLayoutPlace are
// used up.
void fitWindowsOnScreens(IDesktopWindow *hub, const QList<QWidget *> &windows);

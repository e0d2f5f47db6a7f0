#pragma once
// Every top-level window of a program lies wholly on a screen: each time it is
// shown, and again after every change of the screens (a monitor added or
// removed, a new resolution, a panel that took room). A window that already
// lies wholly inside a screen's work area stays where it is; any other one is
// made no larger than the work area it lies on most (else the nearest one, the
// primary on a tie) and moved by the least offset that brings it inside. A
// window that cannot be that small (its least size is larger) is let be
// smaller, so that its title band and its close button stay in sight. A
// window moved or made smaller that way, and not moved or resized since,
// goes back toward the place and the size the user gave it (its least size
// with it) once a screen has room.
//
// A place the user gave a window by hand (endWindowGesture: its title
// dragged, an edge pulled) stands through every later change of the screens
// wherever it lies wholly on one; a size a screen cut is given back with it
// where the screen has room.
//
// After a change of the screens the windows are fitted from the bottom of the
// stack as the window system paints it now, up, and a window that has to move
// does not come to lie over the title band of a window under it (the desktop
// layer's own windows count as lying under every one) where the screen has
// room for both (elsewhere, smaller); where it has none, it leaves at least
// the right end of that band (the close button and a place to drag it by) in
// sight. A window that comes back to its place moves clear too where one the
// user placed later lies over its title band. No window is raised: they keep
// the order they stood in. A window opening (one of its own, not a dialog of
// another fitted window) that the user has not placed goes clear of the title
// bands of the windows under it the same way (one kept on top of everything,
// a window the user pinned, stands where it opens).
//
// A window folded to its title strip (setWindowFolded) keeps its height: it
// is neither grown nor cut, and the height the user gave it is remembered
// for when it unfolds. A window held by a gesture of the user (a drag under
// way, beginWindowGesture) is left where the gesture has it.
// Popups (menus) are fitted again when they grow after they opened.
//
// Windows that place themselves on the screens (the desktop layer, a
// full-screen view, a window embedded in another program's) are left out with
// leaveOutOfWindowFitting. GUI thread only.
#include <QList>
#include <QRect>
#include <QSize>
#include <QVector>

#include <functional>

class QWidget;

namespace platform {

// Installs (once) the fitting for the whole application, over the process's
// monitor source (MonitorSource::instance() at this moment). Every program
// with windows calls it after making its application object.
void installWindowFitter();
// Takes it back again (tests).
void uninstallWindowFitter();

// `window` places itself on the screens: the fitting leaves it alone.
void leaveOutOfWindowFitting(QWidget *window);
// True for a window the fitting looks after: a visible-to-be top-level
// window, not a desktop or full-screen one, not embedded in a foreign window,
// not left out.
bool isFittedWindow(const QWidget *window);

// Where a frame of `frame` goes among the work areas `areas` (the first one
// is the primary one): `frame` when it lies wholly inside one of them; else
// made no larger than the area it covers most (else the one nearest to its
// centre, the first on a tie) and moved by the least offset that brings it
// inside. `frame` unchanged without areas.
QRect fitFrameInAreas(const QRect &frame, const QVector<QRect> &areas);

// `band` (a widget inside `window`) is the window's title band: what another
// window fitted after a change of the screens keeps clear. A window that does
// not name one has the title bar its frame draws, else its top 36 pixels.
void setWindowTitleBand(QWidget *window, QWidget *band);
// The window's title band is its top `height` pixels.
void setWindowTitleBandHeight(QWidget *window, int height);

// A gesture of the user takes hold of `window` (a press on its title or an
// edge): the fitting leaves it where the gesture has it until it ends, and
// what it remembers of the size the user gave the window is kept for it.
void beginWindowGesture(QWidget *window);
// The gesture lets `window` go. Where it moved the window (`moved`) or
// changed its size (`resized`), the place is the user's: a top-level window
// is brought wholly onto the screen it lies on most (by the least offset, no
// larger than the screen) and stands there through the changes of the
// screens that follow wherever it lies wholly on one; its size is the one it
// has now when `resized`, else the size the user gave it before a screen made
// it smaller, given back where the screen has room. A window inside another
// (the desktop layer's) is only marked: its fitting is the program's.
void endWindowGesture(QWidget *window, bool moved, bool resized);
bool windowHeldByGesture(const QWidget *window);
// True once the user placed `window` by hand; the number of that placing
// among all of the process's (a later one is larger), 0 for none.
bool windowPlacedByUser(const QWidget *window);
quint64 windowPlacedByUserOrder(const QWidget *window);
// Marks `window` as placed by the user now (the layer's own fitting).
void markWindowPlacedByUser(QWidget *window);
// The size the user gave a top-level `window` before a screen made it
// smaller; its size now where nothing made it smaller.
QSize windowSizeGivenByUser(const QWidget *window);

// `window` is folded to its title strip (or unfolded again): while folded its
// height is its own. Called once the fold gave the window its new height;
// `before` is the window's geometry before it (what the fitting remembers of
// the size the user gave it holds on through the fold).
void setWindowFolded(QWidget *window, bool folded, const QRect &before);
bool windowFolded(const QWidget *window);

// The title bands (global coordinates) of windows that are not fitted here
// and lie under every fitted window: the desktop layer's own windows. An
// empty function takes it back.
void setUnderlyingTitleBands(std::function<QVector<QRect>()> source);

// The title band of a top-level `window` in global coordinates, as the
// fitting keeps it clear.
QRect windowTitleBand(const QWidget *window);
// `windows` (top-level ones) from the bottom of the stack up, as the window
// system paints them.
QList<QWidget *> windowsFromBottom(const QList<QWidget *> &windows);

// Fits one window now; true when it moved or changed its size.
bool fitWindowOnScreens(QWidget *window);
// Fits every top-level window of the application now, from the bottom of the
// stack up, each clear of the title bands under it where there is room.
void fitAllWindowsOnScreens();

// Where a window of `preferred`'s size goes inside `area` so that it covers
// none of `bands` (the title bands of the windows under it): `preferred`
// when it covers none; else the nearest place that covers none; else the
// one that covers least of `handles` (the ends of those bands that must stay
// in sight), then least of `bands`, then the nearest. `preferred` when
// the area is too small for it.
//
// With `above` (windows above it that stay where they are) and `bandHeight`
// (its own title band's height), a place whose own title band lies under one
// of those counts as covering: right after the ends of the bands under it.
QRect clearOfBandsInArea(const QRect &preferred, const QRect &area, const QVector<QRect> &bands,
                         const QVector<QRect> &handles, const QVector<QRect> &above = {}, int bandHeight = 0);

} // namespace platform

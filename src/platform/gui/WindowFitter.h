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
// After a change of the screens the windows are fitted from the bottom of the
// stack up, and a window that has to move does not come to lie over the title
// band of a window under it where the screen has room for both (elsewhere,
// smaller); where it has none, it leaves at least the right end of that band
// (the close button and a place to drag it by) in sight. No window is raised:
// they keep the order they stood in.
// Popups (menus) are fitted again when they grow after they opened.
//
// Windows that place themselves on the screens (the desktop layer, a
// full-screen view, a window embedded in another program's) are left out with
// leaveOutOfWindowFitting. GUI thread only.
#include <QRect>
#include <QVector>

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
QRect clearOfBandsInArea(const QRect &preferred, const QRect &area, const QVector<QRect> &bands,
                         const QVector<QRect> &handles);

} // namespace platform

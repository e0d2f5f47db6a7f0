#pragma once
// The fitting of a program's windows on its screens, installed once per
// program: every top-level window it looks after takes part in the one pass
// (refitWindows, WindowPlaces.h) from the moment it is first shown, wanting
// the place it opened at, and the windows are placed again each time one is
// shown, hidden or restacked, and once the screens have settled after a
// change (a monitor added or removed, a new resolution, a panel that took
// room). A window moved or resized by its own code (or by a window manager)
// wants that place from then on; a gesture of the user marks it placed by the
// user (WindowPlaces.h). A window of a layer wants only what it is told
// (setWantedPlace): moved or resized by its own code, it is placed again. Menus and tool tips are only brought wholly onto a
// screen when they open or grow.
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
// not left out (menus and tool tips included: they are kept on a screen).
bool isFittedWindow(const QWidget *window);
// True for a fitted window that takes part in the pass: not a menu, a tool
// tip or a splash.
bool keepsTitleClear(const QWidget *window);

// Where a frame of `frame` goes among the work areas `areas` (the first one
// is the primary one): `frame` when it lies wholly inside one of them; else
// made no larger than the area it covers most (else the one nearest to its
// centre, the first on a tie) and moved by the least offset that brings it
// inside. `frame` unchanged without areas.
QRect fitFrameInAreas(const QRect &frame, const QVector<QRect> &areas);

// `band` (a widget inside `window`) is the window's title band: what another
// window keeps clear. A window that does not name one has the title bar its
// frame draws, else its top 36 pixels.
void setWindowTitleBand(QWidget *window, QWidget *band);
// The window's title band is its top `height` pixels.
void setWindowTitleBandHeight(QWidget *window, int height);
// The title band of a top-level `window` in global coordinates.
QRect windowTitleBand(const QWidget *window);
// The height of that band whatever height the window stands at now (a
// screen may show it cut to less): what the fitting keeps clear of it.
int windowTitleBandHeight(const QWidget *window);

namespace fitting {
// True once installWindowFitter ran (and until it is taken back).
bool fitterInstalled();
// True while the pass moves windows, or for a window standing where the last
// pass put it (what the window system tells of it afterwards is the pass's).
bool isFitEcho(const QWidget *window);
// A top-level `window` moved or resized by its own code or a window manager:
// it wants that place from now on.
void adoptOwnPlace(QWidget *window);
// A top-level `window` is shown: it wants where it opens unless it wants a
// place already, and what the window system tells of it from here on counts
// where it differs from where it stands now.
void noteShown(QWidget *window);
// A window of a layer that takes part moved or changed its size: where it
// stands elsewhere than the last pass put it, and no gesture holds it (its
// own code moved it, or a least size it set grew it), a pass places it
// again soon.
void noteLayerWindowMoved(QWidget *window);
// `window` stands at what it wants (its parent's coordinates; a folded one
// keeps its height), without the fitting: where a window opens before any
// pass places it.
void placeAtWanted(QWidget *window);
} // namespace fitting

} // namespace platform

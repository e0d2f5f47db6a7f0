#pragma once
// Every top-level window of a program lies wholly on a screen: each time it is
// shown, and again after every change of the screens (a monitor added or
// removed, a new resolution, a panel that took room). A window that already
// lies wholly inside a screen's work area stays where it is; any other one is
// made no larger than the work area it lies on most (else the nearest one, the
// primary on a tie) and moved by the least offset that brings it inside. A
// window that cannot be that small (its least size is larger) is let be
// smaller, so that its title band and its close button stay in sight. A
// window made smaller that way, and not resized since, grows back toward the
// size the user gave it (its least size with it) once a screen has room.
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

// Fits one window now; true when it moved or changed its size.
bool fitWindowOnScreens(QWidget *window);
// Fits every top-level window of the application now.
void fitAllWindowsOnScreens();

} // namespace platform

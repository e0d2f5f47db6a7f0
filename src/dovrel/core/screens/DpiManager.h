#pragma once
// Per-monitor DPI handling of the program's own top-level windows.
//
// The toolkit's high-DPI scaling is off; registered windows are re-laid out
// here when the scale of their monitor changes, and a pass keeps the title
// band of every registered window on some screen. Everything runs on the GUI
// thread. Lines to the "dpi.log" category are written only while
// dpiDiagEnabled() (DOVREL_DPI_DIAG set).
#include "dovrel/core/screens/DpiDiagHooks.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

using DpiScaleCallback = std::function<void(double newScale)>;

// Once, after the application object exists: the window table, the
// standard-dialog filter, the screen-change connections and the 800 ms timer.
void installDpiManager();
// Takes back everything installDpiManager set up (orderly shutdown, tests).
void uninstallDpiManager();
bool dpiManagerInstalled();

// DOVREL_DPI_DIAG was set when the manager was installed.
bool dpiDiagEnabled();

// Registers a window with an optional callback for scale changes; a window
// already registered keeps its first callback. Refused before installation.
void registerDpiWindow(QWidget *widget, DpiScaleCallback onScaleChanged = {});
// The registered windows, in no particular order.
QList<QWidget *> dpiWindowList();

// A window's scale from its monitor (1.0 without native window), a child
// widget's from ScreenList::scaleForRect of its geometry; 1.0 for null.
double widgetScale(QWidget *widget);
// Records the scale and the logical size (size / scale) on the widget.
void setDpiProperties(QWidget *widget, double scale);
// Scales the default layout metrics of a widget and all widgets below it.
void scaleWidgetTree(QWidget *widget, double scale);
// DOVREL_DIAG_SCALE as a number above 0, read once; 0 otherwise.
double diagScaleOverride();

// Re-lays out a visible registered window whose scale changed since it was
// last laid out; true when it did. Unregistered windows get no callback. A
// window the one fitting places keeps its size (the fitting gives it the
// size for its new screen): only its callback runs.
bool applyDpiChange(QWidget *widget);
// Moves a window, size kept, so that its title band shows on a screen;
// nothing for a window the one fitting places.
void ensureWindowOnScreen(QWidget *widget, bool cascade, int index);

// Screen change: refresh the screen list and run the pass once the screens
// have been quiet for 1500 ms.
void scheduleEnsureWindowsOnScreen();
// The pass over all registered windows (skipped while a mouse button is held
// or the hold-off runs).
void ensureRegisteredWindowsOnScreen();

// "(left,top)-(right,bottom) WxH" with inclusive right and bottom.
QString formatRectDiag(const QRect &rect);

// Runs the diagnostics dump of a test dialog once after `delayMs`, unless the
// dialog is gone by then.
void runDialogTestLater(int delayMs, QDialog *dialog, std::shared_ptr<DpiTestDialog> record);

// The monotonic millisecond clock of the hold-off; tests may replace it
// (nullptr restores the real one).
using DpiClock = qint64 (*)();
void setDpiClock(DpiClock clock);
qint64 dpiNowMs();

#pragma once
// What each window of the program wants of its place, and the one pass that
// places every window from it (fitWindows). The wanted place is written only
// by the user's gestures (endWindowGesture) and by the window's own code when
// it opens the window, reads its stored place back or grows by a rule of its
// own (setWantedPlace); the pass reads it and never writes it. GUI thread only.
//
// The windows fitted are the top-level windows the fitting looks after
// (isFittedWindow: every one shown, without asking) and the windows inside
// a layer that lies under all of them (the desktop layer's boxes, notes and
// widgets), which take part once they call setFitTraits. The layer's windows
// stack under every top-level window, in their parent's order; the top-level
// windows as the window system stacks them.
#include "platform/gui/fit/WindowFit.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>

class QWidget;

namespace platform {

// How a window takes part in the fitting. Its measures are taken as they are
// at the scale it shows at (fittedScale): its strip and handles below, and
// its least size, its minimum size (a pass lowers that for as long as a
// screen has no room for it; one the window sets meanwhile is its own).
struct FitTraits {
    bool anchored = false;       // it folds: it hangs down from its title strip
    bool followsPrimary = false; // its sizes follow the primary screen's scale
    // Its title strip's height and the parts of it that must stay in sight,
    // as they are now; unset: the top 36 pixels and the strip's right end.
    std::function<int(const QWidget *)> stripHeight;
    std::function<QVector<StripHandle>(const QWidget *)> handles;
};

// `window` takes part in the fitting with `traits`. A window inside a layer
// wants where it stands now until told otherwise (setWantedPlace).
void setFitTraits(QWidget *window, const FitTraits &traits);
// True for a window the fitting places.
bool takesPartInFitting(const QWidget *window);
// True for a window that said how it takes part (setFitTraits): the fitting
// gives it its size on every screen (no other pass should).
bool hasFitTraits(const QWidget *window);

// What `window` wants: its place and unfolded size in global coordinates,
// the scale its size was given at (0: it does not scale) and whether the
// user placed it. A null rectangle for a window the fitting does not know.
WantedPlace wantedPlace(const QWidget *window);
// The window's opening place, a place read back from its store, or a size
// its own rule gave it: what it wants from now on. The windows are placed
// again at once (not while held, see FitHold).
void setWantedPlace(QWidget *window, const WantedPlace &wanted);
// `wanted`'s rectangle in the coordinates of `window`'s parent (a window
// inside a layer: the layer covers the virtual desktop, its (0, 0) the
// top-left corner of all the monitors together), or as it is (a top-level
// window).
QRect wantedInParent(const QWidget *window, const WantedPlace &wanted);
// `rect` in `window`'s parent's coordinates, made global.
QRect globalFromParent(const QWidget *window, const QRect &rect);

// `window` folds to its title strip (or unfolds); the windows are placed
// again at once, so the window shows its strip, or unfolds down from it.
void setWindowFolded(QWidget *window, bool folded);
bool windowFolded(const QWidget *window);

// A gesture of the user takes hold of `window` (a press on its title or an
// edge): it stands where the gesture has it until it ends, at the scale it
// was shown at.
void beginWindowGesture(QWidget *window);
// The gesture lets it go. Where it moved the window (`moved`), or changed
// its size (`resized`; a fold made meanwhile is no resize), what the window
// wants becomes what the user gave it (movedByUser, resizedByUser), brought
// wholly onto the screen it lies on most; a window of a layer comes to its
// layer's top; and the windows are placed again at once.
void endWindowGesture(QWidget *window, bool moved, bool resized);
bool windowHeldByGesture(const QWidget *window);
// True once the user placed `window` by hand (kept with its wanted place).
bool windowPlacedByUser(const QWidget *window);
// The scale `window` is shown at by the last pass (its screen's or the
// primary's); 1.0 before.
double fittedScale(const QWidget *window);

// Places every window now: the work areas of the monitors, each window's
// wanted place, fold and order in, the rectangles out (fitWindows), set on
// the windows that stand elsewhere. Nothing while held.
void refitWindows();
// refitWindows at the next turn of the event loop (many calls, one pass).
void refitWindowsSoon();

// While one lives, no pass runs: the program is still reading what its
// windows want for the screens now (a change of the screens, the start).
// The last one gone places the windows at once.
class FitHold {
public:
    FitHold();
    ~FitHold();
    FitHold(const FitHold &) = delete;
    FitHold &operator=(const FitHold &) = delete;
    // Its end places nothing (the windows are going).
    void letGoQuietly() { quiet_ = true; }

private:
    bool quiet_ = false;
};
bool fittingHeld();

// Tells of every change of what a window wants (a gesture's, setWantedPlace)
// and of each pass (the windows it moved).
// Where each pass's lines go (the program's diagnostics): the work areas,
// then per window what it wants and where it stands. Unset: nowhere.
void setFitLogger(std::function<void(const QString &line)> logger);

class WindowPlaceEvents : public QObject {
    Q_OBJECT
public:
    static WindowPlaceEvents *instance();

signals:
    void wantedChanged(QWidget *window);
    void windowsFitted();
};

} // namespace platform

#pragma once
// The one fitting of a program's windows on its screens: a pure function
// from the screens' work areas and what each window wants (its place and
// unfolded size, its fold, whether the user placed it, its place in the
// stack) to the rectangles the windows show. It keeps no memory and writes
// nothing back: whatever screen changes, drags, folds and restarts led to a
// screen, the windows stand as this function places them from what they want.
//
// The rules, in their order, for each window from the bottom of the stack up
// (the windows under it are placed already):
// 1. Its screen is the work area its wanted rectangle covers most; one that
//    covers none belongs to the area nearest to its centre; on a tie the
//    earlier area (the primary one comes first).
// 2. Its size is the wanted size at that screen's scale (the size was given
//    at `wantedScale`), no smaller than its least size, cut to the work area. A folded window is its title
//    strip high. A window that folds (`anchored`) hangs down from its title
//    strip: unfolded, its body is cut where the work area ends below the
//    strip rather than the strip moving up, but it keeps at least its least
//    height and twice its strip's (what the area allows), so an unfold
//    always shows a body.
// 3. Its place is the wanted place where the window fits in the work area
//    and either the user placed it there by hand or it covers no title strip
//    of a window under it. Else it moves: to the nearest place in the area
//    that covers none and where its own strip lies under none of the windows
//    above it that stand where the user put them (placed by the user, and
//    fitting there); where there is no such place, the nearest that covers
//    none; else, where every place covers one, the place that hides the
//    fewest handles of the strips under it (a close or fold button, a place
//    to drag by), then the least of those strips, then the nearest.
// Nearest is measured between top-left corners, straight; a tie goes to the
// higher place, then to the one further left.
#include <QRect>
#include <QSize>
#include <QVector>

namespace platform {

// One screen's work area (global coordinates) and its scale factor.
struct FitArea {
    QRect work;
    double scale = 1.0;
};

// A part of a window's title strip that must stay in sight where nothing
// else can: `width` pixels starting `offset` pixels from the strip's left
// edge, or from its right edge (its right end) when `fromRight`.
struct StripHandle {
    int offset = 0;
    int width = 0;
    bool fromRight = false;
};

// What one window wants. Sizes (`wanted`'s size, `strip`, `least`, the
// handles) are given at the scale `wantedScale`; 0 means the window does
// not scale (its sizes are taken as they are on every screen).
struct FitWindow {
    QRect wanted;                // place and unfolded size, global coordinates
    double wantedScale = 0.0;
    bool followsPrimary = false; // sized for the primary screen's scale, not its own screen's
    bool byUser = false;         // the user put it at `wanted` by hand
    bool folded = false;
    bool anchored = false;       // folds: hangs down from its strip (rule 2)
    int strip = 0;               // title strip height
    QSize least;                 // least size
    QVector<StripHandle> handles;
};

// Where one window stands.
struct FitShown {
    QRect rect;         // global coordinates
    int area = -1;      // index of its work area; -1 without areas
    double scale = 1.0; // the scale it is shown at (its area's, or the primary's)
};

// The rectangles shown for `bottomToTop` (lowest first) on `areas` (the
// primary first), one per window in the same order. Without areas every
// window shows its wanted rectangle (its strip's height when folded).
QVector<FitShown> fitWindows(const QVector<FitArea> &areas, const QVector<FitWindow> &bottomToTop);

// The title strip of a window shown at `shown`, and its handles there (the
// parts of the strip that stay in sight), global coordinates. `strip` and
// the handles are scaled by `scale / wantedScale` as fitWindows scales them.
QRect stripOf(const FitWindow &window, const FitShown &shown);
QVector<QRect> handlesOf(const FitWindow &window, const FitShown &shown);

// What a gesture of the user makes of what a window wants. A move takes the
// shown place and keeps the wanted size (a screen may show it cut). A pull of
// an edge or corner, from `before` (the rectangle shown when it began) to
// `after`, takes the place shown and, along each axis the pull changed, the
// extent shown, given at `scale`, the scale it is shown at; along an axis it
// left as it was the window keeps the extent it wanted (a screen may have cut
// that one too), carried to `scale`. A folded window always keeps its
// height: it unfolds to the height it had. Both mark it placed by the user.
struct WantedPlace {
    QRect rect;
    double scale = 0.0;
    bool byUser = false;
};
WantedPlace movedByUser(const WantedPlace &wanted, const QRect &shown);
WantedPlace resizedByUser(const WantedPlace &wanted, const QRect &before, const QRect &after, bool folded, double scale);

} // namespace platform

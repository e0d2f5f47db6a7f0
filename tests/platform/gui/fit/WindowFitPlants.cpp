/*
 * Builds deliberately wrong variants of the window fitting, and of the handling of gestures and
 * saved places around it, each paired with the rule it should break. The faulty fittings first
 * take the real answer from fitOf; they then either refit with one window wanting something else
 * (refitTopmost) or edit the finished rectangles (moveTopmost). The faulty programs start from
 * realProgram() and replace one of its hooks. A plant whose condition finds no suitable window
 * returns the real answer, so it shows only on layouts that give it an opening. Two plants keep
 * state between calls, held behind shared pointers so that copies of their functions share it.
 */
#include "fit/WindowFitPlants.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace fitprop {

using platform::FitArea;
using platform::FitShown;
using platform::FitWindow;
using platform::WantedPlace;

namespace planting {

// The faulty fittings get the true answer here, so what differs in their result comes from the
// plant alone.
Shown fitOf(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return platform::fitWindows(areas, windows);
}

bool sameShown(const Shown &a, const Shown &b)
{
    // The sizes are compared first because the loop indexes b by a's length.
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].rect != b[i].rect || a[i].area != b[i].area || a[i].scale != b[i].scale) {
            return false;
        }
    }
    return true;
}

// The real fit with one window, the highest for which `change` alters the
// outcome, wanting something else than it does.
Shown refitTopmost(const QVector<FitArea> &areas, const QVector<FitWindow> &windows,
                   const std::function<bool(int, FitWindow &, const Shown &)> &change)
{
    // `change` gets the real result to judge by and a private copy of the window to alter. It may
    // alter the copy even when it answers false, since the copy is then dropped. That is why the
    // callers read their condition into a bool first and overwrite the field after.
    const Shown right = fitOf(areas, windows);
    for (int i = windows.size() - 1; i >= 0; --i) {
        QVector<FitWindow> other = windows;
        if (!change(i, other[i], right)) {
            continue;
        }
        // The whole screen is fitted again, so windows above the altered one may shift too. If the
        // outcome is the same, the next lower window is tried.
        const Shown wrong = fitOf(areas, other);
        if (!sameShown(wrong, right)) {
            return wrong;
        }
    }
    return right;
}

// The real fit with the highest window for which `change` answers true
// shown elsewhere (no window above it was placed around it).
Shown moveTopmost(const QVector<FitArea> &areas, const QVector<FitWindow> &windows,
                  const std::function<bool(int, Shown &)> &change)
{
    const Shown right = fitOf(areas, windows);
    // Nothing is refitted here, and an edit to a low window would leave those above it placed
    // around its old rectangle. Starting from the top avoids that where it can.
    for (int i = windows.size() - 1; i >= 0; --i) {
        // A fresh copy for each window keeps a rejected edit from leaking into the next try.
        Shown wrong = right;
        if (change(i, wrong) && !sameShown(wrong, right)) {
            return wrong;
        }
    }
    return right;
}

bool coversStripUnder(const QVector<FitWindow> &windows, const Shown &shown, int i)
{
    // Windows are ordered lowest first, so those under i are the ones with a smaller index. The
    // strip is taken from the shown rectangle, not from the wanted one.
    for (int j = 0; j < i; ++j) {
        if (shown[i].rect.intersects(platform::stripOf(windows[j], shown[j]))) {
            return true;
        }
    }
    return false;
}

QRect movedInto(QRect r, const QRect &work)
{
    // The cut must come before the clamps: with a window larger than the area the upper bound
    // would fall below the lower one, which std::clamp does not allow.
    r.setSize(r.size().boundedTo(work.size()));
    // QRect::right() is the last column inside, hence the + 1. In an area of columns 0 to 999 a
    // window 300 wide may have its left at 700 at most, and then ends on column 999.
    r.moveLeft(std::clamp(r.left(), work.left(), work.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), work.top(), work.bottom() + 1 - r.height()));
    return r;
}

Shown firstTouchedArea(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return moveTopmost(areas, windows, [&](int i, Shown &s) {
        // A window that touches no area goes to area 0, so at least one area is required. The
        // scale stays that of the area the real fit chose.
        int first = 0;
        for (int a = 0; a < areas.size(); ++a) {
            if (windows[i].wanted.intersects(areas[a].work)) {
                first = a;
                break;
            }
        }
        s[i].area = first;
        s[i].rect = movedInto(s[i].rect, areas[first].work);
        return true;
    });
}

Shown foldedShownUnfolded(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    // Only a folded window counts; for the others `was` is false and the altered copy is dropped.
    return refitTopmost(areas, windows, [](int, FitWindow &w, const Shown &) {
        const bool was = w.folded;
        w.folded = false;
        return was;
    });
}

Shown cutWithRoom(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return moveTopmost(areas, windows, [](int i, Shown &s) {
        // Low windows, such as folded ones may be, are left alone. For the rest the top stays and
        // the bottom rises: 400 high becomes 300.
        if (s[i].rect.height() < 100) {
            return false;
        }
        s[i].rect.setHeight(s[i].rect.height() * 3 / 4);
        return true;
    });
}

Shown sizeNotScaled(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return refitTopmost(areas, windows, [](int i, FitWindow &w, const Shown &s) {
        // Only a window whose size was really carried from one scale to another qualifies. With
        // wantedScale at 0 there is no scale to carry from; unfoldGrowsUp likewise takes that as a
        // factor of 1.
        const bool scaled = w.wantedScale > 0 && w.wantedScale != s[i].scale;
        w.wantedScale = 0.0;
        return scaled;
    });
}

Shown onePixelOut(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return moveTopmost(areas, windows, [&](int i, Shown &s) {
        const QRect work = areas[s[i].area].work;
        // One more than the largest left that fits: in columns 0 to 999 a window 300 wide gets
        // left 701, and its last column is 1000.
        s[i].rect.moveLeft(work.right() + 2 - s[i].rect.width());
        return true;
    });
}

Shown clearWantedPlaceLeft(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return refitTopmost(areas, windows, [](int i, FitWindow &w, const Shown &s) {
        // This must be read before the translate, which moves the very corner it compares. Windows
        // the user placed are left out.
        const bool standing = s[i].rect.topLeft() == w.wanted.topLeft() && !w.byUser;
        w.wanted.translate(16, 12);
        return standing;
    });
}

Shown unfoldGrowsUp(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return moveTopmost(areas, windows, [&](int i, Shown &s) {
        const FitWindow &w = windows[i];
        if (!w.anchored || w.folded || s[i].rect.topLeft() != w.wanted.topLeft()) {
            return false;
        }
        const QRect work = areas[s[i].area].work;
        // Carries the wanted height to the scale shown: 400 wanted at scale 1.0 and shown at 1.5
        // gives 600, then cut to the area's height.
        const double f = w.wantedScale > 0 ? s[i].scale / w.wantedScale : 1.0;
        const int whole = std::min(int(std::lround(w.wanted.height() * f)), work.height());
        // A window already at its whole height was not shortened by the room below, so it has
        // nothing to grow.
        if (s[i].rect.height() >= whole) {
            return false;
        }
        // The bottom is set on the area's last row and the top follows from it. In rows 0 to 999,
        // a window 600 high wanted at top 700 comes to stand at 400.
        s[i].rect = QRect(s[i].rect.left(), work.bottom() + 1 - whole, s[i].rect.width(), whole);
        return true;
    });
}

Shown userPlaceMoved(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return refitTopmost(areas, windows, [&](int i, FitWindow &w, const Shown &s) {
        // Only a user's place over a strip will do: without the mark, a window covering no strip
        // may keep its place just the same.
        const bool over = w.byUser && coversStripUnder(windows, s, i);
        w.byUser = false;
        return over;
    });
}

Shown stripCoveredAnyway(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return refitTopmost(areas, windows, [](int i, FitWindow &w, const Shown &s) {
        const bool moved = !w.byUser && s[i].rect.topLeft() != w.wanted.topLeft();
        // The mark makes the fitting let the window stand at its wanted place, strip or no strip.
        // Where that changes nothing, refitTopmost goes on to the next window.
        w.byUser = true;
        return moved;
    });
}

Shown nearestToElsewhere(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return refitTopmost(areas, windows, [](int i, FitWindow &w, const Shown &s) {
        // Only a window that had to move is taken. The fitting then looks for the place nearest to
        // a point 97 right and 61 down of the true wanted corner.
        const bool moved = s[i].rect.topLeft() != w.wanted.topLeft();
        w.wanted.translate(97, 61);
        return moved;
    });
}

// A window that must move takes no heed of the windows above it that stand
// where the user put them: its strip may come to lie under one.
Shown standingAboveIgnored(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    const Shown right = fitOf(areas, windows);
    for (int i = windows.size() - 1; i >= 0; --i) {
        if (right[i].rect.topLeft() == windows[i].wanted.topLeft()) {
            continue;
        }
        QVector<FitWindow> other = windows;
        bool any = false;
        for (int j = i + 1; j < other.size(); ++j) {
            any = any || other[j].byUser;
            // Clearing the marks makes the windows above ordinary ones, which the fitting need not
            // plan around when it places window i.
            other[j].byUser = false;
        }
        const Shown wrong = any ? fitOf(areas, other) : right;
        if (wrong[i].rect != right[i].rect) {
            // Only window i takes the wrong place. The windows above keep their real ones, so the
            // refit's other changes do not blur the fault.
            Shown out = right;
            out[i] = wrong[i];
            return out;
        }
    }
    return right;
}

Shown keptWhereNoneIsClear(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    const Shown right = fitOf(areas, windows);
    return moveTopmost(areas, windows, [&](int i, Shown &s) {
        // A window that still covers a strip after the real fit found no clear place, unless it
        // stands where the user put it, which is allowed. Only the first kind is wanted here.
        if (!coversStripUnder(windows, right, i) || (windows[i].byUser && s[i].rect.topLeft() == windows[i].wanted.topLeft())) {
            return false;
        }
        s[i].rect = movedInto(QRect(windows[i].wanted.topLeft(), s[i].rect.size()), areas[s[i].area].work);
        return true;
    });
}

Fit nudgedEveryOtherCall()
{
    // The count is shared by every copy of the returned function. Of any two calls in a row
    // exactly one is even, so the same layout fitted twice gives answers a pixel apart, whatever
    // the count was before.
    auto calls = std::make_shared<int>(0);
    return [calls](const QVector<FitArea> &areas, const QVector<FitWindow> &windows) {
        Shown s = fitOf(areas, windows);
        if (++*calls % 2 == 0 && !s.isEmpty()) {
            s.last().rect.translate(1, 0);
        }
        return s;
    };
}

Shown widerThanItsAreaEmpty(const QVector<FitArea> &areas, const QVector<FitWindow> &windows)
{
    return moveTopmost(areas, windows, [&](int i, Shown &s) {
        // The area index is tested first, as a negative one must not reach areas[].
        if (s[i].area < 0 || windows[i].wanted.width() <= areas[s[i].area].work.width()) {
            return false;
        }
        s[i].rect.setWidth(0);
        return true;
    });
}

Program rememberingPlaces()
{
    Program p = realProgram();
    // The memory belongs to the Program made here: a second call of rememberingPlaces starts with
    // an empty one.
    auto last = std::make_shared<std::map<QString, QRect>>();
    p.fit = [last](const QVector<FitArea> &areas, const QVector<FitWindow> &windows) {
        Shown s = fitOf(areas, windows);
        std::map<QString, QRect> next;
        for (int i = 0; i < windows.size(); ++i) {
            // The key is the text of what the window wants, so a changed wish finds no old place.
            // Windows with equal texts share one entry, and the last of them sets it.
            const QString key = wantText(windows[i]);
            const auto it = last->find(key);
            for (int a = 0; it != last->end() && a < areas.size(); ++a) {
                // The old rectangle is used only if an area holds it whole and the real fit gives
                // the same size now, so the size stays right and only the place depends on
                // history.
                if (areas[a].work.contains(it->second) && it->second.size() == s[i].rect.size()) {
                    s[i].rect = it->second; // it still fits where the last screen had it
                    s[i].area = a;
                    break;
                }
            }
            // Collected in a new map that then replaces the old one, so only the places of the
            // latest call are remembered.
            next[key] = s[i].rect;
        }
        *last = next;
        return s;
    };
    return p;
}

Program gestureSavesEveryPlace()
{
    Program p = realProgram();
    p.afterGesture = [](QVector<FitWindow> &wanted, const Shown &shown, int moved) {
        for (int j = 0; j < wanted.size(); ++j) {
            // The window the user handled is left as the real gesture made it; only the bystanders
            // are overwritten.
            if (j != moved) {
                wanted[j].wanted.moveTopLeft(shown[j].rect.topLeft());
                // A folded window is shown at its strip's height, which would wipe out the height
                // it unfolds to.
                if (!wanted[j].folded) {
                    wanted[j].wanted.setSize(shown[j].rect.size());
                }
            }
        }
    };
    return p;
}

// The real program, keeping a window's wanted place without what `drop` takes.
Program savedWithout(void (*drop)(FitWindow &))
{
    Program p = realProgram();
    // `drop` works on a copy, so the running window keeps the field and only the saved text lacks
    // it.
    p.save = [drop](const FitWindow &w) {
        FitWindow kept = w;
        drop(kept);
        return wantText(kept);
    };
    return p;
}

Program restartLosesMark()
{
    return savedWithout([](FitWindow &w) { w.byUser = false; });
}

Program restartLosesFold()
{
    return savedWithout([](FitWindow &w) { w.folded = false; });
}

Program dragTakesShownSize()
{
    Program p = realProgram();
    p.move = [](const WantedPlace &wanted, const QRect &shown) {
        WantedPlace moved = platform::movedByUser(wanted, shown);
        // The real move keeps the wanted size; here the shown one replaces it. A window wanting
        // 800 in width but cut to 600 would want 600 from then on.
        moved.rect = shown;
        return moved;
    };
    return p;
}

// The real program, whose pulls then `spoil` what they made of the wanted place.
Program pullSpoiled(void (*spoil)(WantedPlace &, const QRect &after, bool folded))
{
    Program p = realProgram();
    p.resize = [spoil](const WantedPlace &wanted, const QRect &before, const QRect &after, bool folded, double scale) {
        // The real pull runs first, so the scale and the user's mark come out right and only what
        // `spoil` touches is wrong.
        WantedPlace resized = platform::resizedByUser(wanted, before, after, folded, scale);
        spoil(resized, after, folded);
        return resized;
    };
    return p;
}

Program foldedResizeTakesStrip()
{
    return pullSpoiled([](WantedPlace &resized, const QRect &after, bool folded) {
        // A window that unfolds to 400 and has a strip 30 high would unfold to 30 after a pull on
        // its side.
        if (folded) {
            resized.rect.setHeight(after.height());
        }
    });
}

Program pullTakesWholeShownSize()
{
    return pullSpoiled([](WantedPlace &resized, const QRect &after, bool folded) {
        // Both extents are taken, whichever edge was pulled. If 800 by 900 is cut to 800 by 600
        // and its side is pulled to 700, the wanted height drops from 900 to 600. A folded
        // window's height is left to foldedResizeTakesStrip.
        resized.rect.setWidth(after.width());
        if (!folded) {
            resized.rect.setHeight(after.height());
        }
    });
}

} // namespace planting

using namespace planting;

const std::vector<Plant> &plants()
{
    // Each entry gives the fault in words, the rule meant to catch it, and either a faulty fit or
    // a maker of a faulty program, the other left empty. The table is built once, so
    // nudgedEveryOtherCall() runs once and its count lasts as long as the process; the program
    // makers are stored uncalled.
    static const std::vector<Plant> all{
        {"a window goes to the first area it touches, not the one it covers most", "area", firstTouchedArea, {}},
        {"a folded window is shown unfolded", "size", foldedShownUnfolded, {}},
        {"a window is cut though its screen has room", "size", cutWithRoom, {}},
        {"a size is not carried to its screen's scale", "size", sizeNotScaled, {}},
        {"a window stands one pixel past its area's right edge", "inside", onePixelOut, {}},
        {"a window leaves a wanted place that fits and covers no strip", "wanted place", clearWantedPlaceLeft, {}},
        {"an unfold near the bottom grows upward instead of hanging", "wanted place", unfoldGrowsUp, {}},
        {"a place the user gave does not stand over a strip", "wanted place", userPlaceMoved, {}},
        {"a window stays over a strip though a clear place exists", "clear place", stripCoveredAnyway, {}},
        {"a window goes to a clear place that is not the nearest", "nearest", nearestToElsewhere, {}},
        {"a window that moves puts its strip under one the user placed above it", "nearest", standingAboveIgnored, {}},
        {"with no clear place a window is just pushed into its area", "fewest handles", keptWhereNoneIsClear, {}},
        {"the fitting shifts a window on every other call", "deterministic", nudgedEveryOtherCall(), {}},
        {"a window wider than its area comes out empty", "deterministic", widerThanItsAreaEmpty, {}},
        {"a drag makes the shown size the wanted size", "gesture", {}, dragTakesShownSize},
        {"pulling a folded window's edge makes its strip the height it unfolds to", "gesture", {}, foldedResizeTakesStrip},
        {"pulling one edge makes the screen's cut of the other axis the wanted size", "gesture", {}, pullTakesWholeShownSize},
        {"a window that still fits stays where the last screen showed it", "no history", {}, rememberingPlaces},
        {"a gesture stores every window's shown place as what it wants", "no history", {}, gestureSavesEveryPlace},
        {"a restart loses the user's mark", "no history", {}, restartLosesMark},
        {"a restart loses a fold", "no history", {}, restartLosesFold},
    };
    return all;
}

} // namespace fitprop

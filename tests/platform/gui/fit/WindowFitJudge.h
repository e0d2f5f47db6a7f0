#pragma once
// An outside judge of the window fitting (platform/gui/fit/WindowFit.h): each
// of its rules checked on a fitted layout by the judge's own reckoning, never
// by the fitting's code, so a slip in the fitting's arithmetic is not repeated
// here. Every checker returns "" where its rule holds, else what broke:
// `where` (the seed and the step), the window and its rectangles.
//
// The judge's places are exact: where a rule asks for "no clear place nearer",
// it tries every row at which a window's bottom or top meets a strip's edge
// (found by bisection on the window's own height at each top, as an anchored
// window hangs), plus a coarse grid, and in each row it takes the nearest
// clear column by interval arithmetic. A place that is not on such a row can
// step one row nearer to the wanted place and stay clear, so none is missed.
#include "platform/gui/fit/WindowFit.h"

#include <functional>
#include <string>
#include <vector>

namespace fitprop {

// The screens' work areas (the primary first) and the windows, lowest first.
struct Layout {
    QVector<platform::FitArea> areas;
    QVector<platform::FitWindow> windows;
};

using Shown = QVector<platform::FitShown>;
// A fitting: the real one, or one with a planted fault.
using Fit = std::function<Shown(const QVector<platform::FitArea> &, const QVector<platform::FitWindow> &)>;

// 1. Each window stands on the area its wanted rectangle covers most, else
//    the one nearest its centre, the earlier on a tie.
std::string checkArea(const Layout &layout, const Shown &shown, const std::string &where);
// 2. Its size is the wanted size at its scale (its area's, or the primary's
//    when it follows the primary) cut to the area; folded it is its strip
//    high; anchored and unfolded it hangs from its top: the room below, but
//    no less than its least height (or its strip's) and no more than its
//    whole height. stripOf and handlesOf give the strip and handles so scaled.
std::string checkSize(const Layout &layout, const Shown &shown, const std::string &where);
// 3. Every window lies wholly inside the work area it is given.
std::string checkInside(const Layout &layout, const Shown &shown, const std::string &where);
// 4. A window stands at its wanted place where it fits there and the user put
//    it there or it covers no strip of a window under it.
std::string checkWantedPlace(const Layout &layout, const Shown &shown, const std::string &where);
// 5. A window covering a strip under it (other than at a place the user gave
//    it, which stands) has no clear place anywhere in its area.
std::string checkClearPlace(const Layout &layout, const Shown &shown, const std::string &where);
// 6. A window moved off its wanted place to a clear place stands at the
//    nearest one: no clear place is nearer, nor as near and higher, nor as
//    near, as high and further left.
std::string checkNearest(const Layout &layout, const Shown &shown, const std::string &where);
// 7. Where no clear place exists, no place hides fewer handles, nor as many
//    and less strip, nor the same and is nearer.
std::string checkFewestHandles(const Layout &layout, const Shown &shown, const std::string &where);

// The rules judged on one fitted layout, in their order.
struct LayoutRule {
    const char *name;
    std::string (*check)(const Layout &, const Shown &, const std::string &);
};
const std::vector<LayoutRule> &layoutRules();

// 10. The fitting answers the same twice, one whole rectangle per window,
//     and without areas each window shows its wanted rectangle (its strip's
//     height when folded).
std::string checkDeterministic(const Layout &layout, const Fit &fit, const std::string &where);

// 8. What a gesture of the user makes of a window's wanted place: a move
//    takes the shown place and keeps the wanted size and scale; a pull from
//    `before` to `after` takes the shown place, and the shown extent along
//    each axis it changed, at the scale shown; an axis it left (and a folded
//    window's height) keeps the wanted extent carried to that scale; both
//    mark the place as the user's.
platform::WantedPlace judgedMove(const platform::WantedPlace &wanted, const QRect &shown);
platform::WantedPlace judgedResize(const platform::WantedPlace &wanted, const QRect &before, const QRect &after,
                                   bool folded, double scale);
std::string checkGesture(const char *gesture, const platform::WantedPlace &expected, const platform::WantedPlace &got,
                         const std::string &where);

// 9. No history: what a program shows after a sequence is a fresh fit of the
//    screen from what its windows want, and what they want is what the
//    user's gestures left (`byGestures`): nothing else changes it, a restart
//    loses none of it, and the size the user gave comes back wherever the
//    screen has room for it.
std::string checkNoHistory(const QVector<platform::FitArea> &areas, const QVector<platform::FitWindow> &byGestures,
                           const QVector<platform::FitWindow> &wanted, const Shown &shown, const std::string &where);

std::string rectText(const QRect &rect);

} // namespace fitprop

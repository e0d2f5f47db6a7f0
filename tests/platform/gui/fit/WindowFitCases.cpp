/*
 * Draws random screens and windows from a seed, runs a window fitter over them and collects the
 * rules it breaks. randomLayout makes one still picture, which judgeLayout fits once and puts to
 * each layout rule. runSequence plays a whole session instead: screens change, windows are
 * dragged, pulled, folded, raised and reloaded, and after each step the result is fitted and
 * judged again. The functions under test come in through a Program, so the same judging works for
 * the real ones and for others. Draws come from one Dice per run, so adding, dropping or
 * reordering a draw changes what a kept seed stands for.
 */
#include "fit/WindowFitCases.h"

#include <QStringList>

#include <algorithm>
#include <sstream>

namespace fitprop {

using platform::FitArea;
using platform::FitWindow;
using platform::StripHandle;
using platform::WantedPlace;

namespace casing {

QSize screenSize(Dice &dice, bool small)
{
    static const QSize smallOnes[] = {{640, 480}, {800, 600}, {1024, 768}};
    static const QSize common[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                   {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                                   {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
    if (small) {
        return smallOnes[dice.between(0, 2)];
    }
    QSize size = dice.chance(70) ? common[dice.between(0, 11)] : QSize(dice.between(640, 3840), dice.between(480, 2160));
    // Only widths up to 2160 are turned, so a turned screen is at most 2160 high: 1920x1080 may
    // become 1080x1920, while 2560x1440 stays as it is.
    if (size.width() <= 2160 && dice.chance(8)) {
        size.transpose(); // a screen turned on its side
    }
    return size;
}

QRect workOf(Dice &dice, const QRect &screen, double scale)
{
    QRect work = screen;
    if (dice.chance(3)) { // a dock takes nearly all of it: a sliver is left
        if (dice.chance(50)) {
            work.setHeight(dice.between(16, 120));
        } else {
            work.setWidth(dice.between(40, 200));
        }
        return work;
    }
    // No panel in 40% of the cases, one in 51%, two in 9%. Both may take the same edge, and then
    // their thicknesses add up. Even two of 128 pixels (64 at scale 2) leave 224 of the shortest
    // side of 480, so the area does not become empty here.
    const int panels = dice.chance(60) ? (dice.chance(15) ? 2 : 1) : 0;
    for (int k = 0; k < panels; ++k) {
        const int thick = dice.between(24, 64) * int(scale);
        switch (dice.between(0, 3)) {
        case 0:
            work.setTop(work.top() + thick);
            break;
        case 1:
            work.setBottom(work.bottom() - thick);
            break;
        case 2:
            work.setLeft(work.left() + thick);
            break;
        default:
            work.setRight(work.right() - thick);
            break;
        }
    }
    return work;
}

// Picks a top left corner for a window of `size`: 40% inside an area, 15% partly off one, 10% away
// from them, 25% near a window already placed, the rest across an area's right edge. `areas` must
// not be empty; `below` may be, and then its share goes to the last case.
QPoint placeFor(Dice &dice, const QVector<FitArea> &areas, const QVector<FitWindow> &below, const QSize &size)
{
    const QRect work = areas[dice.between(0, areas.size() - 1)].work;
    const int w = size.width();
    const int h = size.height();
    const int mode = dice.between(0, 99);
    if (mode < 40) { // on a screen
        // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 799 a
        // window 300 wide gets x from 0 to 500; one 1000 wide would give the upper bound -200,
        // which max raises to 0, so it starts at the left edge.
        return QPoint(dice.between(work.left(), std::max(work.left(), work.right() + 1 - w)),
                      dice.between(work.top(), std::max(work.top(), work.bottom() + 1 - h)));
    }
    if (mode < 55) { // partly off one
        // At most half the width goes over the edge; the inner max keeps the range valid for a
        // window 0 or 1 wide.
        const int x = dice.chance(50) ? work.left() - dice.between(1, std::max(1, w / 2))
                                      : work.right() + 1 - dice.between(1, std::max(1, w / 2));
        return QPoint(x, dice.between(work.top() - h / 2, work.bottom() - h / 2));
    }
    if (mode < 65) { // on none
        QRect all;
        for (const FitArea &a : areas) {
            // The first union with the null rectangle gives the area itself, so 0,0 is not pulled
            // into the bounds.
            all |= a.work;
        }
        switch (dice.between(0, 4)) {
        case 0:
            return QPoint(all.right() + dice.between(50, 3000), dice.between(all.top() - 500, all.bottom()));
        case 4: // far away: a place kept for screens long gone
            return QPoint(dice.between(-60000, 60000), dice.between(-60000, 60000));
        case 1:
            return QPoint(all.left() - w - dice.between(1, 3000), dice.between(all.top(), all.bottom()));
        case 2:
            return QPoint(dice.between(all.left(), all.right()), all.bottom() + dice.between(1, 2000));
        default:
            return QPoint(dice.between(all.left() - 400, all.right()), all.top() - h - dice.between(1, 2000));
        }
    }
    if (mode < 90 && !below.isEmpty()) { // near a window under it, or at its very place
        const QPoint base = below[dice.between(0, below.size() - 1)].wanted.topLeft();
        return dice.chance(30) ? base : base + QPoint(dice.between(-40, 60), dice.between(-30, 60));
    }
    // across the edge between two areas, or the edge of one
    return QPoint(work.right() + 1 - w / 2, dice.between(work.top(), std::max(work.top(), work.bottom() - h / 2)));
}

// The end of the list is the top of the stack. The window is copied before the removal, and those
// above it each move down one index, so lists kept in parallel must make the same move.
void raise(QVector<FitWindow> &windows, int i)
{
    const FitWindow w = windows[i];
    windows.remove(i);
    windows.append(w);
}

WantedPlace placeOf(const FitWindow &w) { return WantedPlace{w.wanted, w.wantedScale, w.byUser}; }

// Writes only the three values a gesture may change; strip, handles, least size and the folded
// flag stay with the window.
void setPlace(FitWindow &w, const WantedPlace &p)
{
    w.wanted = p.rect;
    w.wantedScale = p.scale;
    w.byUser = p.byUser;
}

// `screen` counts from 0 and is printed from 1. In runSequence it is the index of a whole set of
// screens, not of one monitor.
std::string whereOf(std::uint64_t seed, int step, const std::string &what, int screen, int screens)
{
    std::ostringstream out;
    out << "seed " << seed << " step " << step << " (" << what << "; on screen " << screen + 1 << " of " << screens
        << ")";
    return out.str();
}

} // namespace casing

using namespace casing;

// Gives the new top left corner for a window dragged from `from`, whose size stays. `areas` and
// `shown` must not be empty. The window whose strip is aimed at is picked from all that are shown,
// so it can be the dragged one itself.
QPoint dropPoint(Dice &dice, const QVector<FitArea> &areas, const QRect &from, const Shown &shown)
{
    const QRect work = areas[dice.between(0, areas.size() - 1)].work;
    const int mode = dice.between(0, 99);
    if (mode < 45) {
        return QPoint(dice.between(work.left(), std::max(work.left(), work.right() + 1 - from.width())),
                      dice.between(work.top(), std::max(work.top(), work.bottom() + 1 - from.height())));
    }
    if (mode < 65) { // onto another window's strip
        const QPoint other = shown[dice.between(0, shown.size() - 1)].rect.topLeft();
        return other + QPoint(dice.between(-50, 50), dice.between(-20, 40));
    }
    if (mode < 90) { // partly off the area
        // To the left up to half the window goes off; to the right from half to all of it. With a
        // width of 300 and an area ending at 799, x runs from 650 to 800, and at 800 nothing is
        // left on that area.
        const int x = dice.chance(50) ? work.left() - dice.between(0, from.width() / 2)
                                      : work.right() + 1 - from.width() / 2 + dice.between(0, from.width() / 2);
        return QPoint(x, dice.between(work.top() - 20, work.bottom() - 20));
    }
    return QPoint(work.left() - from.width() - dice.between(1, 3000), work.top() + dice.between(-500, 500));
}

QRect pulledEdge(Dice &dice, const QRect &from, bool folded)
{
    QRect r = from;
    const int delta = dice.between(-400, 400);
    // 0 is the right edge, 1 the left, 2 the bottom, 3 the top and 4 the bottom right corner. A
    // folded window is pulled by its sides only, so its height stays.
    const int edge = folded ? dice.between(0, 1) : dice.between(0, 4);
    if (edge == 0 || edge == 4) {
        r.setWidth(std::max(40, from.width() + delta));
    }
    if (edge == 1) {
        // setLeft keeps the right edge where it is, and the limit leaves 40 pixels. From left 100
        // and width 200 the right edge is 299; a pull of 400 stops at 260, not at 500.
        r.setLeft(std::min(from.right() - 39, from.left() + delta));
    }
    if (edge == 2 || edge == 4) {
        r.setHeight(std::max(40, from.height() + (edge == 4 ? dice.between(-400, 400) : delta)));
    }
    if (edge == 3) {
        r.setTop(std::min(from.bottom() - 39, from.top() + delta));
    }
    return r;
}

QVector<RandomScreen> randomMonitorScreens(Dice &dice, bool small, int most)
{
    // Uncapped this gives one screen in 40% of the cases, two in 30%, three and four in 15% each.
    // `most` must be at least 1, as a primary is picked from the result.
    const int count = std::min(most, dice.chance(40) ? 1 : dice.chance(50) ? 2 : dice.chance(50) ? 3 : 4);
    const int arrangement = dice.between(0, 2); // side by side, stacked, side by side at different heights
    const int gap = dice.chance(25) ? dice.between(1, 300) : 0;
    QVector<FitArea> screens;
    int cursor = 0;
    for (int k = 0; k < count; ++k) {
        const QSize size = screenSize(dice, small);
        QPoint at;
        if (arrangement == 1) {
            at = QPoint(dice.chance(30) ? dice.between(-200, 200) : 0, cursor);
            cursor += size.height() + gap;
        } else {
            at = QPoint(cursor, arrangement == 2 ? dice.between(-size.height() / 2, size.height() / 2) : 0);
            cursor += size.width() + gap;
        }
        // `work` holds the whole screen for now; the panels are cut off in the last loop, once the
        // screens have their final places.
        screens.append(FitArea{QRect(at, size), dice.chance(30) ? 2.0 : 1.0});
    }
    if (count > 1 && dice.chance(8)) {
        // One screen shows another's picture (a mirror), or overlaps it.
        const int k = dice.between(1, count - 1);
        // k is at least 1, so there is an earlier screen to copy or overlap. The overlapping one
        // keeps its own size and starts at the other's centre.
        const QRect other = screens[dice.between(0, k - 1)].work;
        screens[k].work = dice.chance(50) ? other : QRect(other.center(), screens[k].work.size());
    }
    // The primary comes first and stands at 0,0; the others keep their order.
    const int primary = dice.between(0, count - 1);
    // If the primary was laid out at 1920,0, a screen at 0,0 ends up at -1920,0, so negative
    // coordinates are part of the test.
    const QPoint origin = screens[primary].work.topLeft();
    QVector<FitArea> ordered{screens[primary]};
    for (int k = 0; k < count; ++k) {
        if (k != primary) {
            ordered.append(screens[k]);
        }
    }
    QVector<RandomScreen> out;
    for (const FitArea &a : ordered) {
        const QRect screen = a.work.translated(-origin);
        out.append(RandomScreen{screen, workOf(dice, screen, a.scale), a.scale});
    }
    return out;
}

QVector<FitArea> randomScreens(Dice &dice, bool small)
{
    QVector<FitArea> areas;
    for (const RandomScreen &s : randomMonitorScreens(dice, small)) {
        areas.append(FitArea{s.work, s.scale});
    }
    return areas;
}

// Builds the windows from the bottom of the stack up; each may be placed near those already in the
// list. `crowded` gives at least six windows of middling size, without the very large, tiny or
// empty ones.
QVector<FitWindow> randomWindows(Dice &dice, const QVector<FitArea> &areas, bool crowded)
{
    const int count = crowded ? dice.between(6, 12) : dice.between(1, 12);
    QVector<FitWindow> out;
    for (int k = 0; k < count; ++k) {
        FitWindow w;
        const int scalePick = dice.between(0, 99);
        // 0.0 is also what readWant leaves for a text that names no scale. Such a window is
        // measured in the same pixels as one of scale 1; only scale 2 doubles the sizes.
        w.wantedScale = scalePick < 30 ? 0.0 : scalePick < 75 ? 1.0 : 2.0;
        const int unit = w.wantedScale == 2.0 ? 2 : 1;
        w.strip = dice.between(20, 60) * unit;
        QSize size;
        if (crowded) {
            size = QSize(dice.between(300, 900), dice.between(220, 700));
        } else if (dice.chance(10)) { // larger than many screens
            size = QSize(dice.between(1200, 4000), dice.between(900, 2400));
        } else if (dice.chance(3)) { // smaller than its own strip
            size = QSize(dice.between(1, 60), dice.between(1, 40));
        } else if (dice.chance(1)) { // no width or no height at all
            size = dice.chance(50) ? QSize(0, dice.between(0, 500)) : QSize(dice.between(0, 500), 0);
        } else {
            size = QSize(dice.between(120, 1400), dice.between(80, 1000));
        }
        size *= unit;
        // The isEmpty test keeps the width range from becoming 1 to 0. The least height is no less
        // than the strip, so it can exceed the window's own height: strip 60 and height 10 give
        // 60.
        w.least = dice.chance(50) || size.isEmpty() ? QSize(0, 0)
                                  : QSize(dice.between(1, size.width()), dice.between(w.strip, std::max(w.strip, size.height())));
        w.anchored = dice.chance(35);
        w.folded = w.anchored ? dice.chance(40) : dice.chance(5);
        w.followsPrimary = dice.chance(15);
        w.byUser = dice.chance(35);
        if (dice.chance(80)) { // a close button at the right end
            w.handles.append(StripHandle{dice.between(2, 12) * unit, dice.between(16, 32) * unit, true});
        }
        if (dice.chance(50)) { // a fold button left of it
            w.handles.append(StripHandle{dice.between(36, 60) * unit, dice.between(16, 32) * unit, true});
        }
        if (dice.chance(60)) { // a grip to drag by, from the left
            w.handles.append(StripHandle{dice.between(0, 20) * unit, dice.between(40, 200) * unit, false});
        }
        QPoint place = placeFor(dice, areas, out, size);
        if (dice.chance(40)) { // on a coarse grid, where ties are many
            // The division cuts towards zero: 17 becomes 10, -17 becomes -10, and both 7 and -7
            // become 0.
            place = QPoint(place.x() / 10 * 10, place.y() / 10 * 10);
        }
        w.wanted = QRect(place, size);
        out.append(w);
    }
    return out;
}

Layout randomLayout(std::uint64_t seed)
{
    Dice dice(seed);
    // One flag serves both calls, so that many windows meet small screens and room is short.
    const bool crowded = dice.chance(20);
    Layout layout;
    layout.areas = randomScreens(dice, crowded);
    layout.windows = randomWindows(dice, layout.areas, crowded);
    return layout;
}

// Writes for instance "10,20,300,200 scale=2 user folded". Strip, handles and least size are not
// in the text; whoever reads it back must supply them.
QString wantText(const FitWindow &window)
{
    const QRect &r = window.wanted;
    QString text = QStringLiteral("%1,%2,%3,%4 scale=%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(window.wantedScale);
    if (window.byUser) {
        text += QStringLiteral(" user");
    }
    if (window.folded) {
        text += QStringLiteral(" folded");
    }
    return text;
}

// Reads what wantText writes. The rectangle must come first, the other words may follow in any
// order, and an unknown word fails. On false `window` may already be partly overwritten, so read
// into a copy and drop that on failure.
bool readWant(const QString &text, FitWindow &window)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return false;
    }
    const QStringList numbers = words.first().split(QLatin1Char(','));
    if (numbers.size() != 4) {
        return false;
    }
    int v[4];
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        v[k] = numbers[k].toInt(&ok);
        if (!ok) {
            return false;
        }
    }
    window.wanted = QRect(v[0], v[1], v[2], v[3]);
    // The text names flags only when they are set, so the old values must be cleared first or a
    // stale "user" or "folded" would survive.
    window.wantedScale = 0.0;
    window.byUser = false;
    window.folded = false;
    for (int k = 1; k < words.size(); ++k) {
        const QString &word = words[k];
        if (word.startsWith(QLatin1String("scale="))) {
            bool ok = false;
            window.wantedScale = word.mid(6).toDouble(&ok);
            if (!ok) {
                return false;
            }
        } else if (word == QLatin1String("user")) {
            window.byUser = true;
        } else if (word == QLatin1String("folded")) {
            window.folded = true;
        } else {
            return false;
        }
    }
    return true;
}

// `afterGesture` is not set here, and runSequence then skips that call.
Program realProgram()
{
    Program p;
    p.fit = [](const QVector<FitArea> &areas, const QVector<FitWindow> &windows) {
        return platform::fitWindows(areas, windows);
    };
    p.move = platform::movedByUser;
    p.resize = platform::resizedByUser;
    p.save = wantText;
    p.load = readWant;
    return p;
}

// The rules share one fitted result, while checkDeterministic gets the fitter itself. With
// `firstOnly` the first broken rule ends the judging, before the determinism check.
std::vector<Finding> judgeLayout(const Layout &layout, const Fit &fit, const std::string &where, bool firstOnly)
{
    std::vector<Finding> found;
    const Shown shown = fit(layout.areas, layout.windows);
    for (const LayoutRule &rule : layoutRules()) {
        std::string text = rule.check(layout, shown, where);
        if (!text.empty()) {
            found.push_back({rule.name, std::move(text)});
            if (firstOnly) {
                return found;
            }
        }
    }
    if (std::string text = checkDeterministic(layout, fit, where); !text.empty()) {
        found.push_back({"deterministic", std::move(text)});
    }
    return found;
}

std::vector<Finding> runSequence(std::uint64_t seed, const Program &program, bool wholeRun, const StepWatch &watch)
{
    std::vector<Finding> found;
    // Mixing in a constant keeps the session from starting with the same draws as randomLayout for
    // the same seed.
    Dice dice(seed ^ 0x9E3779B97F4A7C15ull);
    QVector<QVector<FitArea>> screens;
    const int screenCount = dice.between(2, 6);
    for (int k = 0; k < screenCount; ++k) {
        screens.append(randomScreens(dice, dice.chance(35)));
    }
    // Each window's kind (its strip, least size, handles, whether it hangs)
    // stays; what it wants changes by the user's gestures only.
    const QVector<FitWindow> kinds = randomWindows(dice, screens.first());
    // `wanted` takes what the program returns, `byGestures` what the judge works out, and both
    // must keep the same stacking order. checkNoHistory gets the two after every step.
    QVector<FitWindow> wanted = kinds;     // as the program holds it
    QVector<FitWindow> byGestures = kinds; // as the judge follows the gestures
    // ids[k] is the index in `kinds` of the window now at position k; the restart needs it to find
    // a window's fixed properties after raises.
    QVector<int> ids;
    for (int i = 0; i < kinds.size(); ++i) {
        ids.append(i);
    }
    auto raiseWindow = [&](int i) {
        raise(wanted, i);
        raise(byGestures, i);
        // Appending first leaves index i valid for the removal: raising 1 in {0, 1, 2} gives {0,
        // 1, 2, 1}, then {0, 2, 1}.
        ids.append(ids[i]);
        ids.remove(i);
    };
    int on = 0;
    Shown shown;
    const int steps = dice.between(8, 16);
    // Step 0 only opens the windows, so there are 8 to 16 actions after it.
    for (int step = 0; step <= steps; ++step) {
        const int n = wanted.size();
        std::string what = "the windows open";
        std::vector<Finding> stepFound;
        std::string where;
        const int action = step == 0 ? -1 : dice.between(0, 99);
        const int i = dice.between(0, n - 1);
        // `where` takes in `on`, so call this after the screens have changed and before anything
        // that reports with `where`.
        auto describe = [&](const std::string &text) {
            what = text;
            where = whereOf(seed, step, what, on, screenCount);
        };
        if (action < 0) {
            describe(what);
        } else if (action < 30) {
            on = (dice.chance(60) && on + 1 < screenCount) ? on + 1 : dice.between(0, screenCount - 1);
            describe("the screens change");
        } else if (action < 55 || action >= 90) {
            const QRect from = shown[i].rect;
            const bool drag = action < 55;
            const QRect to = drag ? QRect(dropPoint(dice, screens[on], from, shown), from.size())
                                  : pulledEdge(dice, from, wanted[i].folded);
            describe("window " + std::to_string(i) + (drag ? " dragged to " : " pulled to ") + rectText(to));
            // Program and judge start from the same place, so an error made in an earlier step is
            // not reported again as a wrong gesture.
            const WantedPlace before = placeOf(wanted[i]);
            const double scale = shown[i].scale;
            const bool folded = wanted[i].folded;
            const WantedPlace got = drag ? program.move(before, to) : program.resize(before, from, to, folded, scale);
            const WantedPlace expected = drag ? judgedMove(before, to) : judgedResize(before, from, to, folded, scale);
            if (std::string text = checkGesture(drag ? "the drag" : "the pull of an edge", expected, got, where);
                !text.empty()) {
                stepFound.push_back({"gesture", std::move(text)});
            }
            setPlace(wanted[i], got);
            // The judge's own copy moves on from its own place, not from the program's, so a
            // deviation carried along in `wanted` does not leak into it.
            const WantedPlace user = placeOf(byGestures[i]);
            setPlace(byGestures[i], drag ? judgedMove(user, to) : judgedResize(user, from, to, folded, scale));
            if (program.afterGesture) {
                program.afterGesture(wanted, shown, i);
            }
            // The raise comes last because `shown` keeps the order of the last fit until the end
            // of the step; before it, index i means the same window in both.
            if (dice.chance(50)) {
                raiseWindow(i);
            }
        } else if (action < 70) {
            std::vector<int> folding;
            for (int k = 0; k < n; ++k) {
                if (wanted[k].anchored) {
                    folding.push_back(k);
                }
            }
            // Only anchored windows are folded here; where there are none, the step raises a
            // window instead.
            if (folding.empty()) {
                describe("window " + std::to_string(i) + " raised");
                raiseWindow(i);
            } else {
                const int k = folding[size_t(dice.between(0, int(folding.size()) - 1))];
                describe("window " + std::to_string(k) + (wanted[k].folded ? " unfolded" : " folded"));
                wanted[k].folded = !wanted[k].folded;
                byGestures[k].folded = !byGestures[k].folded;
                if (program.afterGesture) {
                    program.afterGesture(wanted, shown, k);
                }
            }
        } else if (action < 80) {
            describe("window " + std::to_string(i) + " raised");
            raiseWindow(i);
        } else {
            describe("the program restarts");
            for (int k = 0; k < n; ++k) {
                const QString text = program.save(wanted[k]);
                // The text holds only place, scale and flags, so the rest comes from the window's
                // kind. If loading fails, `wanted` keeps the old window and the run goes on.
                // `byGestures` is left alone, as a restart is no gesture.
                FitWindow back = kinds[ids[k]];
                if (!program.load(text, back)) {
                    stepFound.push_back({"no history", where + ": window " + std::to_string(k) + " kept \"" +
                                                           text.toStdString() + "\", which cannot be read back"});
                    continue;
                }
                wanted[k] = back;
            }
        }
        // Fitted after every action, even a mere raise, so at the start of the next step `shown`
        // matches `wanted` index by index.
        shown = program.fit(screens[on], wanted);
        const Layout layout{screens[on], wanted};
        for (const LayoutRule &rule : layoutRules()) {
            if (std::string text = rule.check(layout, shown, where); !text.empty()) {
                stepFound.push_back({rule.name, std::move(text)});
            }
        }
        if (std::string text = checkNoHistory(screens[on], byGestures, wanted, shown, where); !text.empty()) {
            stepFound.push_back({"no history", std::move(text)});
        }
        if (watch) {
            watch(step, what, layout, shown);
        }
        found.insert(found.end(), stepFound.begin(), stepFound.end());
        // The step is judged to its end and watched before the run stops, so the findings of one
        // step come back together.
        if (!found.empty() && !wholeRun) {
            return found;
        }
    }
    // Checked once, on the last layout, and reached only if nothing was found before or the whole
    // run was asked for.
    const std::string where = whereOf(seed, steps, "the last step again", on, screenCount);
    if (std::string text = checkDeterministic(Layout{screens[on], wanted}, program.fit, where); !text.empty()) {
        found.push_back({"deterministic", std::move(text)});
    }
    return found;
}

} // namespace fitprop

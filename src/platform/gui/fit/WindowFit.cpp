/*
 * Works out where a set of windows shows on the given work areas, as plain arithmetic on
 * rectangles with no state kept between calls. fitWindows walks the windows from lowest to
 * highest; for each it picks an area, turns the wanted sizes into Measures for that area, and lets
 * placeOne choose among candidate corners. The strips and handles of each placed window go into a
 * local Under, so a later window sees what lies beneath it, and the result depends on the input
 * order. Two small functions at the end go the other way and turn a finished move or resize into a
 * new wanted place.
 */
#include "platform/gui/fit/WindowFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// The width is widened to 64 bits before multiplying, so the area of two large rectangles cannot
// overflow an int. Rectangles that don't meet give 0.
qint64 fitCoverArea(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// Squared distance, enough for comparing and free of rounding; it is 0 for a point inside. QRect's
// right() and bottom() are the last pixels inside, so with an area spanning x 0 to 1919 a point at
// x 2000 gives dx 81.
qint64 fitDistanceToArea(const QPoint &p, const QRect &area)
{
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : std::max(0, p.x() - area.right());
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : std::max(0, p.y() - area.bottom());
    return dx * dx + dy * dy;
}

// Both passes compare strictly, so on a tie the earlier area stays. The result is -1 only when
// there is no area or all of them are empty, so a caller that gets an index can rely on a work
// area of at least one pixel.
int fitAreaIndex(const QVector<FitArea> &areas, const QRect &wanted)
{
    int best = -1;
    qint64 bestCover = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const qint64 cover = fitCoverArea(wanted, areas[i].work);
        if (cover > bestCover) {
            bestCover = cover;
            best = i;
        }
    }
    if (best >= 0) {
        return best;
    }
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < areas.size(); ++i) {
        if (areas[i].work.isEmpty()) {
            continue;
        }
        const qint64 d = fitDistanceToArea(wanted.center(), areas[i].work);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

// Rounds to the nearest pixel, halves away from zero: 25 at factor 1.5 is 37.5 and becomes 38.
int scaled(int value, double factor)
{
    return static_cast<int>(std::lround(value * factor));
}

// Sizes given at scale 1.0 and shown at 2.0 get factor 2; a wantedScale of 0 leaves them as they
// are.
double factorFor(const FitWindow &window, double shownScale)
{
    return window.wantedScale > 0 ? shownScale / window.wantedScale : 1.0;
}

// The window's measures on its screen.
struct Measures {
    QRect area;
    int width = 0;
    int fullHeight = 0; // unfolded, cut to the area
    int leastHeight = 0; // the least an anchored body is cut to
    int strip = 1;       // its title strip's height
    bool anchored = false;

    // With an area ending at y 999, a full height of 600 and a least height of 200, a top at 700
    // leaves room for 300, which is the height shown. A top at 900 would still give 200 and hang
    // out of the area; lowestTop(), here 800, is what keeps tops from getting there.
    int heightAt(int top) const
    {
        if (!anchored) {
            return fullHeight;
        }
        const int room = area.bottom() + 1 - top;
        return std::max(leastHeight, std::min(fullHeight, room));
    }
    int lowestTop() const { return area.bottom() + 1 - (anchored ? leastHeight : fullHeight); }
    int rightmostLeft() const { return area.right() + 1 - width; }
    QRect at(int x, int y) const { return QRect(x, y, width, heightAt(y)); }
};

// The area must not be empty, or the strip height would come out as 0. A folded window returns
// early with `anchored` still false, so its height is the strip's at any top.
Measures measuresOf(const FitWindow &window, const QRect &area, double factor)
{
    Measures m;
    m.area = area;
    // Never below its least size, where the area has room for that.
    const QSize wanted(std::max(scaled(window.wanted.width(), factor), scaled(window.least.width(), factor)),
                       std::max(scaled(window.wanted.height(), factor), scaled(window.least.height(), factor)));
    const int strip = std::min(std::max(scaled(window.strip, factor), 1), area.height());
    m.strip = strip;
    m.width = std::max(1, std::min(wanted.width(), area.width()));
    if (window.folded) {
        m.fullHeight = strip;
        m.leastHeight = strip;
        return m;
    }
    m.fullHeight = std::max(1, std::min(wanted.height(), area.height()));
    m.anchored = window.anchored;
    // Twice the strip leaves a body at least as high as the strip itself: a strip of 30 with a
    // least height of 40 gives 60. The next line caps this at the full height, which keeps
    // leastHeight from exceeding fullHeight.
    const int least = std::max(scaled(window.least.height(), factor), 2 * strip);
    m.leastHeight = std::min(m.fullHeight, least);
    return m;
}

// What the windows under the one being placed ask of it, and the windows
// above it that stand where the user put them.
struct Under {
    // Strips and handles grow with each window placed, while standingAbove is rebuilt for each
    // window.
    QVector<QRect> strips;
    QVector<QRect> handles;
    QVector<QRect> standingAbove;
};

bool coversAny(const QRect &rect, const QVector<QRect> &parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const QRect &p) { return rect.intersects(p); });
}

int countCovered(const QRect &rect, const QVector<QRect> &parts)
{
    return static_cast<int>(std::count_if(parts.begin(), parts.end(), [&](const QRect &p) { return rect.intersects(p); }));
}

qint64 coveredArea(const QRect &rect, const QVector<QRect> &parts)
{
    qint64 sum = 0;
    for (const QRect &p : parts) {
        sum += fitCoverArea(rect, p);
    }
    return sum;
}

// Takes 64-bit values because a part's edge plus or minus a size may leave the int range before
// the clamp. Expects low not to exceed high.
void addClamped(std::vector<int> &values, qint64 v, int low, int high)
{
    values.push_back(static_cast<int>(std::max<qint64>(low, std::min<qint64>(high, v))));
}

// Clamping sends many values to the same edge; dropping repeats keeps the grid of x times y small.
void sortUnique(std::vector<int> &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The places worth trying: where the window meets the area's edges, lies
// against an edge of a part it must keep clear of, or lies in line with the
// wanted place. The nearest clear place, and the place hiding the fewest
// parts, is always one of these.
struct Candidate {
    qint64 distance;
    int x;
    int y;
};

// Crosses all useful x values with all useful y values. `parts` must be cleared by the whole
// window, so its height counts above them; `overStrip` only by the window's own strip, so there
// m.strip is used. Every value is clamped, so the candidates stay within the area and the list is
// never empty.
std::vector<Candidate> candidatesFor(const Measures &m, const QPoint &wanted, const QVector<QRect> &parts,
                                     const QVector<QRect> &overStrip = {})
{
    const int left = m.area.left();
    const int right = std::max(left, m.rightmostLeft());
    const int top = m.area.top();
    const int bottom = std::max(top, m.lowestTop());
    std::vector<int> xs{left, right};
    std::vector<int> ys{top, bottom};
    addClamped(xs, wanted.x(), left, right);
    addClamped(ys, wanted.y(), top, bottom);
    // The lowest top at which an anchored window still shows its full height; further down its
    // body is cut.
    addClamped(ys, qint64(m.area.bottom()) + 1 - m.fullHeight, top, bottom);
    for (const QRect &p : parts) {
        addClamped(xs, qint64(p.left()) - m.width, left, right);
        addClamped(xs, qint64(p.right()) + 1, left, right);
        addClamped(ys, qint64(p.bottom()) + 1, top, bottom);
        addClamped(ys, qint64(p.top()) - m.fullHeight, top, bottom);
        addClamped(ys, qint64(p.top()) - m.leastHeight, top, bottom);
    }
    for (const QRect &p : overStrip) {
        addClamped(xs, qint64(p.left()) - m.width, left, right);
        addClamped(xs, qint64(p.right()) + 1, left, right);
        addClamped(ys, qint64(p.bottom()) + 1, top, bottom);
        addClamped(ys, qint64(p.top()) - m.strip, top, bottom);
    }
    sortUnique(xs);
    sortUnique(ys);
    std::vector<Candidate> out;
    out.reserve(xs.size() * ys.size());
    for (int x : xs) {
        for (int y : ys) {
            const qint64 dx = qint64(x) - wanted.x();
            const qint64 dy = qint64(y) - wanted.y();
            out.push_back({dx * dx + dy * dy, x, y});
        }
    }
    // No two candidates share both x and y, so this order is total and the result doesn't depend
    // on how std::sort treats equals.
    std::sort(out.begin(), out.end(), [](const Candidate &a, const Candidate &b) {
        if (a.distance != b.distance) {
            return a.distance < b.distance;
        }
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

// For an anchored window lowestTop() counts only the least height, so a wanted place where the
// body gets cut still fits.
bool fitsIn(const Measures &m, int x, int y)
{
    return x >= m.area.left() && x <= m.rightmostLeft() && y >= m.area.top() && y <= m.lowestTop();
}

// Tries the wanted place first, then ever weaker demands. Candidates come sorted by distance, so
// the first one that passes is the nearest.
QRect placeOne(const FitWindow &window, const Measures &m, const Under &under)
{
    const QPoint wanted = window.wanted.topLeft();
    if (fitsIn(m, wanted.x(), wanted.y())) {
        const QRect there = m.at(wanted.x(), wanted.y());
        if (window.byUser || !coversAny(there, under.strips)) {
            return there;
        }
    }
    if (!under.standingAbove.isEmpty()) {
        // It moves: where its own strip stays clear of the windows above it
        // that stand where the user put them too, when there is such a place.
        for (const Candidate &c : candidatesFor(m, wanted, under.strips, under.standingAbove)) {
            const QRect r = m.at(c.x, c.y);
            // Only the window's own strip is tested against the windows above; its body may lie
            // under them.
            if (!coversAny(r, under.strips) && !coversAny(QRect(r.topLeft(), QSize(r.width(), m.strip)), under.standingAbove)) {
                return r;
            }
        }
    }
    const std::vector<Candidate> clearTries = candidatesFor(m, wanted, under.strips);
    for (const Candidate &c : clearTries) {
        const QRect r = m.at(c.x, c.y);
        if (!coversAny(r, under.strips)) {
            return r;
        }
    }
    // Every place covers a strip: the one hiding the fewest handles, then
    // the least of the strips, then the nearest.
    const std::vector<Candidate> tries = candidatesFor(m, wanted, under.strips + under.handles);
    QRect best;
    int bestHandles = std::numeric_limits<int>::max();
    qint64 bestStrips = std::numeric_limits<qint64>::max();
    for (const Candidate &c : tries) {
        const QRect r = m.at(c.x, c.y);
        const int handles = countCovered(r, under.handles);
        const qint64 strips = coveredArea(r, under.strips);
        // Strict comparisons keep the earlier, nearer candidate on a full tie. The first candidate
        // always beats the starting limits, so `best` is set.
        if (handles < bestHandles || (handles == bestHandles && strips < bestStrips)) {
            best = r;
            bestHandles = handles;
            bestStrips = strips;
        }
    }
    return best;
}

} // namespace

// Uses the same scaling as measuresOf, but caps the height at the shown rectangle, so the strip
// never reaches outside the window.
QRect stripOf(const FitWindow &window, const FitShown &shown)
{
    const double factor = factorFor(window, shown.scale);
    const int height = std::min(std::max(scaled(window.strip, factor), 1), shown.rect.height());
    return QRect(shown.rect.topLeft(), QSize(shown.rect.width(), height));
}

QVector<QRect> handlesOf(const FitWindow &window, const FitShown &shown)
{
    const QRect strip = stripOf(window, shown);
    const double factor = factorFor(window, shown.scale);
    QVector<QRect> out;
    for (const StripHandle &h : window.handles) {
        const int width = scaled(h.width, factor);
        const int offset = scaled(h.offset, factor);
        // For a strip spanning x 100 to 499, a handle with offset 10 and width 20 from the right
        // starts at 470 and ends at 489, leaving 10 pixels to the strip's end. The intersection
        // then cuts off what a narrow window doesn't show.
        const int x = h.fromRight ? strip.right() + 1 - offset - width : strip.left() + offset;
        const QRect part = QRect(x, strip.top(), width, strip.height()).intersected(strip);
        if (!part.isEmpty()) {
            out.append(part);
        }
    }
    return out;
}

QVector<FitShown> fitWindows(const QVector<FitArea> &areas, const QVector<FitWindow> &bottomToTop)
{
    QVector<FitShown> shown;
    shown.reserve(bottomToTop.size());
    Under under;
    const double primaryScale = areas.isEmpty() ? 1.0 : areas.first().scale;
    // The windows that stand where the user put them whatever lies under them:
    // placed by the user, and fitting there.
    QVector<QRect> standing(bottomToTop.size());
    // Needs its own pass, since a lower window must know of the standing ones above before their
    // turn comes. The rectangle stored here is the one placeOne returns later, as both use the
    // same measures and test; a change to one must be made to the other.
    for (int i = 0; i < bottomToTop.size(); ++i) {
        const FitWindow &window = bottomToTop[i];
        const int a = fitAreaIndex(areas, window.wanted);
        if (!window.byUser || a < 0) {
            continue;
        }
        const double scale = window.followsPrimary ? primaryScale : areas[a].scale;
        const Measures m = measuresOf(window, areas[a].work, factorFor(window, scale));
        if (fitsIn(m, window.wanted.x(), window.wanted.y())) {
            standing[i] = m.at(window.wanted.x(), window.wanted.y());
        }
    }
    for (int index = 0; index < bottomToTop.size(); ++index) {
        const FitWindow &window = bottomToTop[index];
        under.standingAbove.clear();
        for (int j = index + 1; j < bottomToTop.size(); ++j) {
            if (!standing[j].isNull()) {
                under.standingAbove.append(standing[j]);
            }
        }
        FitShown s;
        s.area = fitAreaIndex(areas, window.wanted);
        if (s.area < 0) {
            // Showing at the wanted scale makes the factor 1, so sizes pass through unchanged when
            // there is no usable area.
            s.scale = window.wantedScale > 0 ? window.wantedScale : 1.0;
            s.rect = window.wanted;
            if (window.folded) {
                s.rect.setHeight(std::max(scaled(window.strip, factorFor(window, s.scale)), 1));
            }
        } else {
            const FitArea &area = areas[s.area];
            s.scale = window.followsPrimary ? primaryScale : area.scale;
            const Measures m = measuresOf(window, area.work, factorFor(window, s.scale));
            s.rect = placeOne(window, m, under);
        }
        // Must follow the choice of s.rect: the next windows up have to avoid the strip where it
        // is shown, not where it was wanted.
        under.strips.append(stripOf(window, s));
        under.handles += handlesOf(window, s);
        shown.append(s);
    }
    return shown;
}

// Takes only the corner from `shown`. A window wanting 800x600 but cut to 800x400 still wants
// 800x600 after the move.
WantedPlace movedByUser(const WantedPlace &wanted, const QRect &shown)
{
    WantedPlace moved = wanted;
    moved.rect.moveTopLeft(shown.topLeft());
    moved.byUser = true;
    return moved;
}

// Example: 800x600 wanted at scale 1.0, shown as 1200x900 at 1.5, and pulled to a width of 1300.
// The width becomes 1300, the height is carried to 900, and the new scale is 1.5.
WantedPlace resizedByUser(const WantedPlace &wanted, const QRect &before, const QRect &after, bool folded, double scale)
{
    WantedPlace resized = wanted;
    // An extent the pull left keeps what the window wanted, given at the old
    // scale: carried to the scale the rest is now given at.
    const double carry = wanted.scale > 0 && scale > 0 ? scale / wanted.scale : 1.0;
    const int width = after.width() != before.width() ? after.width() : scaled(wanted.rect.width(), carry);
    const int height =
        !folded && after.height() != before.height() ? after.height() : scaled(wanted.rect.height(), carry);
    resized.rect = QRect(after.topLeft(), QSize(width, height));
    // A scale of 0 marks a window that doesn't scale, and must stay 0 for it to remain so.
    if (wanted.scale > 0) {
        resized.scale = scale;
    }
    resized.byUser = true;
    return resized;
}

} // namespace platform

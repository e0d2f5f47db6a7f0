/*
 * Judges a fitted window layout by working out independently where the windows should stand and
 * comparing that with what is shown. A window's wanted rectangle picks its area, the area's scale
 * turns wanted sizes into a Body, and the place rules search that Body's possible positions for a
 * better one. Those rules pass a lambda to judgeEach, which checks the counts, reads strips and
 * handles from the shown rectangles and hands over one Seen per window. Lower indices lie lower in
 * the stack, so a window answers for the strips before it. An empty string means that a rule
 * holds; otherwise the text describes the first breach.
 */
#include "fit/WindowFitJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

namespace fitprop {

using platform::FitArea;
using platform::FitShown;
using platform::FitWindow;
using platform::StripHandle;
using platform::WantedPlace;

namespace judging {

// Rectangles as the judge reads them: half-open spans of pixels.
qint64 rightOf(const QRect &r) { return qint64(r.x()) + r.width(); }
// One past the last row, unlike QRect::bottom(), which is the last row itself. The sum is made in
// 64 bits so that a rectangle near the end of the int range does not overflow.
qint64 bottomOf(const QRect &r) { return qint64(r.y()) + r.height(); }
bool whole(const QRect &r) { return r.width() > 0 && r.height() > 0; }

// Sharing an edge is not meeting: spans 0 to 100 and 100 to 200 have no pixel in common because
// the ends are excluded. An empty rectangle meets nothing, even when its corner lies inside the
// other.
bool meets(const QRect &a, const QRect &b)
{
    return whole(a) && whole(b) && a.x() < rightOf(b) && b.x() < rightOf(a) && a.y() < bottomOf(b) && b.y() < bottomOf(a);
}

qint64 overlapOf(const QRect &a, const QRect &b)
{
    // Without this test, two rectangles apart on both axes would give two negative sides, whose
    // product is positive.
    if (!meets(a, b)) {
        return 0;
    }
    const qint64 w = std::min(rightOf(a), rightOf(b)) - std::max(a.x(), b.x());
    const qint64 h = std::min(bottomOf(a), bottomOf(b)) - std::max(a.y(), b.y());
    return w * h;
}

QRect commonOf(const QRect &a, const QRect &b)
{
    const qint64 l = std::max(a.x(), b.x());
    const qint64 t = std::max(a.y(), b.y());
    const qint64 r = std::min(rightOf(a), rightOf(b));
    const qint64 d = std::min(bottomOf(a), bottomOf(b));
    // Also taken when the two only touch, so callers can test the result with whole() and never
    // see negative sizes.
    if (r <= l || d <= t) {
        return QRect();
    }
    return QRect(int(l), int(t), int(r - l), int(d - t));
}

// An empty inner rectangle lies in nothing, so a window shown without a size fails the inside rule
// as well.
bool liesIn(const QRect &inner, const QRect &outer)
{
    return whole(inner) && inner.x() >= outer.x() && inner.y() >= outer.y() && rightOf(inner) <= rightOf(outer) &&
           bottomOf(inner) <= bottomOf(outer);
}

// Rounds to the nearest pixel with halves away from zero: 25 at a factor of 0.5 is 12.5 and
// becomes 13. Expected sizes are compared exactly, so another rounding here would report a
// difference of one pixel.
int px(int value, double factor) { return int(std::lround(value * factor)); }

// A window that follows the primary takes the first area's scale wherever it stands. The list must
// not be empty, and for other windows the index must name one of its entries.
double scaleOn(const QVector<FitArea> &areas, const FitWindow &w, int area)
{
    return w.followsPrimary ? areas.first().scale : areas[area].scale;
}

// Wanted sizes are in pixels at wantedScale, so 400 wanted at scale 1 becomes 800 on an area at
// scale 2. A wantedScale of zero or less means the sizes are used as they are.
double factorAt(const FitWindow &w, double scale) { return w.wantedScale > 0 ? scale / w.wantedScale : 1.0; }

// Chooses the area that holds most of the wanted rectangle, or the one nearest its centre if it
// touches none. The result is -1 only when no area has a size, which is why callers can give the
// chosen work area to bodyOf.
int areaOf(const QVector<FitArea> &areas, const QRect &wanted)
{
    int best = -1;
    qint64 most = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const qint64 cover = overlapOf(wanted, areas[i].work);
        // The strict comparison leaves an equal share with the earlier area, so two mirrored
        // screens resolve to the first in the list.
        if (cover > most) {
            most = cover;
            best = i;
        }
    }
    // The distance search below is only for a rectangle that overlaps no area, which includes one
    // without a size.
    if (best >= 0) {
        return best;
    }
    const QPoint c = wanted.center();
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < areas.size(); ++i) {
        const QRect &a = areas[i].work;
        if (!whole(a)) {
            continue;
        }
        // Distance to the nearest column of the area, zero within it. The last column is one less
        // than rightOf: for an area from 0 with width 1920, a centre at 1930 is 1930 - 1919 = 11
        // away.
        const qint64 dx = c.x() < a.x() ? a.x() - c.x() : std::max<qint64>(0, c.x() - (rightOf(a) - 1));
        const qint64 dy = c.y() < a.y() ? a.y() - c.y() : std::max<qint64>(0, c.y() - (bottomOf(a) - 1));
        // Squared distances order the same as real ones and stay whole numbers, so ties are exact
        // and go to the earlier area.
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            best = i;
        }
    }
    return best;
}

// A window's measures on its area: its width, its whole (unfolded, cut)
// height, and for one that hangs from its strip the least it is cut to.
struct Body {
    QRect area;
    int width = 0;
    int full = 0;
    int least = 0;
    int strip = 1;
    bool hangs = false;

    int heightAt(qint64 top) const
    {
        // A hanging window is cut by the bottom of its area but not below its least height. With
        // the area's bottom at 1000, least 60 and full 400, a top at 700 gives 300 and a top at
        // 960 gives 60, which then sticks out by 20. The clamp needs least to be no more than
        // full, which bodyOf ensures.
        return hangs ? int(std::clamp<qint64>(bottomOf(area) - top, least, full)) : full;
    }
    QRect at(int x, int y) const { return QRect(x, y, width, heightAt(y)); }
    // Uses the height the window would have at that top, so a hanging window can fit at a place
    // where its full height would not.
    bool fitsAt(const QPoint &p) const { return liesIn(at(p.x(), p.y()), area); }
    int left() const { return area.x(); }
    int right() const { return int(rightOf(area) - width); } // the rightmost left edge
    int top() const { return area.y(); }
    int lowest() const { return int(bottomOf(area) - (hangs ? least : full)); } // the lowest top
};

// Turns wanted sizes into pixels on the given area. That area must have a size, because the clamps
// to its width and height need an upper bound of at least 1; areaOf picks no other kind.
Body bodyOf(const Layout &layout, int i, int area)
{
    const FitWindow &w = layout.windows[i];
    const QRect work = layout.areas[area].work;
    const double f = factorAt(w, scaleOn(layout.areas, w, area));
    Body b;
    b.area = work;
    // Never below its least width, where the area has room for that.
    b.width = std::clamp(std::max(px(w.wanted.width(), f), px(w.least.width(), f)), 1, work.width());
    const int strip = std::clamp(px(w.strip, f), 1, work.height());
    b.strip = strip;
    // A folded window is its strip and nothing more. It leaves hangs false even if the window is
    // anchored, so its height is the same at any top.
    if (w.folded) {
        b.full = strip;
        b.least = strip;
        return b;
    }
    b.full = std::clamp(std::max(px(w.wanted.height(), f), px(w.least.height(), f)), 1, work.height());
    b.hangs = w.anchored;
    // A hanging window keeps at least twice its strip's height, so some of its content shows below
    // the strip, unless its full height is less. With a strip of 30, a least height of 40 and a
    // full height of 400, this gives 60; with a full height of 50 it gives 50.
    b.least = std::min(b.full, std::max(px(w.least.height(), f), 2 * strip));
    return b;
}

// The strip is the top part of the window as shown. It is at least 1 px high but no higher than
// the window, so a window cut very short is all strip.
QRect stripAt(const FitWindow &w, const QRect &rect, double scale)
{
    const int height = std::min(std::max(px(w.strip, factorAt(w, scale)), 1), rect.height());
    return QRect(rect.topLeft(), QSize(rect.width(), height));
}

// The handles as they appear in the strip, in the order of the window's list. Parts outside the
// strip are cut off and a handle wholly outside is dropped, so an index here need not match the
// one in w.handles.
QVector<QRect> handlesAt(const FitWindow &w, const QRect &rect, double scale)
{
    const QRect strip = stripAt(w, rect, scale);
    const double f = factorAt(w, scale);
    QVector<QRect> out;
    for (const StripHandle &h : w.handles) {
        const int width = px(h.width, f);
        const int offset = px(h.offset, f);
        // From the right, the offset is the gap between the handle's right edge and the strip's:
        // with the strip ending at 500, offset 10 and width 40, the handle starts at 450.
        const qint64 x = h.fromRight ? rightOf(strip) - offset - width : qint64(strip.x()) + offset;
        const QRect part = commonOf(QRect(int(x), strip.y(), width, strip.height()), strip);
        if (whole(part)) {
            out.append(part);
        }
    }
    return out;
}

// What the judge makes of a fitted layout before judging a window: each
// window's area, and the strips and handles of the windows as shown.
struct Reading {
    std::vector<int> area;
    std::vector<QRect> strip;
    std::vector<QVector<QRect>> handles;

    // Keeps the windows' order, so an index into the result is also the index of the window that
    // owns the strip.
    QVector<QRect> stripsUnder(int i) const { return QVector<QRect>(strip.begin(), strip.begin() + i); }
    QVector<QRect> handlesUnder(int i) const
    {
        QVector<QRect> out;
        for (int j = 0; j < i; ++j) {
            out += handles[size_t(j)];
        }
        return out;
    }
};

// Strips and handles come from the shown rectangles, but the area comes from the wanted one. A
// window is therefore judged against where those under it really stand, right or wrong. There must
// be a shown entry for each window, so the counts are compared before this is called.
Reading readingOf(const Layout &layout, const Shown &shown)
{
    Reading r;
    for (int i = 0; i < layout.windows.size(); ++i) {
        const FitWindow &w = layout.windows[i];
        const int a = areaOf(layout.areas, w.wanted);
        const double scale = scaleOn(layout.areas, w, a);
        r.area.push_back(a);
        r.strip.push_back(stripAt(w, shown[i].rect, scale));
        r.handles.push_back(handlesAt(w, shown[i].rect, scale));
    }
    return r;
}

// Gives the lowest index met, or -1. Since strips are listed in window order, that is the lowest
// window whose strip is covered.
int firstMet(const QRect &rect, const QVector<QRect> &parts)
{
    for (int j = 0; j < parts.size(); ++j) {
        if (meets(rect, parts[j])) {
            return j;
        }
    }
    return -1;
}

// A place judged: its top-left corner, its distance (squared) from the
// wanted place, and what it hides of the strips under it.
struct Spot {
    int x = 0;
    int y = 0;
    qint64 distance = 0;
    int handles = 0;
    qint64 cover = 0;
};

qint64 distanceOf(qint64 x, qint64 y, const QPoint &to)
{
    const qint64 dx = x - to.x();
    const qint64 dy = y - to.y();
    return dx * dx + dy * dy;
}

// At equal distance the higher place wins, then the one further left. Two different places are
// never equal under this order, so there is one right answer to compare a fit with.
bool nearer(const Spot &a, const Spot &b)
{
    if (a.distance != b.distance) {
        return a.distance < b.distance;
    }
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

// The order of the tests is the rule itself: one handle fewer outweighs any amount of strip
// covered, and distance decides only between places that hide equally much.
bool hidesLess(const Spot &a, const Spot &b)
{
    if (a.handles != b.handles) {
        return a.handles < b.handles;
    }
    if (a.cover != b.cover) {
        return a.cover < b.cover;
    }
    return nearer(a, b);
}

// The first top in [top, lowest] at which the window reaches below `edge`
// (covers the row `edge`), or lowest + 1. The bottom of a window never rises
// as its top goes down, whether it hangs or not.
qint64 firstReaching(const Body &b, qint64 edge)
{
    qint64 low = b.top();
    qint64 high = qint64(b.lowest()) + 1;
    while (low < high) {
        const qint64 mid = low + (high - low) / 2;
        if (mid + b.heightAt(mid) > edge) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// Takes the value just before a change as well as the change itself, since the best place can be
// on either side of it.
void addAround(std::vector<qint64> &values, qint64 v)
{
    values.push_back(v - 1);
    values.push_back(v);
}

// Values outside the range are moved to its nearest end rather than dropped, so an edge beyond the
// area still yields a place that can be tried.
std::vector<int> clampedUnique(std::vector<qint64> values, qint64 low, qint64 high)
{
    std::vector<int> out;
    for (qint64 v : values) {
        out.push_back(int(std::clamp(v, low, high)));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Adds evenly spaced values to those derived from edges. The step is a sixteenth of the range but
// at least 8, which bounds the work: 0 to 1600 gives 17 values, and 0 to 40 gives 6.
void addGrid(std::vector<qint64> &values, qint64 low, qint64 high)
{
    const qint64 step = std::max<qint64>(8, (high - low) / 16);
    for (qint64 v = low; v <= high; v += step) {
        values.push_back(v);
    }
}

// The tops worth trying: where the window's bottom or top meets an edge of
// a part (and with `everyBend`, where what it covers of a part stops growing,
// and where a hanging window's height stops following the room below).
std::vector<int> rowsFor(const Body &b, const QPoint &to, const QVector<QRect> &parts, bool everyBend)
{
    std::vector<qint64> ys{b.top(), b.lowest(), to.y()};
    for (const QRect &p : parts) {
        // The value before firstReaching is the lowest top that keeps the window above the part;
        // bottomOf on the next line is the first top that puts it wholly below.
        addAround(ys, firstReaching(b, p.y()));
        addAround(ys, bottomOf(p));
        if (everyBend) {
            addAround(ys, firstReaching(b, bottomOf(p)));
            addAround(ys, p.y());
            addAround(ys, p.y() + 1);
        }
    }
    if (everyBend && b.hangs) {
        // Above this top a hanging window has its full height; below it the height shrinks by a
        // pixel for each pixel down, until the least height is reached at the top added next.
        addAround(ys, bottomOf(b.area) - b.full);
        addAround(ys, bottomOf(b.area) - b.least);
    }
    addGrid(ys, b.top(), b.lowest());
    return clampedUnique(ys, b.top(), b.lowest());
}

// The column in [left, right] nearest `to` (the left one of two as near)
// outside every blocked span.
std::optional<int> nearestFreeColumn(int left, int right, int to, std::vector<std::pair<qint64, qint64>> blocked)
{
    // The walk below needs the spans ordered by their start. They include both ends and may
    // overlap, and `from` is the first column not yet ruled out.
    std::sort(blocked.begin(), blocked.end());
    std::optional<int> best;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    auto consider = [&](qint64 from, qint64 till) {
        if (from > till) {
            return;
        }
        const qint64 x = std::clamp<qint64>(to, from, till);
        const qint64 gap = x > to ? x - to : to - x;
        // Gaps are offered from left to right, so the strict comparison keeps the left one on a
        // tie. For columns 0 to 100, a wanted 50 and a blocked 40 to 60, both 39 and 61 are 11
        // away and 39 is kept.
        if (gap < bestGap) {
            bestGap = gap;
            best = int(x);
        }
    };
    qint64 from = left;
    for (const auto &span : blocked) {
        // A span that ends before `from` lies within ones already passed. Letting it through could
        // offer columns that an earlier, longer span blocks.
        if (span.second < from) {
            continue;
        }
        if (span.first > right) {
            break;
        }
        consider(from, std::min<qint64>(span.first - 1, right));
        from = std::max(from, span.second + 1);
    }
    consider(from, right);
    return best;
}

// The nearest place in the area at which the window covers none of
// `strips`, or none.
std::optional<Spot> nearestClear(const Body &b, const QPoint &to, const QVector<QRect> &strips,
                                 const QVector<QRect> &overStrip = {})
{
    if (b.right() < b.left() || b.lowest() < b.top()) {
        return std::nullopt;
    }
    // Testing a few rows is enough: when the wanted row is not free at some column, the nearest
    // free one lies next to an edge of a strip or at an end of the range.
    std::vector<int> rows = rowsFor(b, to, strips, false);
    for (const QRect &o : overStrip) {
        // Where its own strip's bottom or top meets an edge of one above.
        for (qint64 y : {qint64(o.y()) - b.strip, qint64(o.y()) - b.strip + 1, bottomOf(o) - 1, bottomOf(o)}) {
            rows.push_back(int(std::clamp<qint64>(y, b.top(), b.lowest())));
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::optional<Spot> best;
    for (int y : rows) {
        const int h = b.heightAt(y);
        std::vector<std::pair<qint64, qint64>> blocked;
        for (const QRect &s : strips) {
            if (s.y() < qint64(y) + h && y < bottomOf(s)) {
                // The left edges at which the window would cover this strip. A strip from 100 with
                // width 200 blocks a window 50 wide from 51 to 299: at 50 it ends where the strip
                // begins, and at 300 it starts after it.
                blocked.emplace_back(qint64(s.x()) - b.width + 1, rightOf(s) - 1);
            }
        }
        for (const QRect &o : overStrip) {
            // Only the window's own strip must stay clear of these rectangles, so the test uses
            // the strip's height; the rest of the window may lie under them.
            if (o.y() < qint64(y) + b.strip && y < bottomOf(o)) {
                blocked.emplace_back(qint64(o.x()) - b.width + 1, rightOf(o) - 1);
            }
        }
        // Within one row only the horizontal distance varies, so the nearest free column is the
        // row's best place and no other column needs a look.
        const std::optional<int> x = nearestFreeColumn(b.left(), b.right(), to.x(), blocked);
        if (!x) {
            continue;
        }
        Spot s;
        s.x = *x;
        s.y = y;
        s.distance = distanceOf(*x, y, to);
        // Rows are tried from top to bottom, not by distance, so each row's best must be compared
        // with the best so far.
        if (!best || nearer(s, *best)) {
            best = s;
        }
    }
    return best;
}

// Measures one place against the parts it is given. Handles are counted whole even if barely
// touched, and strips that overlap each other are each added, so pixels shared by two strips count
// twice.
Spot spotAt(const Body &b, int x, int y, const QPoint &to, const QVector<QRect> &strips, const QVector<QRect> &handles)
{
    const QRect r = b.at(x, y);
    Spot s;
    s.x = x;
    s.y = y;
    s.distance = distanceOf(x, y, to);
    for (const QRect &h : handles) {
        s.handles += meets(r, h) ? 1 : 0;
    }
    for (const QRect &p : strips) {
        s.cover += overlapOf(r, p);
    }
    return s;
}

// The place hiding the fewest handles, then the least strip, then the
// nearest: tried at every column and row where one of those can change.
Spot leastHiding(const Body &b, const QPoint &to, const QVector<QRect> &strips, const QVector<QRect> &handles)
{
    QVector<QRect> parts;
    for (const QRect &p : strips + handles) {
        // A part outside the area cannot be covered by a window that stays inside it, so it adds
        // no rows or columns to try.
        if (meets(p, b.area)) {
            parts.append(p);
        }
    }
    std::vector<qint64> xs{b.left(), b.right(), to.x()};
    for (const QRect &p : parts) {
        // Columns at which the cover of a part changes its course. For a part from 100 with width
        // 200 and a window 50 wide, first contact is at 51, the window lies wholly over the part
        // from 100, begins to leave it at 251 and is past it at 300.
        addAround(xs, qint64(p.x()) - b.width + 1);
        addAround(xs, qint64(p.x()) + 1);
        addAround(xs, rightOf(p) - b.width + 1);
        addAround(xs, rightOf(p));
    }
    addGrid(xs, b.left(), b.right());
    const std::vector<int> columns = clampedUnique(xs, b.left(), b.right());
    // Starting from a real place means there is always an answer, even when nothing tried later is
    // better.
    Spot best = spotAt(b, b.left(), b.top(), to, strips, handles);
    for (int y : rowsFor(b, to, parts, true)) {
        const int h = b.heightAt(y);
        QVector<QRect> rowStrips;
        QVector<QRect> rowHandles;
        // All that the window can touch in this row, whichever column it takes. Filtering once per
        // row spares the inner loop the parts that would add nothing to any spot.
        const QRect band(b.left(), y, int(rightOf(b.area) - b.left()), h);
        for (const QRect &p : strips) {
            if (meets(band, p)) {
                rowStrips.append(p);
            }
        }
        for (const QRect &p : handles) {
            if (meets(band, p)) {
                rowHandles.append(p);
            }
        }
        for (int x : columns) {
            const Spot s = spotAt(b, x, y, to, rowStrips, rowHandles);
            if (hidesLess(s, best)) {
                best = s;
            }
        }
    }
    return best;
}

std::string windowText(const FitWindow &w)
{
    std::ostringstream out;
    out << "wants " << rectText(w.wanted);
    if (w.wantedScale > 0) {
        out << " at scale " << w.wantedScale;
    }
    out << ", strip " << w.strip;
    if (!w.least.isEmpty()) {
        out << ", least " << w.least.width() << "x" << w.least.height();
    }
    out << (w.folded ? ", folded" : "") << (w.anchored ? ", hangs from its strip" : "")
        << (w.byUser ? ", placed by the user" : "") << (w.followsPrimary ? ", follows the primary" : "");
    return out.str();
}

// Accepts an index outside the list and then prints only the number, because failure also
// describes windows that were given no valid area.
std::string areaText(const QVector<FitArea> &areas, int a)
{
    std::ostringstream out;
    out << "area " << a;
    if (a >= 0 && a < areas.size()) {
        out << " (" << rectText(areas[a].work) << " at scale " << areas[a].scale << ")";
    }
    return out.str();
}

// Gives both what the window wants and where it is shown, so a finding can be understood without
// the layout at hand. It reads shown[i], so the counts must have been compared first.
std::string failure(const std::string &where, const Layout &layout, const Shown &shown, int i, const std::string &what)
{
    std::ostringstream out;
    out << where << ": window " << i << " (" << windowText(layout.windows[i]) << ") shown at "
        << rectText(shown[i].rect) << " on " << areaText(layout.areas, shown[i].area) << ": " << what;
    return out.str();
}

// The checkers call this before indexing the shown list by window; carrying on after a mismatch
// could read past its end.
std::string countMismatch(const Layout &layout, const Shown &shown, const std::string &where)
{
    if (shown.size() == layout.windows.size()) {
        return {};
    }
    std::ostringstream out;
    out << where << ": " << shown.size() << " rectangles for " << layout.windows.size() << " windows";
    return out.str();
}

std::string placeText(const Spot &s)
{
    std::ostringstream out;
    out << s.x << "," << s.y;
    return out.str();
}

// One window as the checkers of its place see it: its measures on its area,
// its wanted and shown places, and the strips of the windows under it.
struct Seen {
    int index;
    const FitWindow &window;
    Body body;
    QPoint wanted;
    QRect rect;
    QVector<QRect> strips;
    QVector<QRect> standingAbove; // the windows above it standing where the user put them
    const Reading &reading;

    bool standsWhereTheUserPutIt() const
    {
        // All three parts matter: a user's place that no longer fits is no excuse for covering a
        // strip, nor is standing elsewhere when that place does fit.
        return window.byUser && body.fitsAt(wanted) && rect.topLeft() == wanted;
    }
};

// The first window `judge` finds fault with, described.
std::string judgeEach(const Layout &layout, const Shown &shown, const std::string &where,
                      const std::function<std::string(const Seen &)> &judge)
{
    if (std::string bad = countMismatch(layout, shown, where); !bad.empty()) {
        return bad;
    }
    const Reading reading = readingOf(layout, shown);
    // An entry stays empty unless its window was placed by the user and fits there; whole()
    // filters out the empty ones below.
    std::vector<QRect> standing(size_t(layout.windows.size()));
    for (int j = 0; j < layout.windows.size(); ++j) {
        const FitWindow &w = layout.windows[j];
        const int a = reading.area[size_t(j)];
        if (w.byUser && a >= 0) {
            const Body b = bodyOf(layout, j, a);
            if (b.fitsAt(w.wanted.topLeft())) {
                // Taken from the wanted place and not the shown one, so a window that the fit
                // misplaced does not change what is expected of those under it.
                standing[size_t(j)] = b.at(w.wanted.x(), w.wanted.y());
            }
        }
    }
    for (int i = 0; i < layout.windows.size(); ++i) {
        const FitWindow &w = layout.windows[i];
        QVector<QRect> above;
        for (int j = i + 1; j < layout.windows.size(); ++j) {
            if (whole(standing[size_t(j)])) {
                above.append(standing[size_t(j)]);
            }
        }
        const Seen seen{i, w, bodyOf(layout, i, reading.area[size_t(i)]), w.wanted.topLeft(), shown[i].rect,
                        reading.stripsUnder(i), above, reading};
        if (std::string what = judge(seen); !what.empty()) {
            return failure(where, layout, shown, i, what);
        }
    }
    return {};
}

} // namespace judging

using namespace judging;

std::string rectText(const QRect &rect)
{
    std::ostringstream out;
    out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    return out.str();
}

// The area follows from the wanted rectangle alone, so a window pushed aside by others must still
// be reported on the same area.
std::string checkArea(const Layout &layout, const Shown &shown, const std::string &where)
{
    if (std::string bad = countMismatch(layout, shown, where); !bad.empty()) {
        return bad;
    }
    for (int i = 0; i < layout.windows.size(); ++i) {
        const int a = areaOf(layout.areas, layout.windows[i].wanted);
        if (shown[i].area != a) {
            return failure(where, layout, shown, i, "its wanted rectangle belongs to " + areaText(layout.areas, a));
        }
    }
    return {};
}

std::string checkSize(const Layout &layout, const Shown &shown, const std::string &where)
{
    if (std::string bad = countMismatch(layout, shown, where); !bad.empty()) {
        return bad;
    }
    for (int i = 0; i < layout.windows.size(); ++i) {
        const FitWindow &w = layout.windows[i];
        const int a = areaOf(layout.areas, w.wanted);
        const double scale = scaleOn(layout.areas, w, a);
        // Exact comparison works because the expected scale is read straight from an area and not
        // calculated.
        if (shown[i].scale != scale) {
            std::ostringstream out;
            out << "shown at scale " << shown[i].scale << " where its scale is " << scale;
            return failure(where, layout, shown, i, out.str());
        }
        const Body b = bodyOf(layout, i, a);
        const QRect &r = shown[i].rect;
        // The expected height is the one for the top actually shown, so a hanging window at a
        // wrong place but with the right height for it passes here and is left to the place rules.
        const QSize expected(b.width, b.heightAt(r.y()));
        if (r.size() != expected) {
            std::ostringstream out;
            out << "its size should be " << expected.width() << "x" << expected.height()
                << (w.folded ? " (folded: its strip's height)"
                    : b.hangs ? " (it hangs from its strip: the room below, within its least and whole heights)"
                              : " (its wanted size at its scale, cut to the area)");
            return failure(where, layout, shown, i, out.str());
        }
        const QRect strip = stripAt(w, r, scale);
        // Also holds the platform's own strip function to the judge's, since the place rules
        // measure cover with the judge's strips.
        if (platform::stripOf(w, shown[i]) != strip) {
            return failure(where, layout, shown, i,
                           "stripOf gives " + rectText(platform::stripOf(w, shown[i])) + ", its strip is " + rectText(strip));
        }
        const QVector<QRect> handles = handlesAt(w, r, scale);
        if (platform::handlesOf(w, shown[i]) != handles) {
            std::string listed;
            for (const QRect &h : handles) {
                listed += " " + rectText(h);
            }
            return failure(where, layout, shown, i, "handlesOf differs from its handles:" + listed);
        }
    }
    return {};
}

// Tests against the area the fit reports, after making sure the index is in range; whether that is
// the right area is for checkArea.
std::string checkInside(const Layout &layout, const Shown &shown, const std::string &where)
{
    if (std::string bad = countMismatch(layout, shown, where); !bad.empty()) {
        return bad;
    }
    for (int i = 0; i < layout.windows.size(); ++i) {
        const int a = shown[i].area;
        if (a < 0 || a >= layout.areas.size()) {
            return failure(where, layout, shown, i, "it is given no area");
        }
        if (!liesIn(shown[i].rect, layout.areas[a].work)) {
            return failure(where, layout, shown, i, "it does not lie wholly inside its area");
        }
    }
    return {};
}

std::string checkWantedPlace(const Layout &layout, const Shown &shown, const std::string &where)
{
    return judgeEach(layout, shown, where, [](const Seen &s) -> std::string {
        // A wanted place that does not fit demands nothing here, and where the window goes instead
        // is judged by the rules after this one.
        if (!s.body.fitsAt(s.wanted)) {
            return {};
        }
        const QRect there = s.body.at(s.wanted.x(), s.wanted.y());
        // Only a window the user did not place gives way to the strips under it; a place given by
        // the user holds even over a strip.
        if (!s.window.byUser && firstMet(there, s.strips) >= 0) {
            return {};
        }
        if (s.rect.topLeft() == s.wanted) {
            return {};
        }
        return "it fits at its wanted place " + rectText(there) +
               (s.window.byUser ? ", where the user put it" : ", covering no strip under it") + ", and should stand there";
    });
}

// Covering a strip is excused only if the window stands where the user put it or no place in the
// area is clear. How far away the clear place lies does not matter here.
std::string checkClearPlace(const Layout &layout, const Shown &shown, const std::string &where)
{
    return judgeEach(layout, shown, where, [](const Seen &s) -> std::string {
        const int covered = firstMet(s.rect, s.strips);
        if (covered < 0 || s.standsWhereTheUserPutIt()) {
            return {};
        }
        if (const std::optional<Spot> clear = nearestClear(s.body, s.wanted, s.strips)) {
            return "it covers the strip " + rectText(s.strips[covered]) + " of window " + std::to_string(covered) +
                   ", though it would cover none at " + rectText(s.body.at(clear->x, clear->y));
        }
        return {};
    });
}

std::string checkNearest(const Layout &layout, const Shown &shown, const std::string &where)
{
    return judgeEach(layout, shown, where, [](const Seen &s) -> std::string {
        // This leaves windows that cover no strip and whose wanted place was either not given by
        // the user or no longer fits.
        if ((s.window.byUser && s.body.fitsAt(s.wanted)) || firstMet(s.rect, s.strips) >= 0) {
            return {}; // a place the user gave stands; one over a strip is judged by rules 5 and 7
        }
        if (s.rect.topLeft() == s.wanted && s.body.fitsAt(s.wanted)) {
            return {}; // nothing is nearer than the wanted place itself
        }
        // Where it can, it moves to a place whose own strip lies under none
        // of the windows above it standing where the user put them.
        std::optional<Spot> clear = nearestClear(s.body, s.wanted, s.strips, s.standingAbove);
        // Avoiding the windows above is a preference. When no place satisfies it, the nearest
        // place clear of the strips below is expected.
        if (!clear) {
            clear = nearestClear(s.body, s.wanted, s.strips);
        }
        Spot mine;
        mine.x = s.rect.x();
        mine.y = s.rect.y();
        mine.distance = distanceOf(s.rect.x(), s.rect.y(), s.wanted);
        const bool fits = s.body.fitsAt(s.rect.topLeft());
        if (!clear) {
            // The shown place covers no strip, so a search that finds nothing contradicts it. If
            // it does not fit the area there is no contradiction, and checkInside reports it.
            return fits ? "the judge found no clear place, yet this one is clear" : std::string();
        }
        if (nearer(*clear, mine)) {
            std::ostringstream out;
            out << "it would cover no strip at " << placeText(*clear) << ", " << std::sqrt(double(clear->distance))
                << " px from its wanted place, against " << std::sqrt(double(mine.distance)) << " px here"
                << (clear->distance == mine.distance ? " (as near, and higher or further left)" : "");
            return out.str();
        }
        // The shown place differs from the judge's and is not further away, so the two disagree.
        // This also catches a window that stands nearer only by putting its own strip under one
        // placed by the user.
        if ((clear->x != mine.x || clear->y != mine.y) && fits) {
            return "the judge's nearest clear place " + placeText(*clear) + " is further than this clear one";
        }
        return {};
    });
}

std::string checkFewestHandles(const Layout &layout, const Shown &shown, const std::string &where)
{
    return judgeEach(layout, shown, where, [](const Seen &s) -> std::string {
        // Uses the plain search without the windows above, because this rule applies only if no
        // place at all is clear of the strips.
        if (firstMet(s.rect, s.strips) < 0 || s.standsWhereTheUserPutIt() || nearestClear(s.body, s.wanted, s.strips)) {
            return {}; // clear, a place the user gave, or rule 5's case
        }
        const QVector<QRect> handles = s.reading.handlesUnder(s.index);
        const Spot best = leastHiding(s.body, s.wanted, s.strips, handles);
        const Spot mine = spotAt(s.body, s.rect.x(), s.rect.y(), s.wanted, s.strips, handles);
        // Both places are measured in the same way, and only a strictly better one counts as a
        // finding.
        if (!hidesLess(best, mine)) {
            return {};
        }
        std::ostringstream out;
        out << "every place covers a strip; at " << placeText(best) << " it would hide " << best.handles
            << " handles and " << best.cover << " px of strips, " << std::sqrt(double(best.distance))
            << " px from its wanted place, against " << mine.handles << " handles, " << mine.cover << " px, "
            << std::sqrt(double(mine.distance)) << " px here";
        return out.str();
    });
}

// The list is built on first use and shared afterwards. The rule numbers in the checkers' comments
// count from 1 in this order, so 5 is "clear place" and 7 is "fewest handles"; moving an entry
// makes those comments wrong.
const std::vector<LayoutRule> &layoutRules()
{
    static const std::vector<LayoutRule> rules{
        {"area", checkArea},
        {"size", checkSize},
        {"inside", checkInside},
        {"wanted place", checkWantedPlace},
        {"clear place", checkClearPlace},
        {"nearest", checkNearest},
        {"fewest handles", checkFewestHandles},
    };
    return rules;
}

// Fits the same layout twice and expects identical results, then fits it with no areas at all,
// where windows should simply show what they want.
std::string checkDeterministic(const Layout &layout, const Fit &fit, const std::string &where)
{
    const Shown first = fit(layout.areas, layout.windows);
    const Shown again = fit(layout.areas, layout.windows);
    if (std::string bad = countMismatch(layout, first, where); !bad.empty()) {
        return bad;
    }
    for (int i = 0; i < layout.windows.size(); ++i) {
        if (!whole(first[i].rect)) {
            return failure(where, layout, first, i, "an empty rectangle");
        }
        // The size test comes first so that a shorter second result is reported instead of being
        // indexed past its end.
        if (again.size() != first.size() || again[i].rect != first[i].rect || again[i].area != first[i].area ||
            again[i].scale != first[i].scale) {
            return failure(where, layout, first, i,
                           "the same call again shows it at " + (i < again.size() ? rectText(again[i].rect) : "nothing"));
        }
    }
    const Shown bare = fit({}, layout.windows);
    if (std::string bad = countMismatch(layout, bare, where + " without areas"); !bad.empty()) {
        return bad;
    }
    for (int i = 0; i < layout.windows.size(); ++i) {
        const FitWindow &w = layout.windows[i];
        QRect expected = w.wanted;
        // Without an area there is no scale to convert to, so the folded height is the strip as
        // stored, at least 1 px. The other expected values are the wanted ones, and the area is
        // -1.
        if (w.folded) {
            expected.setHeight(std::max(w.strip, 1));
        }
        if (bare[i].rect != expected || bare[i].area != -1) {
            return failure(where + " without areas", layout, bare, i, "it should show " + rectText(expected));
        }
    }
    return {};
}

// A move changes the corner and keeps the wanted size and its scale. A window wanting 800x600 but
// cut to 640x480 still wants 800x600 after a drag, and can regain it on a larger screen.
WantedPlace judgedMove(const WantedPlace &wanted, const QRect &shown)
{
    WantedPlace out = wanted;
    out.rect = QRect(shown.topLeft(), wanted.rect.size());
    out.byUser = true;
    return out;
}

// A side that was pulled takes its new shown length; the other keeps its wanted length, carried to
// the new scale. If 400x300 wanted at scale 1 is shown at scale 2 as 800x600 and its right edge is
// pulled to 900, the result is 900x600 at scale 2.
WantedPlace judgedResize(const WantedPlace &wanted, const QRect &before, const QRect &after, bool folded, double scale)
{
    const double carry = wanted.scale > 0 && scale > 0 ? scale / wanted.scale : 1.0;
    const bool widthPulled = after.width() != before.width();
    // A folded window shows only its strip, so a change in that height says nothing about the
    // height wanted when unfolded.
    const bool heightPulled = after.height() != before.height() && !folded;
    WantedPlace out = wanted;
    out.rect = QRect(after.topLeft(), QSize(widthPulled ? after.width() : px(wanted.rect.width(), carry),
                                            heightPulled ? after.height() : px(wanted.rect.height(), carry)));
    // The lengths above are now in pixels of the current scale, so that scale must be stored with
    // them. A window without a wanted scale stays without one, and its lengths were carried at a
    // factor of 1.
    out.scale = wanted.scale > 0 ? scale : 0.0;
    out.byUser = true;
    return out;
}

// Compares the rectangle, scale and user mark exactly, which suits results that differ by rounding
// alone: these count as wrong too.
std::string checkGesture(const char *gesture, const WantedPlace &expected, const WantedPlace &got, const std::string &where)
{
    if (got.rect == expected.rect && got.scale == expected.scale && got.byUser == expected.byUser) {
        return {};
    }
    std::ostringstream out;
    out << where << ": " << gesture << " left the window wanting " << rectText(got.rect) << " at scale " << got.scale
        << (got.byUser ? " placed by the user" : " not placed by the user") << "; it should want "
        << rectText(expected.rect) << " at scale " << expected.scale;
    return out.str();
}

// What is shown must depend only on the areas and on what the user's gestures left wanted, not on
// the screens passed through on the way. It first compares the wants held by the program, then the
// places with a fresh fit, and last the sizes with the room there is.
std::string checkNoHistory(const QVector<FitArea> &areas, const QVector<FitWindow> &byGestures,
                           const QVector<FitWindow> &wanted, const Shown &shown, const std::string &where)
{
    const Layout layout{areas, byGestures};
    if (wanted.size() != byGestures.size()) {
        return where + ": the program holds " + std::to_string(wanted.size()) + " windows for " +
               std::to_string(byGestures.size());
    }
    if (std::string bad = countMismatch(layout, shown, where); !bad.empty()) {
        return bad;
    }
    for (int i = 0; i < wanted.size(); ++i) {
        const FitWindow &a = wanted[i];
        const FitWindow &e = byGestures[i];
        // Checked before the places, so that a want altered by a screen change is reported as such
        // and not as a wrong position.
        if (a.wanted != e.wanted || a.wantedScale != e.wantedScale || a.byUser != e.byUser || a.folded != e.folded) {
            return failure(where, layout, shown, i,
                           "the program holds that it " + windowText(a) + ", where the user's gestures left it as above");
        }
    }
    const Shown fresh = platform::fitWindows(areas, byGestures);
    for (int i = 0; i < wanted.size(); ++i) {
        if (shown[i].rect != fresh[i].rect || shown[i].area != fresh[i].area) {
            return failure(where, layout, shown, i, "a fresh fit of this screen shows it at " + rectText(fresh[i].rect));
        }
    }
    for (int i = 0; i < wanted.size(); ++i) {
        const FitWindow &w = byGestures[i];
        const int a = areaOf(areas, w.wanted);
        // A folded window shows only its strip, and without an area there is no room to measure.
        if (w.folded || a < 0) {
            continue;
        }
        const QRect &work = areas[a].work;
        const double f = factorAt(w, scaleOn(areas, w, a));
        // What it was given, no smaller than its least size.
        const QSize given(std::max(px(w.wanted.width(), f), px(w.least.width(), f)),
                          std::max(px(w.wanted.height(), f), px(w.least.height(), f)));
        // A hanging window also needs the room below its shown top. With the area's bottom at 1000
        // and the top at 700, a given height of 400 has only 300, so a shorter window is no
        // finding.
        const bool room = given.width() >= 1 && given.height() >= 1 && given.width() <= work.width() &&
                          given.height() <= work.height() && (!w.anchored || bottomOf(work) - shown[i].rect.y() >= given.height());
        if (room && shown[i].rect.size() != given) {
            std::ostringstream out;
            out << "the screen has room for the " << given.width() << "x" << given.height() << " it was given";
            return failure(where, layout, shown, i, out.str());
        }
    }
    return {};
}

} // namespace fitprop

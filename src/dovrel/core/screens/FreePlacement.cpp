#include "dovrel/core/screens/FreePlacement.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kGap = 8;

qint64 coveredArea(const QRect &r, const QVector<QRect> &taken)
{
    qint64 sum = 0;
    for (const QRect &t : taken) {
        const QRect both = r.intersected(t);
        if (!both.isEmpty()) {
            sum += qint64(both.width()) * both.height();
        }
    }
    return sum;
}

// A small gap, so that windows do not touch what they avoid.
QVector<QRect> withGap(QVector<QRect> rects)
{
    for (QRect &r : rects) {
        r.adjust(-kGap, -kGap, kGap, kGap);
    }
    return rects;
}

// The free place of `preferred`'s size inside `area` nearest to it among the
// places that lie against an edge of the area or of what is taken on both
// axes: windows settled that way stand side by side and leave the rest of the
// area in one piece for the next. Invalid when there is none.
QRect snugPlacement(const QRect &preferred, const QRect &area, const QVector<QRect> &taken)
{
    const int w = preferred.width();
    const int h = preferred.height();
    std::vector<int> xs{area.left(), area.right() + 1 - w};
    std::vector<int> ys{area.top(), area.bottom() + 1 - h};
    for (const QRect &t : taken) {
        xs.push_back(t.right() + 1);
        xs.push_back(t.left() - w);
        ys.push_back(t.bottom() + 1);
        ys.push_back(t.top() - h);
    }
    for (std::vector<int> *values : {&xs, &ys}) {
        std::sort(values->begin(), values->end());
        values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    QRect best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const int x : xs) {
        if (x < area.left() || x + w - 1 > area.right()) {
            continue;
        }
        for (const int y : ys) {
            if (y < area.top() || y + h - 1 > area.bottom()) {
                continue;
            }
            const QRect candidate(x, y, w, h);
            const double distance = std::hypot(double(x - preferred.x()), double(y - preferred.y()));
            if (distance < bestDistance && coveredArea(candidate, taken) == 0) {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    return best;
}

} // namespace

QRect freePlacement(const QRect &preferred, const QRect &area, const QVector<QRect> &taken, int step)
{
    if (area.isEmpty() || preferred.isEmpty() || preferred.width() > area.width() ||
        preferred.height() > area.height()) {
        return preferred;
    }
    if (area.contains(preferred) && coveredArea(preferred, taken) == 0) {
        return preferred;
    }
    step = std::max(1, step);
    const QSize size = preferred.size();
    const int spanX = area.width() - size.width();
    const int spanY = area.height() - size.height();
    QRect best = preferred;
    double bestDistance = std::numeric_limits<double>::max();
    QRect leastCovered;
    qint64 leastArea = std::numeric_limits<qint64>::max();
    double leastDistance = std::numeric_limits<double>::max();
    for (int dy = 0; dy <= spanY + step - 1; dy += step) {
        const int y = area.top() + std::min(dy, spanY);
        for (int dx = 0; dx <= spanX + step - 1; dx += step) {
            const int x = area.left() + std::min(dx, spanX);
            const QRect candidate(QPoint(x, y), size);
            const double distance = std::hypot(double(x - preferred.x()), double(y - preferred.y()));
            const qint64 covered = coveredArea(candidate, taken);
            if (covered == 0 && distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
            if (covered < leastArea || (covered == leastArea && distance < leastDistance)) {
                leastCovered = candidate;
                leastArea = covered;
                leastDistance = distance;
            }
        }
    }
    if (bestDistance < std::numeric_limits<double>::max()) {
        return best;
    }
    return leastCovered.isValid() ? leastCovered : preferred;
}

namespace {

// How much of what matters a place hides: what is never to be covered
// first, then what must stay in sight, then everything taken, then how far it
// lies from the preferred place.
struct Hiding {
    qint64 never = std::numeric_limits<qint64>::max();
    qint64 keep = std::numeric_limits<qint64>::max();
    qint64 taken = std::numeric_limits<qint64>::max();
    double distance = std::numeric_limits<double>::max();
    bool operator<(const Hiding &o) const
    {
        if (never != o.never) {
            return never < o.never;
        }
        if (keep != o.keep) {
            return keep < o.keep;
        }
        if (taken != o.taken) {
            return taken < o.taken;
        }
        return distance < o.distance;
    }
};

// The positions tried along one axis: a grid of `step` from `low` to `high`
// and every edge of what is taken that a window of `extent` can lie against.
std::vector<int> axisCandidates(int low, int high, int step, int extent, const QVector<QRect> &rects, bool horizontal)
{
    std::vector<int> values;
    for (int v = low; v < high + step; v += step) {
        values.push_back(std::min(v, high));
    }
    for (const QRect &r : rects) {
        values.push_back(horizontal ? r.right() + 1 : r.bottom() + 1);
        values.push_back((horizontal ? r.left() : r.top()) - extent);
    }
    std::vector<int> inside;
    for (const int v : values) {
        if (v >= low && v <= high) {
            inside.push_back(v);
        }
    }
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    return inside;
}

} // namespace

QRect leastHidingPlacement(const QRect &preferred, const QRect &area, const QVector<QRect> &taken,
                           const QVector<QRect> &keepClear, int step, const QVector<QRect> &neverCover)
{
    if (area.isEmpty() || preferred.isEmpty() || preferred.width() > area.width() ||
        preferred.height() > area.height()) {
        return preferred;
    }
    if (area.contains(preferred) && coveredArea(preferred, taken) == 0) {
        return preferred;
    }
    const QRect snug = snugPlacement(preferred, area, taken);
    if (snug.isValid()) {
        return snug;
    }
    step = std::max(1, step);
    const int w = preferred.width();
    const int h = preferred.height();
    const QVector<QRect> edges = taken + keepClear;
    const std::vector<int> xs = axisCandidates(area.left(), area.right() + 1 - w, step, w, edges, true);
    const std::vector<int> ys = axisCandidates(area.top(), area.bottom() + 1 - h, step, h, edges, false);
    QRect best = preferred;
    Hiding bestHiding;
    for (const int y : ys) {
        for (const int x : xs) {
            const QRect candidate(x, y, w, h);
            Hiding hiding;
            hiding.never = coveredArea(candidate, neverCover);
            if (bestHiding.never < hiding.never) {
                continue;
            }
            hiding.keep = coveredArea(candidate, keepClear);
            if (bestHiding.never == hiding.never && bestHiding.keep < hiding.keep) {
                continue;
            }
            hiding.taken = coveredArea(candidate, taken);
            hiding.distance = std::hypot(double(x - preferred.x()), double(y - preferred.y()));
            if (hiding < bestHiding) {
                best = candidate;
                bestHiding = hiding;
            }
        }
    }
    return best;
}

namespace {

const char *const kProvisionalPreferred = "dvFirstPlacePreferred";
const char *const kProvisionalArea = "dvFirstPlaceArea";
const char *const kProvisionalAt = "dvFirstPlaceAt";
const char *const kSettling = "dvFirstPlaceSettling";
// A window placed while hidden: what it asked for and where it was put.
const char *const kShowPreferred = "dvFirstShowPreferred";
const char *const kShowArea = "dvFirstShowArea";
const char *const kShowAt = "dvFirstShowAt";

int placementStep(const QRect &preferred)
{
    return std::max(8, std::min(preferred.width(), preferred.height()) / 16);
}

// leastHidingPlacement of a window on `hub` (`window` left out), a small gap
// kept around everything where it can be. The gap never costs an item, a
// title or a tile: where only a place that keeps no gap around them leaves
// them all in sight, or hides less of them, the window takes that place.
QRect hideLeastOnHub(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window)
{
    const QVector<QRect> taken = withGap(hub->TakenRects(window));
    const QVector<QRect> keep = hub->KeepClearRects(window);
    const QVector<QRect> never = hub->NeverCoverRects(window);
    const int step = placementStep(preferred);
    const QRect spaced = leastHidingPlacement(preferred, area, taken, withGap(keep), step, withGap(never));
    const qint64 spacedNever = coveredArea(spaced, never);
    const qint64 spacedKeep = coveredArea(spaced, keep);
    if (spacedNever == 0 && spacedKeep == 0) {
        return spaced;
    }
    const QRect tight = leastHidingPlacement(preferred, area, taken, keep, step, never);
    const qint64 tightNever = coveredArea(tight, never);
    const bool hidesLess =
        tightNever < spacedNever || (tightNever == spacedNever && coveredArea(tight, keep) < spacedKeep);
    return hidesLess ? tight : spaced;
}

QRect clearPlace(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window)
{
    if (hub->TakenRects(window).isEmpty()) {
        return preferred;
    }
    return hideLeastOnHub(hub, preferred, area, window);
}

void endProvisionalPlacement(QWidget *window)
{
    for (const char *name : {kProvisionalPreferred, kProvisionalArea, kProvisionalAt, kSettling}) {
        window->setProperty(name, QVariant());
    }
}

void forgetFirstShowPlacement(QWidget *window)
{
    for (const char *name : {kShowPreferred, kShowArea, kShowAt}) {
        window->setProperty(name, QVariant());
    }
}

QRect placeAndRemember(IDesktopWindow *hub, const QRect &preferred, const QRect &area, QWidget *window);

// Places its window again when it is first shown, unless it was moved since
// it was placed; then it goes.
class FirstShowPlacer : public QObject {
public:
    explicit FirstShowPlacer(QWidget *window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_ || event->type() != QEvent::Show) {
            return false;
        }
        QWidget *window = window_;
        window->removeEventFilter(this);
        deleteLater();
        const QVariant at = window->property(kShowAt);
        IDesktopWindow *hub = desktopWindow();
        if (at.isValid() && hub && !window->isWindow() && window->pos() == at.toPoint()) {
            const QRect preferred(window->property(kShowPreferred).toRect().topLeft(), window->size());
            const QRect place = placeAndRemember(hub, preferred, window->property(kShowArea).toRect(), window);
            if (place.topLeft() != window->pos()) {
                takeOpeningPlace(window, place.topLeft());
            }
        }
        forgetFirstShowPlacement(window);
        return false;
    }

private:
    QWidget *window_;
};

QRect placeAndRemember(IDesktopWindow *hub, const QRect &preferred, const QRect &area, QWidget *window)
{
    const QRect place = clearPlace(hub, preferred, area, window);
    if (!window) {
        return place;
    }
    if (hub->firstPlacesSettled()) {
        endProvisionalPlacement(window);
    } else {
        window->setProperty(kProvisionalPreferred, preferred);
        window->setProperty(kProvisionalArea, area);
        window->setProperty(kProvisionalAt, place.topLeft());
    }
    if (window->isHidden()) {
        // Other windows may open before this one shows: it looks again then.
        if (!window->property(kShowAt).isValid()) {
            new FirstShowPlacer(window);
        }
        window->setProperty(kShowPreferred, preferred);
        window->setProperty(kShowArea, area);
        window->setProperty(kShowAt, place.topLeft());
    }
    return place;
}

} // namespace

QRect clearPlaceOnDesktop(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window)
{
    return hub ? clearPlace(hub, preferred, area, window) : preferred;
}

bool hidesKeptParts(IDesktopWindow *hub, const QRect &place, const QWidget *window)
{
    if (!hub) {
        return false;
    }
    const QVector<QRect> keep = hub->KeepClearRects(window);
    const QVector<QRect> never = hub->NeverCoverRects(window);
    const auto meets = [&](const QRect &part) { return place.intersects(part); };
    return std::any_of(keep.begin(), keep.end(), meets) || std::any_of(never.begin(), never.end(), meets);
}

QRect smallerClearPlace(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window)
{
    if (!hub || !window || area.isEmpty()) {
        return QRect();
    }
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1));
    for (int tenths = 9; tenths >= 3; --tenths) {
        const QSize size =
            QSize(preferred.width() * tenths / 10, preferred.height() * tenths / 10).expandedTo(least);
        if (size.width() >= preferred.width() && size.height() >= preferred.height()) {
            break; // it cannot be smaller
        }
        const QRect wanted = fitRectInArea(QRect(preferred.topLeft(), size), area);
        const QRect found = clearPlace(hub, wanted, area, window);
        if (area.contains(found) && !hidesKeptParts(hub, found, window)) {
            return found;
        }
    }
    return QRect();
}

void takeOpeningPlace(QWidget *window, const QPoint &topLeft)
{
    if (!window) {
        return;
    }
    window->move(topLeft);
    platform::WantedPlace wanted = platform::wantedPlace(window);
    const QRect now = platform::globalFromParent(window, window->geometry());
    if (wanted.rect.isNull()) {
        wanted.rect = now;
    }
    wanted.rect.moveTopLeft(now.topLeft());
    wanted.byUser = false;
    platform::setWantedPlace(window, wanted);
}

QRect placeClearOfDesktop(const QRect &preferred, const QRect &area, QWidget *window)
{
    IDesktopWindow *hub = desktopWindow();
    if (!hub) {
        return preferred;
    }
    // A window larger than the screen (a small screen at a large scale) opens
    // as large as the screen, wholly on it.
    const QRect wanted = area.isEmpty() ? preferred : fitRectInArea(preferred, area);
    const QRect place = placeAndRemember(hub, wanted, area, window);
    if (!window || !hub->firstPlacesSettled() || wanted.size() == area.size() || !hidesKeptParts(hub, place, window)) {
        return place;
    }
    const QRect smaller = smallerClearPlace(hub, wanted, area, window);
    return smaller.isValid() ? placeAndRemember(hub, QRect(wanted.topLeft(), smaller.size()), area, window) : place;
}

QVector<QRect> neverCoverPartsOf(const QWidget *window)
{
    QVector<QRect> parts;
    if (!window) {
        return parts;
    }
    const QRect frame = window->geometry();
    if (const auto *declared = dynamic_cast<const IKeepClearParts *>(window)) {
        for (const QRect &part : declared->neverCoverParts()) {
            const QRect inside = part.intersected(QRect(QPoint(0, 0), frame.size()));
            if (!inside.isEmpty()) {
                parts.append(inside.translated(frame.topLeft()));
            }
        }
    }
    return parts + titleHandlesOf(window);
}

QVector<QRect> titleHandlesOf(const QWidget *window)
{
    QVector<QRect> parts;
    if (!window) {
        return parts;
    }
    const QRect frame = window->geometry();
    const auto *declared = dynamic_cast<const IKeepClearParts *>(window);
    if (declared) {
        for (const QRect &part : declared->dragGripParts()) {
            const QRect inside = part.intersected(QRect(QPoint(0, 0), frame.size()));
            if (!inside.isEmpty()) {
                parts.append(inside.translated(frame.topLeft()));
            }
        }
    }
    if (declared && !declared->hasTitleButtons()) {
        return parts;
    }
    // The buttons at the right end of the title strip: about four of them,
    // each as wide as the strip is high.
    const QVector<QRect> strips = keepClearPartsOf(window);
    if (!strips.isEmpty() && strips.first().top() == frame.top()) {
        const QRect strip = strips.first();
        const int height = std::min(strip.height(), 40);
        const int width = std::min(frame.width() / 2, 4 * height);
        if (width > 0 && height > 0) {
            parts.append(QRect(frame.right() + 1 - width, frame.top(), width, height));
        }
    }
    return parts;
}

QVector<QRect> keepClearPartsOf(const QWidget *window)
{
    QVector<QRect> parts;
    if (!window) {
        return parts;
    }
    const QRect frame = window->geometry();
    if (const auto *declared = dynamic_cast<const IKeepClearParts *>(window)) {
        for (const QRect &part : declared->keepClearParts()) {
            const QRect inside = part.intersected(QRect(QPoint(0, 0), frame.size()));
            if (!inside.isEmpty()) {
                parts.append(inside.translated(frame.topLeft()));
            }
        }
        return parts;
    }
    // A title's height: a line of text with its margins.
    const int strip = std::min(frame.height(), std::max(30, window->fontMetrics().height() * 2 + 8));
    parts.append(QRect(frame.topLeft(), QSize(frame.width(), strip)));
    return parts;
}

namespace {
const char *const kDefaultPlace = "dvDefaultPlace";
} // namespace

void markDefaultPlace(QWidget *window)
{
    if (window) {
        window->setProperty(kDefaultPlace, window->geometry());
    }
}

void forgetDefaultPlace(QWidget *window)
{
    if (window) {
        window->setProperty(kDefaultPlace, QVariant());
    }
}

bool standsAtDefaultPlace(const QWidget *window)
{
    const QVariant place = window ? window->property(kDefaultPlace) : QVariant();
    return place.isValid() && place.toRect() == window->geometry();
}

bool hasProvisionalPlacement(const QWidget *window)
{
    return window && window->property(kProvisionalAt).isValid();
}

bool standsAtProvisionalPlacement(const QWidget *window)
{
    return hasProvisionalPlacement(window) && window->pos() == window->property(kProvisionalAt).toPoint();
}

void forgetProvisionalPlacement(QWidget *window)
{
    if (!window) {
        return;
    }
    endProvisionalPlacement(window);
    forgetFirstShowPlacement(window);
}

bool isSettlingPlacement(const QWidget *window)
{
    return window && window->property(kSettling).toBool();
}

namespace {

struct SettlingWindow {
    QWidget *window;
    QRect preferred;
    QRect area;
};

struct SettlePlan {
    QVector<QRect> places; // by index into the settling windows (invalid: not placed)
    int clear = 0;         // how many stand clear of everything
    double distance = 0;   // summed distance from the preferred places of those
};

// Places the windows one after another in `order`, each clear of what is
// taken and of the ones placed before it where it can be. With `rest`, the
// ones without such room come after all the others, each where it hides the
// least; without, they are left unplaced (what an order is worth is told by
// the ones it gives room to).
SettlePlan planSettling(const QVector<SettlingWindow> &settling, const std::vector<int> &order,
                        const QVector<QRect> &taken, const QVector<QRect> &keepClear,
                        const QVector<QRect> &neverCover, bool rest)
{
    SettlePlan plan;
    plan.places.resize(settling.size());
    QVector<QRect> all = taken;
    QVector<QRect> keep = keepClear;
    QVector<QRect> never = neverCover;
    const auto take = [&](int index, const QRect &place) {
        const SettlingWindow &s = settling[index];
        plan.places[index] = place;
        all.append(place.adjusted(-kGap, -kGap, kGap, kGap));
        const QPoint shift = place.topLeft() - s.window->pos();
        for (const QRect &part : keepClearPartsOf(s.window)) {
            keep.append(part.translated(shift).adjusted(-kGap, -kGap, kGap, kGap));
        }
        for (const QRect &part : neverCoverPartsOf(s.window)) {
            never.append(part.translated(shift).adjusted(-kGap, -kGap, kGap, kGap));
        }
    };
    std::vector<int> without;
    for (const int index : order) {
        const SettlingWindow &s = settling[index];
        const QRect place = snugPlacement(s.preferred, s.area, all);
        if (!place.isValid()) {
            without.push_back(index);
            continue;
        }
        ++plan.clear;
        plan.distance += std::hypot(double(place.x() - s.preferred.x()), double(place.y() - s.preferred.y()));
        take(index, place);
    }
    if (rest) {
        for (const int index : without) {
            const SettlingWindow &s = settling[index];
            take(index, leastHidingPlacement(s.preferred, s.area, all, keep, placementStep(s.preferred), never));
        }
    }
    return plan;
}

} // namespace

void settleFirstPlacements(const QList<QWidget *> &windows)
{
    IDesktopWindow *hub = desktopWindow();
    QList<QWidget *> settling;
    for (QWidget *window : windows) {
        if (!hasProvisionalPlacement(window)) {
            continue;
        }
        if (window->isHidden()) {
            // Not on screen: it takes its place when it is first shown.
            endProvisionalPlacement(window);
            continue;
        }
        if (hub && window->pos() == window->property(kProvisionalAt).toPoint()) {
            window->setProperty(kSettling, true);
            settling.append(window);
        } else {
            forgetProvisionalPlacement(window);
        }
    }
    if (settling.isEmpty()) {
        return;
    }
    // What stays where it is: the items and the other windows (the settling
    // ones take no room while they settle).
    const QVector<QRect> taken = withGap(hub->TakenRects(nullptr));
    const QVector<QRect> keepClear = withGap(hub->KeepClearRects(nullptr));
    const QVector<QRect> neverCover = withGap(hub->NeverCoverRects(nullptr));
    QVector<SettlingWindow> windowsToPlace;
    for (QWidget *window : qAsConst(settling)) {
        windowsToPlace.append({window,
                               QRect(window->property(kProvisionalPreferred).toRect().topLeft(), window->size()),
                               window->property(kProvisionalArea).toRect()});
    }
    // In the given order when every window finds a clear place that way;
    // else in the order that leaves the most windows clear (a few windows:
    // every order is tried).
    std::vector<int> order(std::size_t(windowsToPlace.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
    }
    std::vector<int> bestOrder = order;
    SettlePlan best = planSettling(windowsToPlace, order, taken, keepClear, neverCover, false);
    if (best.clear < windowsToPlace.size() && order.size() <= 5) {
        while (std::next_permutation(order.begin(), order.end())) {
            const SettlePlan plan = planSettling(windowsToPlace, order, taken, keepClear, neverCover, false);
            if (plan.clear > best.clear || (plan.clear == best.clear && plan.distance < best.distance)) {
                best = plan;
                bestOrder = order;
            }
        }
    }
    if (best.clear < windowsToPlace.size()) {
        best = planSettling(windowsToPlace, bestOrder, taken, keepClear, neverCover, true);
    }
    for (int i = 0; i < windowsToPlace.size(); ++i) {
        QWidget *window = windowsToPlace[i].window;
        forgetProvisionalPlacement(window);
        if (best.places[i].isValid() && best.places[i].topLeft() != window->pos()) {
            takeOpeningPlace(window, best.places[i].topLeft());
        }
    }
}

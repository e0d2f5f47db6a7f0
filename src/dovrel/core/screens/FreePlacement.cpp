#include "dovrel/core/screens/FreePlacement.h"

#include "dovrel/core/desktop/DesktopLayer.h"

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

const char *const kProvisionalPreferred = "dvFirstPlacePreferred";
const char *const kProvisionalArea = "dvFirstPlaceArea";
const char *const kProvisionalAt = "dvFirstPlaceAt";
const char *const kSettling = "dvFirstPlaceSettling";

QRect clearPlace(IDesktopWindow *hub, const QRect &preferred, const QRect &area, const QWidget *window)
{
    const QVector<QRect> taken = withGap(hub->TakenRects(window));
    if (taken.isEmpty()) {
        return preferred;
    }
    const int step = std::max(8, std::min(preferred.width(), preferred.height()) / 16);
    const QRect clear = freePlacement(preferred, area, taken, step);
    if (coveredArea(clear, taken) == 0) {
        return clear;
    }
    // No room clear of everything: clear of the windows at least, over items.
    const QVector<QRect> windows = withGap(hub->WindowRects(window));
    const QRect besideWindows = freePlacement(preferred, area, windows, step);
    return coveredArea(besideWindows, windows) == 0 ? besideWindows : clear;
}

} // namespace

QRect placeClearOfDesktop(const QRect &preferred, const QRect &area, QWidget *window)
{
    IDesktopWindow *hub = desktopWindow();
    if (!hub) {
        return preferred;
    }
    const QRect place = clearPlace(hub, preferred, area, window);
    if (window) {
        if (hub->firstPlacesSettled()) {
            forgetProvisionalPlacement(window);
        } else {
            window->setProperty(kProvisionalPreferred, preferred);
            window->setProperty(kProvisionalArea, area);
            window->setProperty(kProvisionalAt, place.topLeft());
        }
    }
    return place;
}

bool hasProvisionalPlacement(const QWidget *window)
{
    return window && window->property(kProvisionalAt).isValid();
}

void forgetProvisionalPlacement(QWidget *window)
{
    if (!window) {
        return;
    }
    for (const char *name : {kProvisionalPreferred, kProvisionalArea, kProvisionalAt, kSettling}) {
        window->setProperty(name, QVariant());
    }
}

bool isSettlingPlacement(const QWidget *window)
{
    return window && window->property(kSettling).toBool();
}

namespace {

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

struct SettlingWindow {
    QWidget *window;
    QRect preferred;
    QRect area;
};

struct SettlePlan {
    QVector<QRect> places; // by index into the settling windows
    int clear = 0;         // how many stand clear of everything
    double distance = 0;   // summed distance from the preferred places
};

// Places the windows one after another in `order`, each clear of what is
// taken and of the ones placed before it where it can be, else clear of the
// windows at least, else where it covers the least.
SettlePlan planSettling(const QVector<SettlingWindow> &settling, const std::vector<int> &order,
                        const QVector<QRect> &takenAll, const QVector<QRect> &takenWindows)
{
    SettlePlan plan;
    plan.places.resize(settling.size());
    QVector<QRect> all = takenAll;
    QVector<QRect> windows = takenWindows;
    for (const int index : order) {
        const SettlingWindow &s = settling[index];
        QRect place = snugPlacement(s.preferred, s.area, all);
        if (place.isValid()) {
            ++plan.clear;
        } else {
            place = snugPlacement(s.preferred, s.area, windows);
            if (!place.isValid()) {
                const int step = std::max(8, std::min(s.preferred.width(), s.preferred.height()) / 16);
                place = freePlacement(s.preferred, s.area, all, step);
            }
        }
        plan.distance += std::hypot(double(place.x() - s.preferred.x()), double(place.y() - s.preferred.y()));
        plan.places[index] = place;
        const QRect kept = place.adjusted(-kGap, -kGap, kGap, kGap);
        all.append(kept);
        windows.append(kept);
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
    const QVector<QRect> takenAll = withGap(hub->TakenRects(nullptr));
    const QVector<QRect> takenWindows = withGap(hub->WindowRects(nullptr));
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
    SettlePlan best = planSettling(windowsToPlace, order, takenAll, takenWindows);
    if (best.clear < windowsToPlace.size() && order.size() <= 5) {
        while (std::next_permutation(order.begin(), order.end())) {
            const SettlePlan plan = planSettling(windowsToPlace, order, takenAll, takenWindows);
            if (plan.clear > best.clear || (plan.clear == best.clear && plan.distance < best.distance)) {
                best = plan;
            }
        }
    }
    for (int i = 0; i < windowsToPlace.size(); ++i) {
        QWidget *window = windowsToPlace[i].window;
        forgetProvisionalPlacement(window);
        if (best.places[i].topLeft() != window->pos()) {
            window->move(best.places[i].topLeft());
        }
    }
}

#include "dovrel/core/screens/FreePlacement.h"

#include "dovrel/core/desktop/DesktopLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

QRect placeClearOfDesktop(const QRect &preferred, const QRect &area, const QWidget *window)
{
    IDesktopWindow *hub = desktopWindow();
    if (!hub) {
        return preferred;
    }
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

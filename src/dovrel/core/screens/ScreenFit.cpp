#include "dovrel/core/screens/ScreenFit.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QVariant>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

const char *const kLayoutPlace = "dvLayoutPlace";

struct WorkArea {
    QRect rect;
    bool primary = false;
};

QVector<WorkArea> workAreas()
{
    QVector<WorkArea> areas;
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        if (!screen.relWorkRect.isEmpty()) {
            areas.append({screen.relWorkRect, screen.primary});
        }
    }
    return areas;
}

qint64 distanceTo(const QPoint &p, const QRect &area)
{
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : std::max(0, p.x() - area.right());
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : std::max(0, p.y() - area.bottom());
    return dx + dy;
}

bool insideSomeArea(const QRect &rect, const QVector<WorkArea> &areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const WorkArea &a) { return a.rect.contains(rect); });
}

bool coversAnyOf(const QRect &rect, const QVector<QRect> &parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const QRect &part) { return rect.intersects(part); });
}

} // namespace

QRect workAreaFor(const QRect &rect)
{
    const QVector<WorkArea> areas = workAreas();
    QRect best;
    qint64 bestShare = 0;
    for (const WorkArea &a : areas) {
        const QRect both = a.rect.intersected(rect);
        const qint64 share = both.isEmpty() ? 0 : qint64(both.width()) * both.height();
        if (share > bestShare) {
            best = a.rect;
            bestShare = share;
        }
    }
    if (!best.isNull()) {
        return best;
    }
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const WorkArea &a : areas) {
        const qint64 d = distanceTo(rect.center(), a.rect);
        if (d < bestDistance || (d == bestDistance && a.primary)) {
            best = a.rect;
            bestDistance = d;
        }
    }
    return best;
}

QRect fitRectInArea(const QRect &rect, const QRect &area)
{
    if (area.isEmpty()) {
        return rect;
    }
    QRect r(rect.topLeft(), rect.size().boundedTo(area.size()));
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    return r;
}

QRect fitRectOnScreen(const QRect &rect)
{
    return fitRectInArea(rect, workAreaFor(rect));
}

void markLayoutPlace(QWidget *window)
{
    if (window) {
        window->setProperty(kLayoutPlace, window->geometry());
    }
}

void fitWindowsOnScreens(IDesktopWindow *hub, const QList<QWidget *> &windows)
{
    const QVector<WorkArea> areas = workAreas();
    if (!hub || areas.isEmpty()) {
        return;
    }
    // From the bottom up: what a window that stays keeps in sight of those below it.
    QVector<QRect> inSight = hub->ItemRects();
    QList<QWidget *> moving;
    const QPoint origin = ScreenList::instance().virtualOrigin();
    for (QWidget *window : windows) {
        if (!window || window->isHidden()) {
            continue;
        }
        if (window->isWindow()) {
            // Above everything on the desktop: only wholly on a screen.
            const QRect frame = window->geometry().translated(-origin);
            const QRect fitted = fitRectOnScreen(frame);
            if (fitted != frame) {
                window->setGeometry(fitted.translated(origin));
            }
            continue;
        }
        const QRect frame = window->geometry();
        const QVariant stored = window->property(kLayoutPlace);
        window->setProperty(kLayoutPlace, QVariant());
        const bool atStoredPlace = stored.isValid() && stored.toRect() == frame;
        if (insideSomeArea(frame, areas) && (atStoredPlace || !coversAnyOf(frame, inSight))) {
            inSight += keepClearPartsOf(window);
            continue;
        }
        moving.append(window);
    }
    // The ones that move take no room until their turn has placed them.
    for (QWidget *window : qAsConst(moving)) {
        setSettlingPlacement(window, true);
    }
    for (QWidget *window : qAsConst(moving)) {
        const QRect area = workAreaFor(window->geometry());
        QRect wanted = fitRectInArea(window->geometry(), area);
        // One larger than the screen both ways is made the screen's size, and stays so.
        const bool screenSized = wanted.size() == area.size();
        if (wanted.size() != window->size()) {
            window->resize(wanted.size());
            // A window that cannot be as small as the area keeps its least
            // size, its top-left inside the area.
            wanted = QRect(fitRectInArea(QRect(wanted.topLeft(), window->size()), area).topLeft(), window->size());
        }
        QRect place = clearPlaceOnDesktop(hub, wanted, area, window);
        if (!screenSized && hidesKeptParts(hub, place, window)) {
            const QRect smaller = smallerClearPlace(hub, place, area, window);
            if (smaller.isValid()) {
                place = smaller;
            }
        }
        setSettlingPlacement(window, false);
        if (place.size() != window->size() && !screenSized) {
            window->resize(place.size());
        }
        if (place.topLeft() != window->pos()) {
            window->move(place.topLeft());
        }
    }
}

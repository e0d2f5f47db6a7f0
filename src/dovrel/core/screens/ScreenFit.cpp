/*
 * Chooses a work area for a rectangle, brings the rectangle inside it, and reads or writes the
 * place a window wants. The geometry half works on the non-empty work areas of ScreenList in
 * desktop window coordinates. The other half converts between the parent's coordinates and the
 * global ones in which the platform layer keeps a wanted place; a null wanted rectangle there
 * means that none is recorded.
 */
#include "dovrel/core/screens/ScreenFit.h"

#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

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

// Horizontal and vertical gaps added together, 0 for a point inside; right() and bottom() are the
// last pixels inside.
qint64 distanceTo(const QPoint &p, const QRect &area)
{
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : std::max(0, p.x() - area.right());
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : std::max(0, p.y() - area.bottom());
    return dx + dy;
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
    // Still null only when no area shares a pixel with the rectangle, so distance decides from
    // here.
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
    // The + 1 makes up for right() being the last pixel inside: in an area 1920 wide from 0, a 400
    // wide rectangle may start at 1920 - 400 = 1520 at most. The size was bounded first, so this
    // limit never falls before the area's left edge.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    return r;
}

QRect fitRectOnScreen(const QRect &rect)
{
    return fitRectInArea(rect, workAreaFor(rect));
}

QRect wantedRect(const QWidget *window)
{
    const platform::WantedPlace wanted = platform::wantedPlace(window);
    if (wanted.rect.isNull()) {
        if (const auto *todo = dynamic_cast<const ITodoWindowGeometry *>(window)) {
            // A to-do window the fitting does not know (yet): the rectangle
            // it unfolds to while folded.
            if (todo->fullSizeRect().isValid()) {
                return todo->fullSizeRect();
            }
        }
        return window ? window->geometry() : QRect();
    }
    return platform::wantedInParent(window, wanted);
}

void wantRect(QWidget *window, const QRect &rect, double scale, bool byUser)
{
    if (!window) {
        return;
    }
    platform::WantedPlace wanted;
    wanted.rect = platform::globalFromParent(window, rect);
    wanted.scale = scale;
    wanted.byUser = byUser;
    platform::setWantedPlace(window, wanted);
}

void wantSize(QWidget *window, const QSize &size)
{
    if (!window) {
        return;
    }
    platform::WantedPlace wanted = platform::wantedPlace(window);
    if (wanted.rect.isNull()) {
        // Without a recorded place, the current geometry supplies the position that the new size
        // is attached to.
        wanted.rect = platform::globalFromParent(window, window->geometry());
    }
    QSize atWanted = size;
    const double shown = platform::fittedScale(window);
    // A scale of 0 means the sizes do not scale, so the size is taken as it is. Otherwise 200
    // pixels shown at 1.0 for a window wanted at 1.5 become 300. The tolerance avoids rounding for
    // scales that are practically equal.
    if (wanted.scale > 0 && shown > 0 && std::abs(shown - wanted.scale) > 0.001) {
        // Its size now is at the scale it shows at; what it wants, at the
        // scale its wanted size was given at.
        atWanted = QSize(static_cast<int>(std::lround(size.width() * wanted.scale / shown)),
                         static_cast<int>(std::lround(size.height() * wanted.scale / shown)));
    }
    if (wanted.rect.size() == atWanted) {
        return;
    }
    // setSize leaves the top-left corner where it was, and the scale and byUser read above go back
    // unchanged.
    wanted.rect.setSize(atWanted);
    platform::setWantedPlace(window, wanted);
}

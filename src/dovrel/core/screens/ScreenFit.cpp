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
// The size the user gave a window the screens made smaller, and the size
// they made it: while the window still has the latter, it grows back toward
// the former when a screen has room again.
const char *const kUserSize = "dvFitUserSize";
const char *const kFitSize = "dvFitSize";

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

// The size the user gave `window` before the screens made it smaller; none
// when they never did, or when it has changed size since (the user's own
// resize, a stored place), which is the user's size from then on.
QSize userSizeBeforeFit(QWidget *window)
{
    const QVariant user = window->property(kUserSize);
    if (!user.isValid()) {
        return {};
    }
    if (window->property(kFitSize).toSize() != window->size()) {
        window->setProperty(kUserSize, QVariant());
        window->setProperty(kFitSize, QVariant());
        return {};
    }
    return user.toSize();
}

// `window` was fitted from `user`, the size the user gave it: remembered
// while it stays smaller than that either way.
void rememberFit(QWidget *window, const QSize &user)
{
    const QSize now = window->size();
    if (user.isValid() && (now.width() < user.width() || now.height() < user.height())) {
        window->setProperty(kUserSize, user);
        window->setProperty(kFitSize, now);
    } else {
        window->setProperty(kUserSize, QVariant());
        window->setProperty(kFitSize, QVariant());
    }
}

// A window that stays where it is but was made smaller on another screen:
// it grows toward `user` as a window moved by the pass is placed (the size
// the user gave it where a place of that size hides no item, title, close
// button or tile, else the largest a tenth at a time smaller that finds one),
// when that is larger than it is now either way and no smaller the other.
// True when it grew.
bool growBack(IDesktopWindow *hub, QWidget *window, const QSize &user)
{
    const QRect frame = window->geometry();
    const QRect area = workAreaFor(frame);
    const QRect wanted = fitRectInArea(QRect(frame.topLeft(), user), area);
    if (wanted.width() <= frame.width() && wanted.height() <= frame.height()) {
        return false; // no more room than it has
    }
    setSettlingPlacement(window, true);
    QRect place = clearPlaceOnDesktop(hub, wanted, area, window);
    if (hidesKeptParts(hub, place, window)) {
        place = smallerClearPlace(hub, wanted, area, window);
    }
    setSettlingPlacement(window, false);
    if (!place.isValid() || place.width() < frame.width() || place.height() < frame.height() ||
        place.size() == frame.size()) {
        return false;
    }
    window->setGeometry(place);
    return true;
}

// `window` (moved by the pass) goes in front of a window above it that would
// hide its title or the buttons in it; its place hides nothing of theirs
// where there was room, so in front it hides no title either.
void bringTitleInSight(QWidget *window, const QList<QWidget *> &windows)
{
    const int at = windows.indexOf(window);
    QVector<QRect> own = keepClearPartsOf(window);
    own += neverCoverPartsOf(window);
    QWidget *parent = window->parentWidget();
    if (at < 0 || !parent) {
        return;
    }
    const QObjectList stack = parent->children();
    const int mine = stack.indexOf(window);
    for (QWidget *other : windows) {
        if (other == window || !other || other->isHidden() || other->isWindow() || other->parentWidget() != parent ||
            stack.indexOf(other) < mine) {
            continue;
        }
        if (coversAnyOf(other->geometry(), own)) {
            window->raise();
            return;
        }
    }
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
    QList<QWidget *> growing;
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
        const QSize user = userSizeBeforeFit(window);
        if (insideSomeArea(frame, areas) && (atStoredPlace || !coversAnyOf(frame, inSight))) {
            inSight += keepClearPartsOf(window);
            if (user.isValid() && !atStoredPlace) {
                growing.append(window);
            }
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
        // One made smaller on another screen starts from the size the user gave it.
        QSize user = userSizeBeforeFit(window);
        if (!user.isValid()) {
            user = window->size();
        }
        QRect wanted = fitRectInArea(QRect(window->pos(), user), area);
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
        rememberFit(window, user);
        bringTitleInSight(window, windows);
    }
    // Those that stayed, made smaller on a screen before, grow back where there is room.
    for (QWidget *window : qAsConst(growing)) {
        const QSize user = userSizeBeforeFit(window);
        if (user.isValid() && growBack(hub, window, user)) {
            rememberFit(window, user);
            bringTitleInSight(window, windows);
        }
    }
}

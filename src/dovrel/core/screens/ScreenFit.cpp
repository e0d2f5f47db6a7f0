#include "dovrel/core/screens/ScreenFit.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

const char *const kLayoutPlace = "dvLayoutPlace";
// The place the user gave a window the screens moved or made smaller, and
// the place they gave it: while the window still stands at the latter, it
// goes back toward the former when a screen has room again.
const char *const kUserPlace = "dvFitUserPlace";
const char *const kFitPlace = "dvFitPlace";
// The place the user gave a window, taken when the screens began to change
// (before anything moved it on the way) for the pass that follows.
const char *const kHeldPlace = "dvFitHeldPlace";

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

// The place and size the user gave `window` before the screens moved it or
// made it smaller; `remembered` false when they never did, or when it has
// moved or changed size since (the user's own move or resize, a stored
// place), which is the user's from then on.
struct UserPlace {
    QRect rect;
    bool remembered = false;
};

UserPlace userPlaceBeforeFit(QWidget *window)
{
    const QVariant held = window->property(kHeldPlace);
    if (held.isValid()) {
        window->setProperty(kHeldPlace, QVariant());
        const QRect rect = held.toRect();
        return {rect, rect != window->geometry()};
    }
    const QVariant user = window->property(kUserPlace);
    if (user.isValid() && window->property(kFitPlace).toRect() == window->geometry()) {
        return {user.toRect(), true};
    }
    window->setProperty(kUserPlace, QVariant());
    window->setProperty(kFitPlace, QVariant());
    return {window->geometry(), false};
}

// `window` was fitted from `user`, the place and size the user gave it:
// remembered while it stands elsewhere or is smaller.
void rememberFit(QWidget *window, const QRect &user)
{
    if (window->geometry() != user) {
        window->setProperty(kUserPlace, user);
        window->setProperty(kFitPlace, window->geometry());
    } else {
        window->setProperty(kUserPlace, QVariant());
        window->setProperty(kFitPlace, QVariant());
    }
}

qint64 coverOf(const QRect &rect, const QVector<QRect> &parts)
{
    qint64 sum = 0;
    for (const QRect &part : parts) {
        const QRect both = rect.intersected(part);
        sum += both.isEmpty() ? 0 : qint64(both.width()) * both.height();
    }
    return sum;
}

QVector<QRect> grown(QVector<QRect> rects, int by)
{
    for (QRect &r : rects) {
        r.adjust(-by, -by, by, by);
    }
    return rects;
}

// What the windows placed so far (those under the one being placed) and the
// items ask of it.
struct Below {
    QVector<QRect> items;
    QVector<QRect> strips;  // their whole title strips
    QVector<QRect> handles; // what stays in sight at the least: the buttons, a place to drag by, the toolbox's tiles
    QVector<QRect> rects;   // all of them
    // The strips and handles of those a pass moved: a window never comes to
    // lie over them where the user had it (what it hides of the others, as
    // the user left them, it hid before).
    QVector<QRect> movedParts;
};

// Where `window` goes when it has to move: the place nearest to `preferred`
// inside `area` that hides no item and no title strip of a window under it
// (at its size, else a tenth at a time smaller down to its least size);
// where none does, the one that leaves their buttons and a place to drag them
// by in sight, again at the largest size that finds one; else, at its size,
// the one that hides the least. What lies above it (`above`) is only taken
// room: it is placed there after it.
QRect stackedPlace(QWidget *window, const QRect &preferred, const QRect &area, const Below &below,
                   const QVector<QRect> &above)
{
    const int gap = 8;
    const QVector<QRect> never = below.items + below.handles;
    const QVector<QRect> keep = never + below.strips;
    const QVector<QRect> taken = grown(below.items + below.rects + above, gap);
    const int step = std::max(8, std::min(preferred.width(), preferred.height()) / 16);
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1));
    const auto placeAt = [&](const QSize &size) {
        const QRect wanted(preferred.topLeft(), size);
        const QRect spaced = leastHidingPlacement(wanted, area, taken, grown(keep, gap), step, grown(never, gap));
        if (coverOf(spaced, keep) == 0) {
            return spaced;
        }
        const QRect tight = leastHidingPlacement(wanted, area, taken, keep, step, never);
        const bool hidesLess = coverOf(tight, never) < coverOf(spaced, never) ||
                               (coverOf(tight, never) == coverOf(spaced, never) && coverOf(tight, keep) < coverOf(spaced, keep));
        const QRect least = hidesLess ? tight : spaced;
        if (coverOf(least, below.handles) == 0) {
            return least;
        }
        // On a desktop full of items the one spot they leave free is often
        // the one a window under it took: it goes over items rather than
        // over that window's buttons and the place to drag it by (a window
        // it hid there could not be reached at all).
        const QRect clearOfHandles = leastHidingPlacement(wanted, area, taken, keep, step, below.handles);
        return coverOf(clearOfHandles, below.handles) == 0 ? clearOfHandles : least;
    };
    struct Tried {
        QRect place;
        qint64 handles;
        qint64 never;
        qint64 keep;
    };
    std::vector<Tried> tried;
    for (int tenths = 10; tenths >= 3; --tenths) {
        const QSize size = QSize(preferred.width() * tenths / 10, preferred.height() * tenths / 10)
                               .expandedTo(least)
                               .boundedTo(preferred.size());
        if (tenths < 10 && size == tried.back().place.size()) {
            continue; // no smaller than the last one tried
        }
        const QRect place = placeAt(size);
        tried.push_back({place, coverOf(place, below.handles), coverOf(place, never),
                         area.contains(place) ? coverOf(place, keep) : -1});
        if (tried.back().keep == 0) {
            return place; // the largest that hides nothing
        }
    }
    // The largest that leaves every item, button and place to drag by in
    // sight; else the one that hides the least of the windows' buttons and
    // places to drag them by, then of the items (the larger on a tie).
    const Tried *best = &tried.front();
    for (const Tried &t : tried) {
        if (t.keep < 0) {
            continue;
        }
        if (t.never == 0) {
            return t.place;
        }
        if (best->keep < 0 || t.handles < best->handles || (t.handles == best->handles && t.never < best->never)) {
            best = &t;
        }
    }
    return best->place;
}

// The order the user left the windows in, and the order a pass left them in
// where it had to bring one in front of another: while they still stand in
// the latter, the next pass starts from the former.
struct StackMemo {
    QList<QPointer<QWidget>> user;
    QList<QPointer<QWidget>> left;
};

QHash<const QObject *, StackMemo> &stackMemos()
{
    static QHash<const QObject *, StackMemo> memos;
    return memos;
}

QList<QWidget *> living(const QList<QPointer<QWidget>> &list)
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : list) {
        if (w) {
            out.append(w.data());
        }
    }
    return out;
}

// `windows` (children of `parent`) as they stack now, lowest first.
QList<QWidget *> stacked(const QWidget *parent, const QList<QWidget *> &windows)
{
    QList<QWidget *> out;
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && windows.contains(w)) {
            out.append(w);
        }
    }
    return out;
}

// Puts `order` (lowest first) back into that stacking, each directly under the next.
void restack(const QList<QWidget *> &order)
{
    for (int i = order.size() - 2; i >= 0; --i) {
        order[i]->stackUnder(order[i + 1]);
    }
}

QList<QPointer<QWidget>> guarded(const QList<QWidget *> &list)
{
    QList<QPointer<QWidget>> out;
    for (QWidget *w : list) {
        out.append(w);
    }
    return out;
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

void holdPlacesForScreenChange(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows) {
        if (window && !window->isHidden() && !window->property(kHeldPlace).isValid()) {
            window->setProperty(kHeldPlace, userPlaceBeforeFit(window).rect);
        }
    }
}

void shiftFitPlaces(QWidget *window, const QPoint &by)
{
    for (const char *name : {kUserPlace, kFitPlace, kHeldPlace, kLayoutPlace}) {
        const QVariant place = window->property(name);
        if (place.isValid()) {
            window->setProperty(name, place.toRect().translated(by));
        }
    }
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
    QList<QWidget *> layer;
    QList<QWidget *> ownWindows;
    for (QWidget *window : windows) {
        if (window && !window->isHidden()) {
            (window->isWindow() ? ownWindows : layer).append(window);
        } else if (window) {
            window->setProperty(kHeldPlace, QVariant());
        }
    }
    QWidget *parent = layer.isEmpty() ? nullptr : layer.first()->parentWidget();
    for (QWidget *window : qAsConst(layer)) {
        if (window->parentWidget() != parent) {
            parent = nullptr;
        }
    }
    if (parent) {
        // Brought in front of one another by the last pass and not restacked
        // since: they stand in the user's order again first.
        const QList<QWidget *> now = stacked(parent, layer);
        const auto memo = stackMemos().constFind(parent);
        if (memo != stackMemos().constEnd()) {
            const QList<QWidget *> left = living(memo->left);
            const QList<QWidget *> user = living(memo->user);
            if (left == now && user.size() == now.size() && std::is_permutation(user.begin(), user.end(), now.begin())) {
                restack(user);
            }
            stackMemos().remove(parent);
        }
        layer = stacked(parent, layer);
    }
    const QList<QWidget *> userOrder = layer;

    // From the bottom up: each window clear of the items and of the title
    // strips of the windows under it, so that none needs to come in front of another.
    Below below;
    below.items = hub->ItemRects();
    for (int i = 0; i < layer.size(); ++i) {
        QWidget *window = layer[i];
        const QRect frame = window->geometry();
        const QVariant stored = window->property(kLayoutPlace);
        window->setProperty(kLayoutPlace, QVariant());
        const bool atStoredPlace = stored.isValid() && stored.toRect() == frame && insideSomeArea(frame, areas);
        const UserPlace user = userPlaceBeforeFit(window);
        const QRect area = workAreaFor(user.rect);
        // As the user had it, as far as the screen has room.
        const QRect wanted = fitRectInArea(user.rect, area);
        const bool hidesMoved = coverOf(wanted, below.movedParts) > 0;
        QRect place = wanted;
        bool usersOwn = false;
        if (atStoredPlace && coverOf(frame, below.movedParts) == 0) {
            // Stored for these screens: as the user left it with them.
            place = frame;
            usersOwn = true;
        } else if (user.remembered && wanted == user.rect && !hidesMoved) {
            usersOwn = true; // back where the user had it
        } else if (!user.remembered && wanted == frame && !hidesMoved && coverOf(frame, below.items) == 0) {
            usersOwn = true; // where the user has it, it hides nothing a pass moved under it
        } else if (wanted.size() == area.size()) {
            // Larger than the screen both ways: made the screen's size, and
            // stays so (nothing can lie clear of it).
        } else if (coverOf(wanted, below.items + below.strips + below.handles) > 0) {
            QVector<QRect> above;
            for (int j = i + 1; j < layer.size(); ++j) {
                above.append(layer[j]->geometry());
            }
            setSettlingPlacement(window, true);
            place = stackedPlace(window, wanted, area, below, above);
            setSettlingPlacement(window, false);
        }
        if (place != frame) {
            window->setGeometry(place);
        }
        if (!atStoredPlace) {
            rememberFit(window, user.rect);
        }
        const QVector<QRect> strips = keepClearPartsOf(window);
        const QVector<QRect> handles = neverCoverPartsOf(window);
        below.strips += strips;
        below.handles += handles;
        below.rects.append(window->geometry());
        if (!usersOwn) {
            below.movedParts += strips + handles;
        }
    }

    // Where one's buttons or the place to drag it by still lie under a window
    // above it (the screen has no room for all of them), it comes in front;
    // the next pass puts them back in the user's order first.
    bool raised = false;
    for (int i = 0; i < layer.size(); ++i) {
        const QVector<QRect> handles = titleHandlesOf(layer[i]);
        for (int j = i + 1; j < layer.size(); ++j) {
            if (coverOf(layer[j]->geometry(), handles) > 0) {
                layer[i]->raise();
                raised = true;
                break;
            }
        }
    }
    if (raised && parent) {
        stackMemos().insert(parent, {guarded(userOrder), guarded(stacked(parent, layer))});
    }

    // Above everything on the desktop: only wholly on a screen.
    const QPoint origin = ScreenList::instance().virtualOrigin();
    for (QWidget *window : qAsConst(ownWindows)) {
        const QRect frame = window->geometry().translated(-origin);
        const QRect fitted = fitRectOnScreen(frame);
        if (fitted != frame) {
            window->setGeometry(fitted.translated(origin));
        }
    }
}

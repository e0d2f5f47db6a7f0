#include "dovrel/core/screens/ScreenFit.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/WindowFitter.h"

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
// The size the user gave a window, taken when a gesture of the user took hold of it.
const char *const kGestureSize = "dvFitGestureSize";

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
    UserPlace place;
    const QVariant held = window->property(kHeldPlace);
    const QVariant user = window->property(kUserPlace);
    if (held.isValid()) {
        window->setProperty(kHeldPlace, QVariant());
        const QRect rect = held.toRect();
        place = {rect, rect != window->geometry()};
    } else if (user.isValid() && window->property(kFitPlace).toRect() == window->geometry()) {
        place = {user.toRect(), true};
    } else {
        window->setProperty(kUserPlace, QVariant());
        window->setProperty(kFitPlace, QVariant());
        place = {window->geometry(), false};
    }
    if (platform::windowFolded(window)) {
        // Folded, it shows its title strip whatever height the user gave it.
        place.rect.setHeight(window->height());
    }
    return place;
}

// `window` was fitted from `user`, the place and size the user gave it:
// remembered while it stands elsewhere or is smaller. A folded window keeps
// the height it unfolds to.
void rememberFit(QWidget *window, QRect user)
{
    const QVariant kept = window->property(kUserPlace);
    if (platform::windowFolded(window) && kept.isValid()) {
        user.setHeight(std::max(user.height(), kept.toRect().height()));
    }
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

// The title strip of `window` were it standing at `at`.
QVector<QRect> stripsAt(const QWidget *window, const QRect &at)
{
    const QVector<QRect> parts = keepClearPartsOf(window);
    const QRect frame = window->geometry();
    if (parts.isEmpty() || parts.first().top() != frame.top()) {
        return {};
    }
    return {QRect(at.topLeft(), QSize(at.width(), std::min(at.height(), parts.first().height())))};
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
                   const QVector<QRect> &above, const QVector<QRect> &placedAbove)
{
    const int gap = 8;
    const QVector<QRect> never = below.items + below.handles;
    // Of the windows above, those the user put where they stand later keep
    // it from lying under them where there is room.
    const QVector<QRect> keep = never + below.strips + placedAbove;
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
    const bool folded = platform::windowFolded(window);
    for (int tenths = 10; tenths >= 3; --tenths) {
        QSize size = QSize(preferred.width() * tenths / 10, preferred.height() * tenths / 10)
                         .expandedTo(least)
                         .boundedTo(preferred.size());
        if (folded) {
            size.setHeight(preferred.height()); // a folded window is as high as its title
        }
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

// How much of the windows' buttons and places to drag them by the windows
// above each hide, stacked as `stack` says (lowest first).
qint64 hiddenHandles(const QList<QWidget *> &stack)
{
    qint64 sum = 0;
    for (int i = 0; i < stack.size(); ++i) {
        const QVector<QRect> handles = titleHandlesOf(stack[i]);
        for (int j = i + 1; j < stack.size(); ++j) {
            sum += coverOf(stack[j]->geometry(), handles);
        }
    }
    return sum;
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

void beginPlaceGesture(QWidget *window)
{
    if (!window) {
        return;
    }
    if (!window->isWindow()) {
        // What the fitting knew of the size the user gave it (its own size
        // where nothing made it smaller), for when the gesture ends.
        window->setProperty(kGestureSize, sizeGivenByUser(window));
    }
    platform::beginWindowGesture(window);
}

void endPlaceGesture(QWidget *window, bool moved, bool resized)
{
    if (!window) {
        return;
    }
    const QVariant held = window->property(kGestureSize);
    window->setProperty(kGestureSize, QVariant());
    platform::endWindowGesture(window, moved, resized);
    if (window->isWindow() || !(moved || resized)) {
        return;
    }
    QSize size = held.isValid() ? held.toSize() : window->size();
    if (resized) {
        size = platform::windowFolded(window) ? QSize(window->width(), size.height()) : window->size();
    }
    // Wholly on the screen it lies on most, where the user let it go; no
    // place stored for a screen layout nor one held for a change moves it.
    for (const char *name : {kHeldPlace, kLayoutPlace, kUserPlace, kFitPlace}) {
        window->setProperty(name, QVariant());
    }
    const QRect fitted = fitRectOnScreen(window->geometry());
    if (fitted != window->geometry()) {
        window->setGeometry(fitted);
    }
    rememberFit(window, QRect(window->pos(), size));
}

QSize sizeGivenByUser(const QWidget *window)
{
    if (!window) {
        return {};
    }
    if (window->isWindow()) {
        return platform::windowSizeGivenByUser(window);
    }
    const QVariant user = window->property(kUserPlace);
    if (user.isValid() && window->property(kFitPlace).toRect() == window->geometry()) {
        return user.toRect().size();
    }
    return window->size();
}

void noteFolded(QWidget *window, bool folded, const QRect &before)
{
    if (!window) {
        return;
    }
    platform::setWindowFolded(window, folded, before);
    if (window->isWindow()) {
        return;
    }
    // What is remembered of the user's place and size holds on through the
    // fold and the unfold, at the height the window shows now: unfolded on a
    // screen that still cuts it, the size the user gave it comes back once
    // one has room.
    if (window->property(kUserPlace).isValid() && window->property(kFitPlace).toRect() == before) {
        window->setProperty(kFitPlace, window->geometry());
    } else {
        window->setProperty(kUserPlace, QVariant());
        window->setProperty(kFitPlace, QVariant());
    }
}

void fitUnfoldedWindow(QWidget *window)
{
    if (!window || window->isHidden()) {
        return;
    }
    if (window->isWindow()) {
        platform::fitWindowOnScreens(window);
        return;
    }
    QRect user = window->geometry();
    const QVariant kept = window->property(kUserPlace);
    if (kept.isValid() && window->property(kFitPlace).toRect() == user) {
        // A screen made it smaller than the user had it: it unfolds at that
        // size where it stands, as far as the screen has room.
        user.setSize(kept.toRect().size().expandedTo(user.size()));
    }
    const QRect fitted = fitRectOnScreen(user);
    if (fitted != window->geometry()) {
        window->setGeometry(fitted);
    }
    if (kept.isValid()) {
        // Where and how large the user had it, for the changes to come.
        rememberFit(window, QRect(kept.toRect().topLeft(), user.size()));
    } else if (fitted != user) {
        rememberFit(window, user);
    }
}

namespace {

// What a window would take, and whether it stays where the user put it by
// hand, known before any window of the pass moves.
struct Planned {
    UserPlace user;
    QRect area;
    QRect wanted;
    bool atStoredPlace = false;
    bool stands = false;
    bool held = false;
};

Planned planFor(QWidget *window, const QVector<WorkArea> &areas)
{
    Planned p;
    const QRect frame = window->geometry();
    const QVariant stored = window->property(kLayoutPlace);
    window->setProperty(kLayoutPlace, QVariant());
    p.held = platform::windowHeldByGesture(window);
    if (p.held) {
        window->setProperty(kHeldPlace, QVariant());
        return p;
    }
    p.atStoredPlace = stored.isValid() && stored.toRect() == frame && insideSomeArea(frame, areas);
    p.user = userPlaceBeforeFit(window);
    p.area = workAreaFor(p.user.rect);
    // As the user had it, as far as the screen has room.
    p.wanted = fitRectInArea(p.user.rect, p.area);
    if (platform::windowPlacedByUser(window)) {
        if (p.wanted.topLeft() == p.user.rect.topLeft()) {
            p.stands = true;
        } else if (frame.topLeft() == p.user.rect.topLeft() && insideSomeArea(frame, areas)) {
            // Its own place has no room for the size the user gave it: it
            // stays where the user put it, as large as it is.
            p.wanted = frame;
            p.stands = true;
        }
    }
    return p;
}

// The windows of `layer` (children of `parent`) as they stack now, lowest
// first; brought in front of one another by the last pass and not restacked
// since, they stand in the user's order again first.
QList<QWidget *> inUsersOrder(QWidget *parent, const QList<QWidget *> &layer)
{
    if (!parent) {
        return layer;
    }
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
    return stacked(parent, layer);
}

// The windows of a pass, from the bottom of the stack up, with their plans.
struct LayerPass {
    const QList<QWidget *> &layer;
    const QVector<Planned> &plan;
    Below below;

    // Those above window `i` that stay where the user put them later than
    // it: its title strip keeps clear of them where there is room.
    QVector<QRect> placedAbove(int i) const
    {
        QVector<QRect> out;
        const quint64 order = platform::windowPlacedByUserOrder(layer[i]);
        for (int j = i + 1; j < layer.size(); ++j) {
            if (plan[j].stands && platform::windowPlacedByUserOrder(layer[j]) > order) {
                out.append(plan[j].wanted);
            }
        }
        return out;
    }
    // The strips and handles of those under window `i` the user put where
    // they stand later than it: it does not come to lie over them.
    QVector<QRect> placedLaterBelow(int i) const
    {
        QVector<QRect> out;
        const quint64 order = platform::windowPlacedByUserOrder(layer[i]);
        for (int j = 0; j < i; ++j) {
            if (plan[j].stands && platform::windowPlacedByUserOrder(layer[j]) > order) {
                out += keepClearPartsOf(layer[j]) + neverCoverPartsOf(layer[j]);
            }
        }
        return out;
    }
    // Where the windows above window `i` will stand.
    QVector<QRect> aboveRects(int i) const
    {
        QVector<QRect> out;
        for (int j = i + 1; j < layer.size(); ++j) {
            out.append(plan[j].stands ? plan[j].wanted : layer[j]->geometry());
        }
        return out;
    }

    // Places window `i` over those placed before it (under it).
    void place(int i)
    {
        QWidget *window = layer[i];
        const QRect frame = window->geometry();
        const Planned &p = plan[i];
        if (p.held) {
            // Where the user's gesture has it; placed when the gesture ends.
            below.strips += keepClearPartsOf(window);
            below.handles += neverCoverPartsOf(window);
            below.rects.append(frame);
            return;
        }
        const QRect &wanted = p.wanted;
        const QVector<QRect> above = placedAbove(i);
        const auto stripUnder = [&](const QRect &at) {
            const QVector<QRect> strips = stripsAt(window, at);
            return std::any_of(strips.begin(), strips.end(),
                               [&](const QRect &strip) { return coverOf(strip, above) > 0; });
        };
        const QVector<QRect> later = placedLaterBelow(i);
        const QVector<QRect> kept = below.movedParts + later;
        const bool hidesMoved = coverOf(wanted, kept) > 0;
        QRect place = wanted;
        bool usersOwn = false;
        if (p.stands && !stripUnder(wanted) && coverOf(wanted, later) == 0) {
            usersOwn = true; // where the user put it by hand, whatever it covers
        } else if (p.atStoredPlace && coverOf(frame, kept) == 0 && !stripUnder(frame)) {
            // Stored for these screens: as the user left it with them.
            place = frame;
            usersOwn = true;
        } else if (p.user.remembered && wanted == p.user.rect && !hidesMoved && !stripUnder(wanted)) {
            usersOwn = true; // back where the user had it
        } else if (!p.user.remembered && wanted == frame && !hidesMoved && coverOf(frame, below.items) == 0 &&
                   !stripUnder(wanted)) {
            usersOwn = true; // where the user has it, it hides nothing a pass moved under it
        } else if (wanted.size() == p.area.size()) {
            // Larger than the screen both ways: made the screen's size, and
            // stays so (nothing can lie clear of it).
        } else if (stripUnder(wanted) || coverOf(wanted, below.items + below.strips + below.handles) > 0) {
            setSettlingPlacement(window, true);
            place = stackedPlace(window, wanted, p.area, below, aboveRects(i), above);
            setSettlingPlacement(window, false);
        }
        if (place != frame) {
            window->setGeometry(place);
        }
        if (!p.atStoredPlace) {
            rememberFit(window, p.user.rect);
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
};

// Where one's buttons or the place to drag it by still lie under a window
// above it (the screen has no room for all of them), it comes in front when
// that leaves less of all the windows' buttons hidden. True when one did.
bool raiseWhereButtonsHidden(const QList<QWidget *> &layer)
{
    bool raised = false;
    QList<QWidget *> order = layer;
    for (QWidget *window : layer) {
        const int at = order.indexOf(window);
        const QVector<QRect> handles = titleHandlesOf(window);
        const bool covered = std::any_of(order.begin() + at + 1, order.end(),
                                         [&](QWidget *above) { return coverOf(above->geometry(), handles) > 0; });
        if (!covered) {
            continue;
        }
        QList<QWidget *> tried = order;
        tried.move(at, tried.size() - 1);
        if (hiddenHandles(tried) < hiddenHandles(order)) {
            window->raise();
            order = tried;
            raised = true;
        }
    }
    return raised;
}

} // namespace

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
    layer = inUsersOrder(parent, layer);
    QVector<Planned> plan;
    for (QWidget *window : qAsConst(layer)) {
        plan.append(planFor(window, areas));
    }

    // From the bottom up: each window clear of the items and of the title
    // strips of the windows under it, so that none needs to come in front of another.
    LayerPass pass{layer, plan, {}};
    pass.below.items = hub->ItemRects();
    for (int i = 0; i < layer.size(); ++i) {
        pass.place(i);
    }
    // The next pass puts those brought in front back in the user's order first.
    if (raiseWhereButtonsHidden(layer) && parent) {
        stackMemos().insert(parent, {guarded(layer), guarded(stacked(parent, layer))});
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

#include "platform/gui/WindowFitterPlaces.h"

#include "platform/gui/WindowFitter.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// The place and size the user gave a window the screens moved or made
// smaller, where they put it, and the least size it had before: while it
// still stands where they put it, it goes back toward the user's place and
// size when a screen has room.
const char *const kUserPos = "dvFitUserPos";
const char *const kUserSize = "dvFitUserSize";
const char *const kFittedPlace = "dvFitFittedPlace";
const char *const kLeastSize = "dvFitLeastSize";
const char *const kTitleBand = "dvFitTitleBand";
// Set by a gesture of the user: the number of that placing.
const char *const kPlacedByUser = "dvFitPlacedByUser";
const char *const kFolded = "dvFitFolded";
const char *const kHeld = "dvFitHeld";
// What the fitting knew of the user's size when a gesture took hold.
const char *const kHeldSize = "dvFitHeldSize";
const char *const kHeldLeast = "dvFitHeldLeast";

quint64 g_placings = 0;

qint64 distanceTo(const QPoint &p, const QRect &area)
{
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : std::max(0, p.x() - area.right());
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : std::max(0, p.y() - area.bottom());
    return dx + dy;
}

} // namespace

namespace fitting {

qint64 areaOf(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

qint64 coverOf(const QRect &r, const QVector<QRect> &parts)
{
    qint64 sum = 0;
    for (const QRect &part : parts) {
        sum += areaOf(r.intersected(part));
    }
    return sum;
}

bool insideSomeArea(const QRect &rect, const QVector<QRect> &areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRect &a) { return a.contains(rect); });
}

QVector<QRect> workAreas()
{
    QVector<QRect> areas;
    const QVector<MonitorInfo> monitors = MonitorSource::instance()->monitors();
    for (const MonitorInfo &m : monitors) {
        const QRect area = m.workArea.isEmpty() ? m.geometry : m.workArea;
        if (area.isEmpty()) {
            continue;
        }
        if (m.primary) {
            areas.prepend(area);
        } else {
            areas.append(area);
        }
    }
    return areas;
}

void forgetFit(QWidget *window)
{
    for (const char *name : {kUserPos, kUserSize, kFittedPlace, kLeastSize}) {
        window->setProperty(name, QVariant());
    }
}

UserPlace userPlaceBeforeFit(QWidget *window)
{
    const QVariant fitted = window->property(kFittedPlace);
    UserPlace user;
    if (fitted.isValid() && fitted.toRect() == QRect(window->pos(), window->size())) {
        user = {window->property(kUserPos).toPoint(), window->property(kUserSize).toSize(),
                window->property(kLeastSize).toSize(), true};
    } else {
        // Never fitted, or moved or resized since (by the user, by its own
        // code): where it stands now is the user's.
        forgetFit(window);
        user = {window->pos(), window->size(), window->minimumSize(), false};
    }
    if (windowFolded(window)) {
        // Folded, it shows its title strip whatever size the user gave it.
        user.size.setHeight(window->height());
    }
    return user;
}

void rememberFit(QWidget *window, const UserPlace &user)
{
    QSize size = user.size;
    if (windowFolded(window)) {
        // The height it unfolds to stays what it was.
        const QVariant kept = window->property(kUserSize);
        if (kept.isValid()) {
            size.setHeight(std::max(size.height(), kept.toSize().height()));
        }
    }
    if (window->pos() == user.pos && window->size() == size) {
        forgetFit(window);
        return;
    }
    window->setProperty(kUserPos, user.pos);
    window->setProperty(kUserSize, size);
    window->setProperty(kLeastSize, user.least);
    window->setProperty(kFittedPlace, QRect(window->pos(), window->size()));
}

QRect userFrameOf(const QWidget *window, const UserPlace &user)
{
    const QSize margins = window->frameGeometry().size() - window->size();
    return QRect(user.pos + (window->frameGeometry().topLeft() - window->pos()), user.size + margins);
}

QRect fittedFrame(QWidget *window, const UserPlace &user, const QVector<QRect> &areas)
{
    const QRect frame = window->frameGeometry();
    const QRect userFrame = userFrameOf(window, user);
    QRect fitted = fitFrameInAreas(userFrame, areas);
    if (fitted.width() < frame.width() || fitted.height() < frame.height()) {
        // Where it stands it is larger than that (it lies across screens):
        // fitted as it is.
        const QRect asItIs = fitFrameInAreas(frame, areas);
        if (asItIs == frame) {
            return frame;
        }
        fitted = asItIs;
    }
    if (windowPlacedByUser(window) && fitted.topLeft() != userFrame.topLeft() &&
        frame.topLeft() == userFrame.topLeft() && insideSomeArea(frame, areas)) {
        // Its own place has no room for the size the user gave it: it stays
        // where the user put it, as large as it is.
        return frame;
    }
    return fitted;
}

void applyFrame(QWidget *window, const QRect &target, const UserPlace &user)
{
    const QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - window->size();
    if (target.size() != frame.size()) {
        const QSize inner = target.size() - margins;
        // Its least size is larger than the screen: a window squeezed is
        // still one whose every part can be reached. Given back as far as
        // the screen has room.
        window->setMinimumSize(user.least.boundedTo(inner));
        window->resize(inner);
    }
    // The size it took (a fixed one stays): its top-left inside the target.
    const QRect placed = fitFrameInAreas(QRect(target.topLeft(), window->frameGeometry().size()), {target});
    if (placed.topLeft() != window->frameGeometry().topLeft()) {
        window->move(placed.topLeft() - (window->frameGeometry().topLeft() - window->pos()));
    }
    rememberFit(window, user);
}

QRect titleBandOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QVariant named = window->property(kTitleBand);
    if (named.type() == QVariant::Int) {
        return QRect(window->geometry().topLeft(), QSize(frame.width(), std::min(window->height(), named.toInt())));
    }
    if (named.isValid()) {
        const QWidget *band = qobject_cast<const QWidget *>(named.value<QObject *>());
        if (band && band->isVisible()) {
            return QRect(band->mapToGlobal(QPoint(0, 0)), band->size()).intersected(frame);
        }
    }
    const int drawn = window->geometry().top() - frame.top();
    const int height = drawn >= 12 ? drawn : 36;
    return QRect(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), height)));
}

int titleBandHeightOf(const QWidget *window)
{
    const QRect band = titleBandOf(window);
    return band.isEmpty() ? 0 : band.bottom() + 1 - window->frameGeometry().top();
}

} // namespace fitting

QRect fitFrameInAreas(const QRect &frame, const QVector<QRect> &areas)
{
    if (areas.isEmpty() || frame.isEmpty()) {
        return frame;
    }
    QRect best;
    qint64 bestShare = 0;
    for (const QRect &area : areas) {
        if (area.contains(frame)) {
            return frame;
        }
        const qint64 share = fitting::areaOf(area.intersected(frame));
        if (share > bestShare) {
            best = area;
            bestShare = share;
        }
    }
    if (best.isNull()) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const QRect &area : areas) {
            const qint64 d = distanceTo(frame.center(), area);
            if (d < bestDistance) {
                best = area;
                bestDistance = d;
            }
        }
    }
    QRect r(frame.topLeft(), frame.size().boundedTo(best.size()));
    r.moveLeft(std::max(best.left(), std::min(r.left(), best.right() + 1 - r.width())));
    r.moveTop(std::max(best.top(), std::min(r.top(), best.bottom() + 1 - r.height())));
    return r;
}

void setWindowTitleBand(QWidget *window, QWidget *band)
{
    if (window) {
        window->setProperty(kTitleBand, QVariant::fromValue<QObject *>(band));
    }
}

void setWindowTitleBandHeight(QWidget *window, int height)
{
    if (window) {
        window->setProperty(kTitleBand, height);
    }
}

void beginWindowGesture(QWidget *window)
{
    if (!window) {
        return;
    }
    if (window->isWindow()) {
        const fitting::UserPlace user = fitting::userPlaceBeforeFit(window);
        QSize size = user.size;
        if (windowFolded(window)) {
            size.setHeight(windowSizeGivenByUser(window).height());
        }
        window->setProperty(kHeldSize, size);
        window->setProperty(kHeldLeast, user.least);
    }
    window->setProperty(kHeld, true);
}

void endWindowGesture(QWidget *window, bool moved, bool resized)
{
    if (!window) {
        return;
    }
    const QSize heldSize = window->property(kHeldSize).toSize();
    const QSize heldLeast = window->property(kHeldLeast).toSize();
    for (const char *name : {kHeld, kHeldSize, kHeldLeast}) {
        window->setProperty(name, QVariant());
    }
    if (!moved && !resized) {
        return;
    }
    markWindowPlacedByUser(window);
    if (!isFittedWindow(window) || !window->isVisible()) {
        return;
    }
    fitting::UserPlace user{window->pos(), heldSize.isValid() ? heldSize : window->size(),
                            heldLeast.isValid() ? heldLeast : window->minimumSize(), true};
    if (resized) {
        user.size = windowFolded(window) ? QSize(window->width(), user.size.height()) : window->size();
        user.least = window->minimumSize();
    }
    // Wholly on the screen it lies on most, where the user let it go.
    const QRect frame = window->frameGeometry();
    const QRect target = fitFrameInAreas(frame, fitting::workAreas());
    if (target != frame) {
        fitting::applyFrame(window, target, user);
    }
    user.pos = window->pos();
    fitting::rememberFit(window, user);
}

bool windowHeldByGesture(const QWidget *window)
{
    return window && window->property(kHeld).toBool();
}

bool windowPlacedByUser(const QWidget *window)
{
    return windowPlacedByUserOrder(window) > 0;
}

quint64 windowPlacedByUserOrder(const QWidget *window)
{
    return window ? window->property(kPlacedByUser).toULongLong() : 0;
}

void markWindowPlacedByUser(QWidget *window)
{
    if (window) {
        window->setProperty(kPlacedByUser, ++g_placings);
    }
}

QSize windowSizeGivenByUser(const QWidget *window)
{
    if (!window) {
        return {};
    }
    const QVariant fitted = window->property(kFittedPlace);
    const QVariant size = window->property(kUserSize);
    if (fitted.isValid() && size.isValid() && fitted.toRect() == QRect(window->pos(), window->size())) {
        return size.toSize();
    }
    return window->size();
}

void setWindowFolded(QWidget *window, bool folded, const QRect &before)
{
    if (!window) {
        return;
    }
    window->setProperty(kFolded, folded ? QVariant(true) : QVariant());
    // What the fitting remembers follows the fold: the place and the size
    // the user gave it stay, at the height it now shows. Unfolded, it shows
    // the size the user gave it (or is fitted again from there).
    const QVariant fitted = window->property(kFittedPlace);
    if (folded && fitted.isValid() && fitted.toRect() == before) {
        window->setProperty(kFittedPlace, QRect(window->pos(), window->size()));
    } else {
        fitting::forgetFit(window);
    }
}

bool windowFolded(const QWidget *window)
{
    return window && window->property(kFolded).toBool();
}

} // namespace platform

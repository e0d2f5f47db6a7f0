#include "platform/gui/WindowFitter.h"

#include "platform/gui/XcbDisplay.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace platform {

namespace {

const char kLeftOutProperty[] = "dvNoWindowFitting";
// The order windows were shown, raised or activated in, where the X server
// cannot tell their stacking.
const char kShownSeq[] = "dvFitShownSeq";
// The screens settle in a burst of changes (size, then work area, then the
// outputs one by one): the windows are fitted once it is over.
constexpr int kSettleMs = 250;

qint64 areaOf(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

qint64 distanceTo(const QPoint &p, const QRect &area)
{
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : std::max(0, p.x() - area.right());
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : std::max(0, p.y() - area.bottom());
    return dx + dy;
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

class WindowFitter : public QObject {
public:
    WindowFitter()
        : QObject(qApp)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        connect(&settle_, &QTimer::timeout, this, [] { fitAllWindowsOnScreens(); });
        source_ = MonitorSource::instance();
        connect(source_, &MonitorSource::monitorsChanged, this, [this] { settle_.start(); });
        qApp->installEventFilter(this);
    }
    ~WindowFitter() override
    {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool restacked = type == QEvent::WindowActivate || type == QEvent::ZOrderChange;
        if ((type != QEvent::Show && type != QEvent::Resize && !restacked) || !watched->isWidgetType()) {
            return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow()) {
            return false;
        }
        if (type == QEvent::Show || restacked) {
            // Shown, raised or activated last: on top, as far as the fitting
            // can tell without the X server.
            widget->setProperty(kShownSeq, ++shown_);
        }
        if (restacked) {
            return false;
        }
        if (type == QEvent::Show) {
            fitWindowOnScreens(widget);
            // What the code that showed it does right after (a move to a
            // place of its own) is looked at once more.
            QPointer<QWidget> later(widget);
            QTimer::singleShot(0, this, [later] {
                if (later && later->isVisible()) {
                    fitWindowOnScreens(later);
                }
            });
        } else if (widget->isVisible() && widget->windowType() == Qt::Popup) {
            // A menu that grows after it opened (its font set for its screen).
            fitWindowOnScreens(widget);
        }
        return false;
    }

private:
    QTimer settle_;
    QPointer<MonitorSource> source_;
    qint64 shown_ = 0;
};

QPointer<WindowFitter> &theFitter()
{
    static QPointer<WindowFitter> fitter;
    return fitter;
}

} // namespace

void installWindowFitter()
{
    if (!qApp || theFitter()) {
        return;
    }
    theFitter() = new WindowFitter;
}

void uninstallWindowFitter()
{
    delete theFitter().data();
    theFitter() = nullptr;
}

void leaveOutOfWindowFitting(QWidget *window)
{
    if (window) {
        window->setProperty(kLeftOutProperty, true);
    }
}

bool isFittedWindow(const QWidget *window)
{
    if (!window || !window->isWindow() || window->windowType() == Qt::Desktop
        || window->property(kLeftOutProperty).toBool() || window->testAttribute(Qt::WA_DontShowOnScreen)) {
        return false;
    }
    if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) {
        return false;
    }
    const QWindow *handle = window->windowHandle();
    return !(handle && handle->parent());
}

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
        const qint64 share = areaOf(area.intersected(frame));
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

struct UserPlace {
    QPoint pos;
    QSize size;
    QSize least;
    bool remembered = false;
};

void forgetFit(QWidget *window)
{
    for (const char *name : {kUserPos, kUserSize, kFittedPlace, kLeastSize}) {
        window->setProperty(name, QVariant());
    }
}

UserPlace userPlaceBeforeFit(QWidget *window)
{
    const QVariant fitted = window->property(kFittedPlace);
    if (fitted.isValid() && fitted.toRect() == QRect(window->pos(), window->size())) {
        return {window->property(kUserPos).toPoint(), window->property(kUserSize).toSize(),
                window->property(kLeastSize).toSize(), true};
    }
    // Never fitted, or moved or resized since (by the user, by its own
    // code): where it stands now is the user's.
    forgetFit(window);
    return {window->pos(), window->size(), window->minimumSize(), false};
}

void rememberFit(QWidget *window, const UserPlace &user)
{
    if (window->pos() == user.pos && window->size() == user.size) {
        forgetFit(window);
        return;
    }
    window->setProperty(kUserPos, user.pos);
    window->setProperty(kUserSize, user.size);
    window->setProperty(kLeastSize, user.least);
    window->setProperty(kFittedPlace, QRect(window->pos(), window->size()));
}

// Where the window would go: its frame fitted from the user's place and
// size, as far as the screen it lies on has room.
QRect fittedFrame(QWidget *window, const UserPlace &user, const QVector<QRect> &areas)
{
    const QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - window->size();
    QRect fitted = fitFrameInAreas(QRect(user.pos, user.size + margins), areas);
    if (fitted.width() < frame.width() || fitted.height() < frame.height()) {
        // Where it stands it is larger than that (it lies across screens):
        // fitted as it is.
        const QRect asItIs = fitFrameInAreas(frame, areas);
        if (asItIs == frame) {
            return frame;
        }
        fitted = asItIs;
    }
    return fitted;
}

// Puts `window` at the frame `target` (a size its least size allows).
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
    if (placed.topLeft() != window->pos()) {
        window->move(placed.topLeft());
    }
    rememberFit(window, user);
}

qint64 coverOf(const QRect &r, const QVector<QRect> &parts)
{
    qint64 sum = 0;
    for (const QRect &part : parts) {
        sum += areaOf(r.intersected(part));
    }
    return sum;
}

// The title band of `window` in global coordinates.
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

// The part of a title band that stays in sight whatever else is covered:
// its right end, where the close button and a place to drag it by are.
QRect bandHandle(const QRect &band)
{
    // About four buttons, each as wide as the band is high; half the band at most.
    const int width = std::min((band.width() + 1) / 2, 4 * std::max(band.height(), 24));
    return QRect(band.right() + 1 - width, band.top(), width, band.height());
}

// A window that takes part in keeping the title bands clear: a window of its
// own with a title (not a menu, a tooltip or a splash).
bool keepsBands(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
        return false;
    default:
        return true;
    }
}

// The X server's stacking of the top-level windows, from the bottom up: the
// child of the root each one lies in (its frame, under a window manager).
// Empty where there is no X server to ask.
QVector<quint32> xStacking(const QList<QWidget *> &windows, QVector<quint32> *roots)
{
    QVector<quint32> order;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return order;
    }
    static xcb_window_t root = 0;
    static xcb_connection_t *xcb = openXcbDisplay(nullptr, &root);
    if (!xcb || xcb_connection_has_error(xcb)) {
        return order;
    }
    QGuiApplication::sync();
    for (QWidget *window : windows) {
        xcb_window_t id = xcb_window_t(window->winId());
        // Up to the child of the root (a window manager puts a frame around it).
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, id), nullptr);
            if (!tree) {
                id = 0;
                break;
            }
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root || parent == 0) {
                break;
            }
            id = parent;
        }
        roots->append(id);
    }
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, root), nullptr);
    if (!tree) {
        return order;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        order.append(children[i]);
    }
    free(tree);
    return order;
}

// `windows` from the bottom of the stack up.
QList<QWidget *> stackedFromBottom(QList<QWidget *> windows)
{
    QVector<quint32> roots;
    const QVector<quint32> order = xStacking(windows, &roots);
    QHash<QWidget *, qint64> rank;
    for (int i = 0; i < windows.size(); ++i) {
        const int at = order.isEmpty() ? -1 : order.indexOf(roots.value(i));
        rank.insert(windows[i], at >= 0 ? at : windows[i]->property(kShownSeq).toLongLong());
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [&](QWidget *a, QWidget *b) { return rank.value(a) < rank.value(b); });
    return windows;
}

} // namespace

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

bool fitWindowOnScreens(QWidget *window)
{
    if (!isFittedWindow(window)) {
        return false;
    }
    const UserPlace user = userPlaceBeforeFit(window);
    const QRect fitted = fittedFrame(window, user, workAreas());
    if (fitted == window->frameGeometry()) {
        if (user.remembered && window->pos() == user.pos && window->size() == user.size) {
            forgetFit(window);
        }
        return false;
    }
    applyFrame(window, fitted, user);
    return true;
}

QRect clearOfBandsInArea(const QRect &preferred, const QRect &area, const QVector<QRect> &bands,
                         const QVector<QRect> &handles)
{
    if (area.isEmpty() || preferred.width() > area.width() || preferred.height() > area.height() ||
        coverOf(preferred, bands) == 0) {
        return preferred;
    }
    const int w = preferred.width();
    const int h = preferred.height();
    const auto clampX = [&](int x) { return std::max(area.left(), std::min(x, area.right() + 1 - w)); };
    const auto clampY = [&](int y) { return std::max(area.top(), std::min(y, area.bottom() + 1 - h)); };
    QVector<int> xs{clampX(preferred.x()), area.left(), area.right() + 1 - w};
    QVector<int> ys{clampY(preferred.y()), area.top(), area.bottom() + 1 - h};
    for (const QRect &band : bands) {
        xs << clampX(band.right() + 1) << clampX(band.left() - w);
        ys << clampY(band.bottom() + 1) << clampY(band.top() - h);
    }
    QRect best = preferred;
    qint64 bestHandles = std::numeric_limits<qint64>::max();
    qint64 bestBands = bestHandles;
    qint64 bestDistance = bestHandles;
    for (const int x : qAsConst(xs)) {
        for (const int y : qAsConst(ys)) {
            const QRect candidate(x, y, w, h);
            const qint64 onHandles = coverOf(candidate, handles);
            const qint64 onBands = coverOf(candidate, bands);
            const qint64 distance = qint64(std::abs(x - preferred.x())) + std::abs(y - preferred.y());
            if (std::tie(onHandles, onBands, distance) < std::tie(bestHandles, bestBands, bestDistance)) {
                best = candidate;
                bestHandles = onHandles;
                bestBands = onBands;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void fitAllWindowsOnScreens()
{
    QList<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isFittedWindow(window)) {
            windows.append(window);
        }
    }
    const QVector<QRect> areas = workAreas();
    QVector<QRect> bands;
    QVector<QRect> handles;
    for (QWidget *window : stackedFromBottom(windows)) {
        if (!keepsBands(window)) {
            fitWindowOnScreens(window);
            continue;
        }
        const UserPlace user = userPlaceBeforeFit(window);
        const QRect frame = window->frameGeometry();
        QRect target = fittedFrame(window, user, areas);
        const QSize margins = frame.size() - window->size();
        const QRect userFrame(user.pos, user.size + margins);
        // Back where the user had it: that place stands, whatever it covers.
        const bool back = user.remembered && target == userFrame;
        const bool stays = target == frame && coverOf(frame, bands) == 0;
        if (!back && !stays && coverOf(target, bands) > 0) {
            QRect area = target;
            for (const QRect &a : areas) {
                if (a.contains(target)) {
                    area = a;
                    break;
                }
            }
            // The nearest place at its size that covers no title band under
            // it; else the largest of it, a tenth at a time smaller, that
            // finds one; else the one that leaves the ends of those bands in
            // sight at the least size that does; else the one that hides least.
            const QSize least = user.least.expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1)) + margins;
            QRect found;
            for (const bool wholeBands : {true, false}) {
                for (int tenths = 10; tenths >= 5 && !found.isValid(); --tenths) {
                    const QSize size = QSize(target.width() * tenths / 10, target.height() * tenths / 10)
                                           .expandedTo(least)
                                           .boundedTo(target.size());
                    if (tenths < 10 && size == target.size()) {
                        break;
                    }
                    const QRect place = clearOfBandsInArea(QRect(target.topLeft(), size), area, bands, handles);
                    if (coverOf(place, handles) == 0 && (!wholeBands || coverOf(place, bands) == 0)) {
                        found = place;
                    }
                }
            }
            target = found.isValid() ? found : clearOfBandsInArea(target, area, bands, handles);
        }
        if (target != frame) {
            applyFrame(window, target, user);
        } else if (user.remembered && window->pos() == user.pos && window->size() == user.size) {
            forgetFit(window);
        }
        const QRect band = titleBandOf(window);
        if (!band.isEmpty()) {
            bands.append(band);
            handles.append(bandHandle(band));
        }
    }
}

} // namespace platform

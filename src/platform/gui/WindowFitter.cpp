#include "platform/gui/WindowFitter.h"

#include "platform/gui/WindowFitterPlaces.h"
#include "platform/gui/XcbDisplay.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace platform {

using fitting::coverOf;

namespace {

const char kLeftOutProperty[] = "dvNoWindowFitting";
// The order windows were shown, raised or activated in, where the X server
// cannot tell their stacking.
const char kShownSeq[] = "dvFitShownSeq";
// The screens settle in a burst of changes (size, then work area, then the
// outputs one by one): the windows are fitted once it is over.
constexpr int kSettleMs = 250;

void clearTitleBandsWhenShown(QWidget *window);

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
                    clearTitleBandsWhenShown(later);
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

namespace {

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

std::function<QVector<QRect>()> &underlyingBands()
{
    static std::function<QVector<QRect>()> source;
    return source;
}

// The title bands a window keeps clear of, and the ends of them that stay
// in sight at the least: those of the program's own windows under it, and
// those of the desktop layer's windows (under every one of them, and hidden
// first where the screen has no room for all).
struct Bands {
    QVector<QRect> own;
    QVector<QRect> ownHandles;
    // What shows of the desktop layer's bands and their ends: the program's
    // own windows under this one hide the rest already.
    QRegion layerShown;
    QRegion layerHandlesShown;

    void add(const QWidget *window)
    {
        const QRect band = fitting::titleBandOf(window);
        if (!band.isEmpty()) {
            own.append(band);
            ownHandles.append(bandHandle(band));
        }
        layerShown -= window->frameGeometry();
        layerHandlesShown -= window->frameGeometry();
    }
    QVector<QRect> layer() const { return {layerShown.begin(), layerShown.end()}; }
    QVector<QRect> layerHandles() const { return {layerHandlesShown.begin(), layerHandlesShown.end()}; }
    bool coveredBy(const QRect &r) const { return coverOf(r, own) > 0 || layerShown.intersects(r); }
    // How much of them `r` hides, the most kept first.
    std::tuple<qint64, qint64, qint64, qint64> hiddenBy(const QRect &r) const
    {
        return std::make_tuple(coverOf(r, ownHandles), coverOf(r, own), coverOf(r, layerHandles()),
                               coverOf(r, layer()));
    }
};

Bands underlyingBandsNow()
{
    Bands bands;
    if (underlyingBands()) {
        for (const QRect &band : underlyingBands()()) {
            if (!band.isEmpty()) {
                bands.layerShown += band;
                bands.layerHandlesShown += bandHandle(band);
            }
        }
    }
    return bands;
}

// A window opened on its own: not a dialog or helper of another fitted
// window (that one's own business), not a menu or a tool tip, not one kept
// on top of everything (a note or widget the user pinned: its place is the
// user's).
bool opensOnItsOwn(const QWidget *window)
{
    if (!keepsBands(window) || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        return false;
    }
    const QWidget *parent = window->parentWidget();
    return !parent || !isFittedWindow(parent->window());
}

QRect bandAt(const QRect &frame, int bandHeight)
{
    return QRect(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), bandHeight)));
}

// The place of `preferred`'s size inside `area` that hides the least of
// `bands`, judged in this order: the ends of the program's own windows'
// bands, its own band under `above`, those bands, the ends of the desktop
// layer's, the layer's bands, then the nearest; tried against the edges of
// the area and of all of them.
QRect leastHidingPlace(const QRect &preferred, const QRect &area, const Bands &bands, const QVector<QRect> &above,
                       int bandHeight)
{
    const QVector<QRect> layer = bands.layer();
    const QVector<QRect> layerHandles = bands.layerHandles();
    const int w = preferred.width();
    const int h = preferred.height();
    if (area.isEmpty() || w > area.width() || h > area.height()) {
        return preferred;
    }
    const auto clampX = [&](int x) { return std::max(area.left(), std::min(x, area.right() + 1 - w)); };
    const auto clampY = [&](int y) { return std::max(area.top(), std::min(y, area.bottom() + 1 - h)); };
    QVector<int> xs{clampX(preferred.x()), area.left(), area.right() + 1 - w};
    QVector<int> ys{clampY(preferred.y()), area.top(), area.bottom() + 1 - h};
    for (const QVector<QRect> *rects : {&bands.own, &layer, &layerHandles, &above}) {
        for (const QRect &r : *rects) {
            xs << clampX(r.right() + 1) << clampX(r.left() - w);
            ys << clampY(r.bottom() + 1) << clampY(r.top() - (rects == &above ? std::min(h, bandHeight) : h));
        }
    }
    QRect best = preferred;
    bool first = true;
    std::tuple<qint64, qint64, qint64, qint64, qint64, qint64> bestCost;
    for (const int x : qAsConst(xs)) {
        for (const int y : qAsConst(ys)) {
            const QRect c(x, y, w, h);
            const auto cost = std::make_tuple(coverOf(c, bands.ownHandles), coverOf(bandAt(c, bandHeight), above),
                                              coverOf(c, bands.own), coverOf(c, layerHandles), coverOf(c, layer),
                                              qint64(std::abs(x - preferred.x())) + std::abs(y - preferred.y()));
            if (first || cost < bestCost) {
                best = c;
                bestCost = cost;
                first = false;
            }
        }
    }
    return best;
}

// Where `window` goes when its frame `target` must move clear of `bands`
// (and keep its own band clear of `above`) inside `area`, as far as the
// screen has room: clear of every band; else clear of the program's own
// windows' bands and of the ends of the desktop layer's; each at its size,
// else (`smaller`) the largest of it, a tenth at a time smaller down to half,
// that finds such a place. Where none does, the place that hides the least
// (leastHidingPlace) at the largest size that leaves the program's own
// windows' bands in sight, else their ends; else that place at its size.
QRect clearPlaceFor(const QWidget *window, const QRect &target, const QRect &area, const Bands &bands,
                    const QVector<QRect> &above, const QSize &least, bool smaller)
{
    const int bandHeight = fitting::titleBandHeightOf(window);
    const bool folded = windowFolded(window);
    const auto sizeAt = [&](int tenths) {
        QSize size =
            QSize(target.width() * tenths / 10, target.height() * tenths / 10).expandedTo(least).boundedTo(target.size());
        if (folded) {
            size.setHeight(target.height()); // a folded window is as high as its title
        }
        return size;
    };
    const int smallest = smaller ? 5 : 10;
    const QVector<QRect> layer = bands.layer();
    const QVector<QRect> layerHandles = bands.layerHandles();
    for (const QVector<QRect> &clear : {bands.own + layer, bands.own + layerHandles}) {
        for (int tenths = 10; tenths >= smallest; --tenths) {
            const QSize size = sizeAt(tenths);
            if (tenths < 10 && size == sizeAt(tenths + 1)) {
                continue;
            }
            const QRect place = clearOfBandsInArea(QRect(target.topLeft(), size), area, clear,
                                                   bands.ownHandles + layerHandles, above, bandHeight);
            if (coverOf(place, clear) == 0 && coverOf(bandAt(place, bandHeight), above) == 0) {
                return place;
            }
        }
    }
    // Where the screen has no room for that, the place that hides the least,
    // as large as keeps the program's own windows' bands in sight, else their
    // ends.
    for (const QVector<QRect> *clear : {&bands.own, &bands.ownHandles}) {
        for (int tenths = 10; tenths >= smallest; --tenths) {
            const QSize size = sizeAt(tenths);
            if (tenths < 10 && size == sizeAt(tenths + 1)) {
                continue;
            }
            const QRect place = leastHidingPlace(QRect(target.topLeft(), size), area, bands, above, bandHeight);
            if (coverOf(place, *clear) == 0) {
                return place;
            }
        }
    }
    return leastHidingPlace(target, area, bands, above, bandHeight);
}

QRect areaHolding(const QRect &rect, const QVector<QRect> &areas)
{
    for (const QRect &a : areas) {
        if (a.contains(rect)) {
            return a;
        }
    }
    return rect;
}

// A window opening that the user has not placed goes clear of the title
// bands of the windows under it (every other one shown, the desktop layer's),
// at its size, where that hides less of them than where it stands.
void clearTitleBandsWhenShown(QWidget *window)
{
    if (!isFittedWindow(window) || !opensOnItsOwn(window) || windowPlacedByUser(window) ||
        windowHeldByGesture(window)) {
        return;
    }
    Bands bands = underlyingBandsNow();
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && isFittedWindow(other) && keepsBands(other)) {
            bands.add(other);
        }
    }
    const QRect frame = window->frameGeometry();
    if (!bands.coveredBy(frame)) {
        return;
    }
    const QRect area = areaHolding(frame, fitting::workAreas());
    // Made smaller where it must, as a screen change makes it: the size it
    // opened with comes back where a later screen has room.
    const fitting::UserPlace user = fitting::userPlaceBeforeFit(window);
    const QSize least = user.least.expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1)) +
                        (frame.size() - window->size());
    const QRect place = clearPlaceFor(window, frame, area, bands, {}, least, true);
    if (place != frame && bands.hiddenBy(place) < bands.hiddenBy(frame)) {
        fitting::applyFrame(window, place, user);
        // That is where it opened: the place a later screen brings it back
        // to, at the size it was made smaller from.
        fitting::UserPlace opened = user;
        opened.pos = window->pos();
        fitting::rememberFit(window, opened);
    }
}

} // namespace

QRect windowTitleBand(const QWidget *window)
{
    return window ? fitting::titleBandOf(window) : QRect();
}

QList<QWidget *> windowsFromBottom(const QList<QWidget *> &windows)
{
    return stackedFromBottom(windows);
}

void setUnderlyingTitleBands(std::function<QVector<QRect>()> source)
{
    underlyingBands() = std::move(source);
}

bool fitWindowOnScreens(QWidget *window)
{
    if (!isFittedWindow(window) || windowHeldByGesture(window)) {
        return false;
    }
    const fitting::UserPlace user = fitting::userPlaceBeforeFit(window);
    const QRect fitted = fitting::fittedFrame(window, user, fitting::workAreas());
    if (fitted == window->frameGeometry()) {
        if (user.remembered && window->pos() == user.pos && window->size() == user.size) {
            fitting::forgetFit(window);
        }
        return false;
    }
    fitting::applyFrame(window, fitted, user);
    return true;
}

QRect clearOfBandsInArea(const QRect &preferred, const QRect &area, const QVector<QRect> &bands,
                         const QVector<QRect> &handles, const QVector<QRect> &above, int bandHeight)
{
    const auto underAbove = [&](const QRect &r) { return coverOf(bandAt(r, bandHeight), above); };
    if (area.isEmpty() || preferred.width() > area.width() || preferred.height() > area.height() ||
        (coverOf(preferred, bands) == 0 && underAbove(preferred) == 0)) {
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
    for (const QRect &r : above) {
        xs << clampX(r.right() + 1) << clampX(r.left() - w);
        ys << clampY(r.bottom() + 1) << clampY(r.top() - std::min(h, bandHeight));
    }
    QRect best = preferred;
    auto bestCost = std::make_tuple(std::numeric_limits<qint64>::max(), qint64(0), qint64(0), qint64(0));
    for (const int x : qAsConst(xs)) {
        for (const int y : qAsConst(ys)) {
            const QRect candidate(x, y, w, h);
            const auto cost = std::make_tuple(coverOf(candidate, handles), underAbove(candidate),
                                              coverOf(candidate, bands),
                                              qint64(std::abs(x - preferred.x())) + std::abs(y - preferred.y()));
            if (cost < bestCost) {
                best = candidate;
                bestCost = cost;
            }
        }
    }
    return best;
}

void fitAllWindowsOnScreens()
{
    // The window system's stacking as it stands after what the program did
    // last (a window raised). Syncing delivers the events waiting, and those
    // may close and delete windows: they are listed only after it.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QGuiApplication::sync();
    }
    QList<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isFittedWindow(window)) {
            windows.append(window);
        }
    }
    const QVector<QRect> areas = fitting::workAreas();
    // A window moved or resized runs its own code, which may delete another.
    // What each would take, and whether it stands where the user put it, is
    // known before any of them moves.
    struct Planned {
        QPointer<QWidget> window;
        fitting::UserPlace user;
        QRect target;
        bool stands = false;
    };
    QVector<Planned> plan;
    for (QWidget *window : stackedFromBottom(windows)) {
        Planned p{window, {}, {}, false};
        if (!windowHeldByGesture(window) && keepsBands(window)) {
            p.user = fitting::userPlaceBeforeFit(window);
            p.target = fitting::fittedFrame(window, p.user, areas);
            const QRect frame = window->frameGeometry();
            // It stands where the user put it: at the user's own place, or
            // where it lies now when nothing moved it since the user did (a
            // place the fitting chose for it after a change is the
            // program's, and keeps clear of the strips as they are now).
            p.stands = windowPlacedByUser(window) && fitting::insideSomeArea(p.target, areas) &&
                       (p.target.topLeft() == fitting::userFrameOf(window, p.user).topLeft() ||
                        (p.target == frame && !p.user.remembered));
        }
        plan.append(p);
    }
    Bands bands = underlyingBandsNow();
    for (int i = 0; i < plan.size(); ++i) {
        QWidget *window = plan[i].window.data();
        if (!window || !window->isVisible()) {
            continue;
        }
        if (windowHeldByGesture(window) || !keepsBands(window)) {
            if (!windowHeldByGesture(window)) {
                fitWindowOnScreens(window);
            }
        } else {
            const fitting::UserPlace &user = plan[i].user;
            const QRect frame = window->frameGeometry();
            QRect target = plan[i].target;
            // The windows above it that stay where the user put them later
            // than this one: its own band keeps clear of them.
            QVector<QRect> above;
            const quint64 order = windowPlacedByUserOrder(window);
            for (int j = i + 1; j < plan.size(); ++j) {
                if (plan[j].stands && plan[j].window && windowPlacedByUserOrder(plan[j].window) > order) {
                    above.append(plan[j].target);
                }
            }
            const bool underAbove = coverOf(bandAt(target, fitting::titleBandHeightOf(window)), above) > 0;
            // Back where the user had it: that place stands, whatever it covers.
            const bool back = user.remembered && target == fitting::userFrameOf(window, user);
            const bool stays = target == frame && !bands.coveredBy(frame);
            if (!(plan[i].stands && !underAbove) && (underAbove || (!back && !stays && bands.coveredBy(target)))) {
                // The nearest place at its size that covers no title band
                // under it, else the largest of it that finds one, ...
                const QSize margins = frame.size() - window->size();
                const QSize least =
                    user.least.expandedTo(window->minimumSizeHint()).expandedTo(QSize(1, 1)) + margins;
                target = clearPlaceFor(window, target, areaHolding(target, areas), bands, above, least, true);
            }
            if (target != frame) {
                fitting::applyFrame(window, target, user);
            } else if (user.remembered && window->pos() == user.pos && window->size() == user.size) {
                fitting::forgetFit(window);
            }
        }
        if (keepsBands(window)) {
            bands.add(window);
        }
    }
}

} // namespace platform

#include "platform/gui/fit/WindowPlaces.h"

#include "platform/gui/fit/FitOrder.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The windows of a layer that take part (setFitTraits): what the fitter
// looks up on every move of a widget.
QSet<const QWidget *> &layerWindows()
{
    static QSet<const QWidget *> windows;
    return windows;
}

// What the fitting knows of one window; a child of the window, so it goes
// with it.
class FitEntry : public QObject {
public:
    explicit FitEntry(QWidget *window)
        : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("dvFitEntry"));
    }
    ~FitEntry() override { layerWindows().remove(window_); }

    FitTraits traits;
    bool hasTraits = false;
    WantedPlace wanted;
    bool folded = false;
    bool held = false;
    bool foldedAtHold = false;
    QRect heldFrom; // where it stood when the gesture took hold of it
    QRect lastApplied;
    // Its own least size as it set it, at the scale it was laid out at; while
    // a screen without room for it shows it smaller, the pass lowers the
    // window's least size to `loweredTo`.
    QSize ownLeast;
    double ownLeastScale = 0.0;
    QSize loweredTo;
    bool leastLowered = false;
    // The scale the last pass showed it at; before any pass, the window is
    // laid out at the scale it wants.
    double shownScale = 0.0;

private:
    const QWidget *window_;
};

FitEntry *findEntry(const QWidget *window)
{
    return window ? window->findChild<FitEntry *>(QStringLiteral("dvFitEntry"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

FitEntry *entryFor(QWidget *window)
{
    FitEntry *entry = findEntry(window);
    if (!entry) {
        entry = new FitEntry(window);
    }
    return entry;
}

std::function<void(const QString &)> &fitLogger()
{
    static std::function<void(const QString &)> logger;
    return logger;
}

QString fitRectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void logPass(const QVector<FitArea> &areas, const QList<QWidget *> &windows, const QVector<FitWindow> &wants,
             const QVector<FitShown> &shown)
{
    if (!fitLogger()) {
        return;
    }
    QStringList parts;
    for (const FitArea &a : areas) {
        parts << fitRectText(a.work) + QStringLiteral("@%1").arg(a.scale);
    }
    fitLogger()(QStringLiteral("[fit] areas %1").arg(parts.join(QStringLiteral(" ; "))));
    for (int i = 0; i < windows.size(); ++i) {
        const FitWindow &w = wants[i];
        QStringList handles;
        for (const StripHandle &h : w.handles) {
            handles << QStringLiteral("%1/%2/%3").arg(h.offset).arg(h.width).arg(h.fromRight ? 1 : 0);
        }
        fitLogger()(QStringLiteral("[fit] %1 want=%2@%3 user=%4 folded=%5 strip=%6 least=%7x%8 anchored=%9 "
                                   "primary=%10 handles=%11 -> %12")
                        .arg(QString::fromLatin1(windows[i]->metaObject()->className()), fitRectText(w.wanted))
                        .arg(w.wantedScale)
                        .arg(w.byUser ? 1 : 0)
                        .arg(w.folded ? 1 : 0)
                        .arg(w.strip)
                        .arg(w.least.width())
                        .arg(w.least.height())
                        .arg(w.anchored ? 1 : 0)
                        .arg(w.followsPrimary ? 1 : 0)
                        .arg(handles.isEmpty() ? QStringLiteral("-") : handles.join(QLatin1Char(',')))
                        .arg(fitRectText(shown[i].rect)));
    }
}

int g_holds = 0;
bool g_passQueued = false;
bool g_inPass = false;

// Notes the window's own least size: the one it set itself (at the scale it
// is laid out at, the one it shows at), also a new one it set after a pass
// had lowered it.
void noteOwnLeast(const QWidget *window, FitEntry *entry)
{
    if (entry->leastLowered && window->minimumSize() == entry->loweredTo) {
        return; // still the one the pass set
    }
    entry->leastLowered = false;
    entry->ownLeast = window->minimumSize();
    entry->ownLeastScale = fittedScale(window);
}

// The window's own least size at `scale`: a window that scales lays itself
// out at the scale it shows at.
QSize ownLeastAt(const FitEntry *entry, double scale)
{
    if (entry->wanted.scale <= 0 || entry->ownLeastScale <= 0 || scale == entry->ownLeastScale) {
        return entry->ownLeast;
    }
    const double f = scale / entry->ownLeastScale;
    return QSize(static_cast<int>(std::lround(entry->ownLeast.width() * f)),
                 static_cast<int>(std::lround(entry->ownLeast.height() * f)));
}

double scaleOfDpi(double dpi)
{
    const double ratio = dpi / 96.0;
    if (ratio < 1.1f) {
        return 1.0;
    }
    if (ratio < 1.4) {
        return 1.25;
    }
    if (ratio < 1.6) {
        return 1.5;
    }
    return ratio < 1.8 ? 1.75 : 2.0;
}

// The layer's windows are placed in the coordinates of the virtual desktop:
// its (0, 0) is the top-left corner of all the monitors together.
QPoint layerOrigin()
{
    QRect all;
    for (const MonitorInfo &m : MonitorSource::instance()->monitors()) {
        all |= m.geometry;
    }
    return all.topLeft();
}

QVector<FitArea> fitAreasNow()
{
    QVector<FitArea> areas;
    for (const MonitorInfo &m : MonitorSource::instance()->monitors()) {
        const QRect work = m.workArea.isEmpty() ? m.geometry : m.workArea;
        if (work.isEmpty()) {
            continue;
        }
        const FitArea area{work, scaleOfDpi(m.dpiX)};
        if (m.primary) {
            areas.prepend(area);
        } else {
            areas.append(area);
        }
    }
    return areas;
}

QVector<QRect> workAreasOf(const QVector<FitArea> &areas)
{
    QVector<QRect> out;
    for (const FitArea &a : areas) {
        out.append(a.work);
    }
    return out;
}

// Where `window` stands now, global coordinates: its frame for a window of
// its own.
QRect standsAt(const QWidget *window)
{
    if (window->isWindow()) {
        return window->frameGeometry();
    }
    return globalFromParent(window, window->geometry());
}

// Its title strip's height whatever height it stands at now (a screen may
// show it cut to less; the pass cuts the strip to the height it shows).
int defaultStripHeight(const QWidget *window)
{
    return window->isWindow() ? windowTitleBandHeight(window) : 36;
}

QVector<StripHandle> defaultHandles(int stripHeight)
{
    // The right end of the strip: about four buttons, each as wide as the
    // strip is high (half the strip at the most, as the pass cuts it).
    return {StripHandle{0, 4 * std::max(stripHeight, 24), true}};
}

FitWindow fitWindowOf(QWidget *window, FitEntry *entry)
{
    FitWindow w;
    const QRect now = standsAt(window);
    w.wanted = entry->wanted.rect.isNull() ? now : entry->wanted.rect;
    w.wantedScale = entry->wanted.scale;
    w.byUser = entry->wanted.byUser;
    if (entry->held) {
        // Where the gesture has it, as the user has it.
        w.wanted = QRect(now.topLeft(), entry->folded ? QSize(now.width(), w.wanted.height()) : now.size());
        w.wantedScale = w.wantedScale > 0 ? fittedScale(window) : 0.0;
        w.byUser = true;
    }
    w.folded = entry->folded;
    w.anchored = entry->traits.anchored;
    w.followsPrimary = entry->traits.followsPrimary;
    // Its measures now are at the scale it shows at; the pass takes them at
    // the scale its wanted size was given at.
    const double toWanted = w.wantedScale > 0 ? w.wantedScale / fittedScale(window) : 1.0;
    const auto atWanted = [toWanted](int v) { return static_cast<int>(std::lround(v * toWanted)); };
    const int strip = entry->traits.stripHeight ? entry->traits.stripHeight(window) : defaultStripHeight(window);
    w.strip = atWanted(strip);
    const QSize frameExtra = window->isWindow() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    noteOwnLeast(window, entry);
    const QSize least = ownLeastAt(entry, fittedScale(window)) + frameExtra;
    w.least = QSize(atWanted(least.width()), atWanted(least.height()));
    const QVector<StripHandle> handles =
        entry->traits.handles ? entry->traits.handles(window) : defaultHandles(strip);
    for (const StripHandle &h : handles) {
        w.handles.append({atWanted(h.offset), atWanted(h.width), h.fromRight});
    }
    return w;
}

void applyShown(QWidget *window, FitEntry *entry, const FitShown &shown)
{
    entry->lastApplied = shown.rect;
    if (entry->held) {
        // The gesture has it where the user has it, at the scale it was shown
        // at as the gesture took hold of it, whatever a pass meanwhile makes
        // of the place the user has it at.
        return;
    }
    entry->shownScale = shown.scale;
    if (standsAt(window) == shown.rect) {
        return;
    }
    const QSize frameExtra = window->isWindow() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    const QSize size = shown.rect.size() - frameExtra;
    // A screen smaller than the window's least size shows it smaller all the
    // same; its own least size (at the scale it shows at now) comes back
    // where there is room.
    const QSize least = ownLeastAt(entry, shown.scale);
    const QSize minimum = window->minimumSize();
    if (size.width() < least.width() || size.height() < least.height() || size.width() < minimum.width() ||
        size.height() < minimum.height()) {
        entry->loweredTo = least.boundedTo(size);
        window->setMinimumSize(entry->loweredTo);
        entry->leastLowered = true;
    } else if (entry->leastLowered) {
        window->setMinimumSize(least);
        entry->leastLowered = false;
    }
    if (window->isWindow()) {
        window->resize(size);
        window->move(shown.rect.topLeft());
    } else {
        window->setGeometry(QRect(shown.rect.topLeft() - layerOrigin(), size));
    }
}

bool inPass(const QWidget *window)
{
    return window->isVisible() && takesPartInFitting(window);
}

void noteWantedChanged(QWidget *window)
{
    emit WindowPlaceEvents::instance()->wantedChanged(window);
}

} // namespace

namespace fitting {
void placeAtWanted(QWidget *window);
bool fitterInstalled();
} // namespace fitting

void setFitLogger(std::function<void(const QString &line)> logger)
{
    fitLogger() = std::move(logger);
}

WindowPlaceEvents *WindowPlaceEvents::instance()
{
    static QPointer<WindowPlaceEvents> events;
    if (!events) {
        events = new WindowPlaceEvents;
        if (qApp) {
            events->setParent(qApp);
        }
    }
    return events;
}

void setFitTraits(QWidget *window, const FitTraits &traits)
{
    if (!window) {
        return;
    }
    FitEntry *entry = entryFor(window);
    entry->traits = traits;
    entry->hasTraits = true;
    if (!window->isWindow()) {
        layerWindows().insert(window);
    }
    if (entry->wanted.rect.isNull()) {
        entry->wanted.rect = standsAt(window);
    }
    refitWindowsSoon();
}

bool takesPartInFitting(const QWidget *window)
{
    if (!window) {
        return false;
    }
    const FitEntry *entry = findEntry(window);
    if (window->isWindow()) {
        // A window of its own: once the program installed the fitting (or
        // the window said how it takes part: a note pinned on top).
        return keepsTitleClear(window) && (fitting::fitterInstalled() || (entry && entry->hasTraits));
    }
    return entry && entry->hasTraits;
}

bool hasFitTraits(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    return entry && entry->hasTraits;
}

WantedPlace wantedPlace(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    return entry ? entry->wanted : WantedPlace{};
}

void setWantedPlace(QWidget *window, const WantedPlace &wanted)
{
    if (!window) {
        return;
    }
    FitEntry *entry = entryFor(window);
    entry->wanted = wanted;
    const bool neverPlaced = entry->shownScale <= 0;
    if (!entry->held && !wanted.rect.isNull() && !window->isWindow() &&
        (!window->isVisible() || !takesPartInFitting(window) || (g_holds > 0 && neverPlaced))) {
        // A window of the layer not shown yet, or not placed by any pass yet
        // while none runs (the program still reads what its windows want):
        // it opens where it wants meanwhile.
        fitting::placeAtWanted(window);
    }
    noteWantedChanged(window);
    refitWindows();
}

QRect wantedInParent(const QWidget *window, const WantedPlace &wanted)
{
    if (!window || window->isWindow() || !window->parentWidget()) {
        return wanted.rect;
    }
    return wanted.rect.translated(-layerOrigin());
}

QRect globalFromParent(const QWidget *window, const QRect &rect)
{
    if (!window || window->isWindow() || !window->parentWidget()) {
        return rect;
    }
    return rect.translated(layerOrigin());
}

void setWindowFolded(QWidget *window, bool folded)
{
    if (!window) {
        return;
    }
    FitEntry *entry = entryFor(window);
    if (entry->folded == folded) {
        return;
    }
    entry->folded = folded;
    refitWindows();
}

bool windowFolded(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    return entry && entry->folded;
}

void beginWindowGesture(QWidget *window)
{
    if (!window) {
        return;
    }
    FitEntry *entry = entryFor(window);
    entry->held = true;
    entry->foldedAtHold = entry->folded;
    entry->heldFrom = standsAt(window);
}

void endWindowGesture(QWidget *window, bool moved, bool resized)
{
    FitEntry *entry = findEntry(window);
    if (!entry || !entry->held) {
        return;
    }
    entry->held = false;
    if (entry->folded != entry->foldedAtHold) {
        resized = false; // a fold changed its height, not the user's hand
    }
    if (!moved && !resized) {
        refitWindowsSoon();
        return;
    }
    // Where the user let it go, brought wholly onto the screen it lies on
    // most (a title dragged partly off the screen leaves it at the edge).
    const QRect now = fitFrameInAreas(standsAt(window), workAreasOf(fitAreasNow()));
    WantedPlace wanted = entry->wanted;
    if (wanted.rect.isNull()) {
        wanted.rect = now;
    }
    entry->wanted = resized ? resizedByUser(wanted, entry->heldFrom, now, entry->folded, fittedScale(window))
                            : movedByUser(wanted, now);
    if (!window->isWindow()) {
        // The window the user just moved comes to the top of its layer, as a
        // window a window manager lets go does.
        window->raise();
    }
    noteWantedChanged(window);
    refitWindows();
}

bool windowHeldByGesture(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    return entry && entry->held;
}

bool windowPlacedByUser(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    return entry && entry->wanted.byUser;
}

double fittedScale(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    if (!entry) {
        return 1.0;
    }
    if (entry->shownScale > 0) {
        return entry->shownScale;
    }
    return entry->wanted.scale > 0 ? entry->wanted.scale : 1.0;
}

void refitWindows()
{
    if (g_holds > 0 || g_inPass || !qApp) {
        return; // the last hold's end places them
    }
    g_inPass = true;
    QList<QWidget *> layer;
    QList<QWidget *> own;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (inPass(top)) {
            own.append(top);
        }
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (FitEntry *entry : top->findChildren<FitEntry *>(QStringLiteral("dvFitEntry"))) {
            auto *window = static_cast<QWidget *>(entry->parent());
            if (!window->isWindow() && inPass(window)) {
                layer.append(window);
            }
        }
    }
    const QList<QWidget *> windows = layerFromBottom(layer) + windowsFromBottom(own);
    QVector<FitWindow> wants;
    QVector<FitEntry *> entries;
    for (QWidget *window : windows) {
        FitEntry *entry = entryFor(window);
        if (entry->wanted.rect.isNull()) {
            entry->wanted.rect = standsAt(window);
        }
        entries.append(entry);
        wants.append(fitWindowOf(window, entry));
    }
    const QVector<FitArea> areas = fitAreasNow();
    const QVector<FitShown> shown = fitWindows(areas, wants);
    logPass(areas, windows, wants, shown);
    for (int i = 0; i < windows.size(); ++i) {
        applyShown(windows[i], entries[i], shown[i]);
    }
    g_inPass = false;
    emit WindowPlaceEvents::instance()->windowsFitted();
}

void refitWindowsSoon()
{
    if (g_passQueued || !qApp) {
        return;
    }
    g_passQueued = true;
    QTimer::singleShot(0, WindowPlaceEvents::instance(), [] {
        g_passQueued = false;
        refitWindows();
    });
}

FitHold::FitHold()
{
    ++g_holds;
}

FitHold::~FitHold()
{
    if (--g_holds == 0 && !quiet_) {
        refitWindows();
    }
}

bool fittingHeld()
{
    return g_holds > 0;
}

namespace fitting {

bool isFitEcho(const QWidget *window)
{
    const FitEntry *entry = findEntry(window);
    return g_inPass || (entry && entry->lastApplied == standsAt(window));
}

void noteShown(QWidget *window)
{
    FitEntry *entry = entryFor(window);
    const QRect now = standsAt(window);
    if (entry->wanted.rect.isNull()) {
        entry->wanted.rect = now; // where it opens
    }
    // What the window system tells of it from here on is news only where it
    // differs from where it stands now.
    entry->lastApplied = now;
    refitWindowsSoon();
}

void noteLayerWindowMoved(QWidget *window)
{
    if (g_inPass || !layerWindows().contains(window) || !window->isVisible()) {
        return;
    }
    const FitEntry *entry = findEntry(window);
    if (entry && !entry->held && entry->lastApplied != standsAt(window)) {
        refitWindowsSoon();
    }
}

void placeAtWanted(QWidget *window)
{
    FitEntry *entry = findEntry(window);
    if (!entry || entry->wanted.rect.isNull()) {
        return;
    }
    // A window the fitting places opens on the screen it belongs to, as far
    // as that has room (the pass to come places it for good); any other
    // stands where it wants.
    QRect global = entry->wanted.rect;
    if (entry->folded) {
        global.setHeight(window->height());
    }
    if (takesPartInFitting(window)) {
        global = fitFrameInAreas(global, workAreasOf(fitAreasNow()));
    }
    const QRect rect = wantedInParent(window, WantedPlace{global, 0, false});
    if (window->isWindow()) {
        window->resize(rect.size() - (window->frameGeometry().size() - window->size()));
        window->move(rect.topLeft());
    } else {
        window->setGeometry(rect);
    }
}

void adoptOwnPlace(QWidget *window)
{
    FitEntry *entry = entryFor(window);
    if (entry->held) {
        return;
    }
    const QRect now = standsAt(window);
    if (entry->wanted.rect == now) {
        return;
    }
    const bool known = !entry->wanted.rect.isNull();
    entry->wanted.rect = now;
    if (known) {
        noteWantedChanged(window);
    }
    refitWindowsSoon();
}

} // namespace fitting

} // namespace platform

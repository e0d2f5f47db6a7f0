/*
 * Turns the window events of the whole application into requests for the placing pass. One event
 * filter sees widgets being shown, hidden, restacked, activated, moved or resized, while a timer
 * waits for monitor changes to settle and then runs refitWindows itself. Pop-ups, tool tips and
 * splash screens stay out of the pass and are corrected on the spot with fitFrameInAreas. The free
 * functions hold the rules both paths share: which windows count, how a frame is clamped to a work
 * area and how high a title band is.
 */
#include "platform/gui/fit/WindowFitter.h"

#include "platform/gui/fit/FitOrder.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

const char kLeftOutProperty[] = "dvNoWindowFitting";
// Holds either an int (a height) or a QObject pointer (the band widget). Both setters write this
// one property, so the last call wins.
const char kTitleBand[] = "dvFitTitleBand";
// The screens settle in a burst of changes (size, then work area, then the
// outputs one by one): the windows are placed once it is over.
constexpr int kSettleMs = 250;

QVector<QRect> workAreasNow()
{
    QVector<QRect> areas;
    for (const MonitorInfo &m : MonitorSource::instance()->monitors()) {
        const QRect area = m.workArea.isEmpty() ? m.geometry : m.workArea;
        if (area.isEmpty()) {
            continue;
        }
        // The primary area goes first because fitFrameInAreas keeps the earlier area on a tie.
        if (m.primary) {
            areas.prepend(area);
        } else {
            areas.append(area);
        }
    }
    return areas;
}

// A menu or tool tip lies wholly on a screen.
void keepPopupOnScreen(QWidget *popup)
{
    const QRect frame = popup->frameGeometry();
    const QRect fitted = fitFrameInAreas(frame, workAreasNow());
    if (fitted != frame) {
        // resize() takes the size without the window frame while move() takes the frame's corner,
        // so the frame's extra is subtracted from the size only.
        popup->resize(fitted.size() - (frame.size() - popup->size()));
        popup->move(fitted.topLeft());
    }
}

class WindowFitter : public QObject {
public:
    WindowFitter()
        : QObject(qApp)
    {
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        connect(&settle_, &QTimer::timeout, this, [] { refitWindows(); });
        source_ = MonitorSource::instance();
        // Starting a running timer restarts it: changes at 0, 100 and 200 ms give a single pass at
        // about 450 ms.
        connect(source_, &MonitorSource::monitorsChanged, this, [this] { settle_.start(); });
        qApp->installEventFilter(this);
    }
    ~WindowFitter() override
    {
        // As a child of the application, the fitter can be destroyed during the application's own
        // destruction, when qApp is already null.
        if (qApp) {
            qApp->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An application-wide filter also receives events of objects that are not widgets; the
        // cast below is valid only after this check.
        if (!watched->isWidgetType()) {
            return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::WindowActivate:
            restacked(widget, event->type());
            break;
        case QEvent::Move:
        case QEvent::Resize:
            moved(widget, event->type());
            break;
        default:
            break;
        }
        // The filter only watches: every event goes on to its receiver.
        return false;
    }

private:
    static void restacked(QWidget *widget, QEvent::Type type)
    {
        if (!widget->isWindow()) {
            // Activating a top-level window is also reported to its child widgets, but does not
            // change their order in the layer.
            if (type != QEvent::WindowActivate && takesPartInFitting(widget)) {
                refitWindowsSoon();
            }
            return;
        }
        if (!isFittedWindow(widget)) {
            return;
        }
        if (!keepsTitleClear(widget)) {
            if (type == QEvent::Show) {
                keepPopupOnScreen(widget);
            }
            return;
        }
        if (type != QEvent::Hide) {
            // Shown, raised or activated last: on top, as far as the fitting
            // can tell without the X server.
            noteRestacked(widget);
        }
        // noteShown records where the window opens and queues the pass itself. An activation
        // updates the order but requests no pass here.
        if (type == QEvent::Show) {
            fitting::noteShown(widget);
        } else if (type != QEvent::WindowActivate) {
            refitWindowsSoon();
        }
    }

    static void moved(QWidget *widget, QEvent::Type type)
    {
        if (!widget->isWindow()) {
            fitting::noteLayerWindowMoved(widget);
            return;
        }
        // Moves made before a window is visible are not adopted; noteShown picks up the place it
        // opens at.
        if (!widget->isVisible() || !isFittedWindow(widget)) {
            return;
        }
        if (!keepsTitleClear(widget)) {
            if (type == QEvent::Resize) {
                // A menu that grows after it opened (its font set for its screen).
                keepPopupOnScreen(widget);
            }
            return;
        }
        // A gesture's place is recorded when it ends. The pass's own moves must not be adopted, or
        // a window squeezed onto a small screen would forget the size it wants back.
        if (!windowHeldByGesture(widget) && !fitting::isFitEcho(widget)) {
            fitting::adoptOwnPlace(widget);
        }
    }

    QTimer settle_;
    QPointer<MonitorSource> source_;
};

QPointer<WindowFitter> &theFitter()
{
    // The pointer clears itself when the application deletes the fitter, so a later application
    // object can install a new one.
    static QPointer<WindowFitter> fitter;
    return fitter;
}

qint64 fitShare(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    // Widened before multiplying, so that the area of large rectangles does not overflow int.
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 fitDistance(const QPoint &p, const QRect &area)
{
    // Horizontal plus vertical distance, 0 inside the area. For x = 2000 and an area spanning 0 to
    // 1919, dx is 81.
    const qint64 dx = p.x() < area.left() ? area.left() - p.x() : std::max(0, p.x() - area.right());
    const qint64 dy = p.y() < area.top() ? area.top() - p.y() : std::max(0, p.y() - area.bottom());
    return dx + dy;
}

} // namespace

bool fitting::fitterInstalled()
{
    return !theFitter().isNull();
}

void installWindowFitter()
{
    if (!qApp || theFitter()) {
        return;
    }
    theFitter() = new WindowFitter;
}

void uninstallWindowFitter()
{
    // A settling pass still waiting goes with its timer; one already queued by refitWindowsSoon
    // still runs.
    delete theFitter().data();
    theFitter() = nullptr;
}

void leaveOutOfWindowFitting(QWidget *window)
{
    if (window) {
        // Takes effect at the next check of the window; it neither queues a pass nor undoes an
        // earlier placement.
        window->setProperty(kLeftOutProperty, true);
    }
}

bool isFittedWindow(const QWidget *window)
{
    if (!window || !window->isWindow() || window->windowType() == Qt::Desktop
        || window->property(kLeftOutProperty).toBool() || window->testAttribute(Qt::WA_DontShowOnScreen)) {
        return false;
    }
    // Read afresh on each call, so a window drops out only while it is in one of these states.
    if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) {
        return false;
    }
    // The handle is null until the native window exists; such a window counts as not embedded.
    const QWindow *handle = window->windowHandle();
    return !(handle && handle->parent());
}

bool keepsTitleClear(const QWidget *window)
{
    if (!isFittedWindow(window)) {
        return false;
    }
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
        return false;
    default:
        return true;
    }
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
        const qint64 share = fitShare(area, frame);
        if (share > bestShare) {
            best = area;
            bestShare = share;
        }
    }
    // Reached with no best area only when the frame overlaps none of them.
    if (best.isNull()) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const QRect &area : areas) {
            const qint64 d = fitDistance(frame.center(), area);
            if (d < bestDistance) {
                best = area;
                bestDistance = d;
            }
        }
    }
    // The size is cut first: with a frame larger than the area, the clamps below would have no
    // valid range.
    QRect r(frame.topLeft(), frame.size().boundedTo(best.size()));
    // QRect::right() is left + width - 1, hence the + 1. A 400 wide frame at x = 1800 in an area
    // of 0 to 1919 moves to 1520.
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

QRect windowTitleBand(const QWidget *window)
{
    if (!window) {
        return {};
    }
    const QRect frame = window->frameGeometry();
    // Cut to the frame's present height, whereas windowTitleBandHeight gives the uncut value.
    return QRect(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), windowTitleBandHeight(window))));
}

int windowTitleBandHeight(const QWidget *window)
{
    if (!window) {
        return 0;
    }
    const QRect frame = window->frameGeometry();
    const QVariant named = window->property(kTitleBand);
    if (named.type() == QVariant::Int) {
        return std::max(0, named.toInt());
    }
    if (named.isValid()) {
        const QWidget *band = qobject_cast<const QWidget *>(named.value<QObject *>());
        if (band && band->isVisible()) {
            // Measured from the frame's top to the band's lower edge, so anything above the band
            // counts too: frame top 100 and band bottom 140 give 40. A hidden band is passed over
            // for the fallback below.
            return std::max(0, band->mapToGlobal(QPoint(0, band->height())).y() - frame.top());
        }
    }
    const int drawn = window->geometry().top() - frame.top();
    // A top margin under 12 pixels is not taken for a title bar: 28 gives 28, while 0 on a
    // frameless window gives 36.
    return drawn >= 12 ? drawn : 36;
}

} // namespace platform

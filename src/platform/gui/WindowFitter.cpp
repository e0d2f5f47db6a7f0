#include "platform/gui/WindowFitter.h"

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
        if ((type != QEvent::Show && type != QEvent::Resize) || !watched->isWidgetType()) {
            return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow()) {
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

// The size the user gave a window the screens made smaller, the size they
// made it, and the least size it had before: while it still has the size
// they made it, it grows back toward the user's when a screen has room.
const char *const kUserSize = "dvFitUserSize";
const char *const kFittedSize = "dvFitFittedSize";
const char *const kLeastSize = "dvFitLeastSize";

QSize userSizeBeforeFit(QWidget *window)
{
    const QVariant user = window->property(kUserSize);
    if (user.isValid() && window->property(kFittedSize).toSize() == window->size()) {
        return user.toSize();
    }
    // Never made smaller, or resized since (by the user, by its own code):
    // its size now is the user's.
    window->setProperty(kUserSize, QVariant());
    window->setProperty(kFittedSize, QVariant());
    window->setProperty(kLeastSize, QVariant());
    return {};
}

void rememberFit(QWidget *window, const QSize &user, const QSize &least)
{
    const QSize now = window->size();
    if (now.width() < user.width() || now.height() < user.height()) {
        window->setProperty(kUserSize, user);
        window->setProperty(kFittedSize, now);
        window->setProperty(kLeastSize, least);
    } else {
        window->setProperty(kUserSize, QVariant());
        window->setProperty(kFittedSize, QVariant());
        window->setProperty(kLeastSize, QVariant());
    }
}

} // namespace

bool fitWindowOnScreens(QWidget *window)
{
    if (!isFittedWindow(window)) {
        return false;
    }
    const QVector<QRect> areas = workAreas();
    QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - window->size();
    QSize user = userSizeBeforeFit(window);
    QSize least = window->property(kLeastSize).toSize();
    if (!user.isValid()) {
        user = window->size();
        least = window->minimumSize();
    }
    // Made smaller on another screen: as large as the user had it again, as
    // far as the screen it lies on now has room.
    QRect fitted = fitFrameInAreas(QRect(frame.topLeft(), user + margins), areas);
    if (fitted.width() < frame.width() || fitted.height() < frame.height()) {
        // Where it stands it is larger than that (it lies across screens):
        // fitted as it is.
        fitted = fitFrameInAreas(frame, areas);
    }
    if (fitted == frame) {
        return false;
    }
    if (fitted.size() != frame.size()) {
        const QSize inner = fitted.size() - margins;
        // Its least size is larger than the screen: a window squeezed is
        // still one whose every part can be reached. Given back as far as
        // the screen has room.
        window->setMinimumSize(least.boundedTo(inner));
        window->resize(inner);
    }
    // The size it took (a fixed one stays): its top-left inside the area.
    const QRect placed = fitFrameInAreas(QRect(fitted.topLeft(), window->frameGeometry().size()), {fitted});
    window->move(placed.topLeft());
    rememberFit(window, user, least);
    return true;
}

void fitAllWindowsOnScreens()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible()) {
            fitWindowOnScreens(window);
        }
    }
}

} // namespace platform

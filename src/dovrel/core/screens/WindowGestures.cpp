#include "dovrel/core/screens/WindowGestures.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// How often a gesture whose release never came is looked at.
constexpr int kLostReleaseCheckMs = 250;

// The window a press on `target` takes hold of: the window on the desktop
// window it lies in (one that takes part in the fitting), else its own
// window when the fitting looks after it.
QWidget *placedWindowOf(QWidget *target)
{
    IDesktopWindow *hub = desktopWindow();
    const QWidget *layer = hub ? hub->widget() : nullptr;
    for (QWidget *w = target; w; w = w->parentWidget()) {
        if (!w->isWindow() && (platform::hasFitTraits(w) || (layer && w->parentWidget() == layer))) {
            return w;
        }
        if (w->isWindow()) {
            const bool isLayer = layer && w == layer->window();
            return !isLayer && (platform::hasFitTraits(w) || platform::keepsTitleClear(w)) ? w : nullptr;
        }
    }
    return nullptr;
}

class GestureWatch : public QObject {
public:
    GestureWatch() : QObject(qApp)
    {
        lost_.setInterval(kLostReleaseCheckMs);
        connect(&lost_, &QTimer::timeout, this, [this] {
            if (QGuiApplication::mouseButtons() == Qt::NoButton) {
                finish();
            }
        });
        qApp->installEventFilter(this);
    }
    ~GestureWatch() override
    {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
        finish();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && watched->isWidgetType() && !active_) {
                start(static_cast<QWidget *>(watched));
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                finish();
            }
            break;
        case QEvent::MouseMove:
            if (active_ && !(static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)) {
                finish();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void start(QWidget *target)
    {
        QWidget *window = placedWindowOf(target);
        if (!window) {
            return;
        }
        active_ = true;
        window_ = window;
        before_ = window->geometry();
        platform::beginWindowGesture(window);
        lost_.start();
    }

    void finish()
    {
        if (!active_) {
            return;
        }
        active_ = false;
        lost_.stop();
        QWidget *window = window_.data();
        window_ = nullptr;
        if (!window) {
            return;
        }
        const QRect now = window->geometry();
        const bool moved = now.topLeft() != before_.topLeft();
        const bool resized = now.size() != before_.size();
        // What the user gave it is what it wants from now on; the windows
        // are placed again around it (on the screens now, should they have
        // changed under the gesture).
        platform::endWindowGesture(window, moved, resized);
    }

    bool active_ = false;
    QPointer<QWidget> window_;
    QRect before_;
    QTimer lost_;
};

QPointer<GestureWatch> &theWatch()
{
    static QPointer<GestureWatch> watch;
    return watch;
}

} // namespace

void installWindowGestureWatch()
{
    if (qApp && !theWatch()) {
        theWatch() = new GestureWatch;
    }
}

void uninstallWindowGestureWatch()
{
    delete theWatch().data();
    theWatch() = nullptr;
}

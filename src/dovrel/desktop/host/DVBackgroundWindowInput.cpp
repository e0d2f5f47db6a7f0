// The host's input side: events that reached a wallpaper canvas re-sent to
// the desktop widget under the same point, and the activation policy that
// keeps the desktop from taking the foreground except for text input.
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "dovrel/desktop/hub/IHubWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Stops growing at 30, and nothing here resets it, so a stream of mouse moves can't flood the log.
int g_loggedMouseForwards = 0;
// The popup an earlier WatchStalePopups pass found visible while Qt had no active popup; 0 when
// none is watched.
platform::ViewHandle g_watchedPopup = 0;

QString className(const QObject *object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-");
}

// "global=%1,%2 target=%3 local=%4,%5 accepted=%6" of a forward.
QString forwardText(const QPoint &global, const QObject *target, const QPoint &local, bool accepted)
{
    return QStringLiteral("global=%1,%2 target=%3 local=%4,%5 accepted=%6")
        .arg(global.x())
        .arg(global.y())
        .arg(className(target))
        .arg(local.x())
        .arg(local.y())
        .arg(accepted ? 1 : 0);
}

platform::DesktopView *desktopView()
{
    return platform::DesktopView::instance();
}

} // namespace

// Climbs from `start` through its parents, because the widget under a press may be an inner part
// of an editor, such as a text edit's viewport. A combo box counts whether or not its text can be
// edited, and a null `start` gives false.
bool isEditableTarget(QObject *start, QWidget *stop)
{
    for (QObject *o = start; o; o = o->parent()) {
        if (qobject_cast<QLineEdit *>(o) || qobject_cast<QTextEdit *>(o) || qobject_cast<QPlainTextEdit *>(o) ||
            qobject_cast<QAbstractSpinBox *>(o) || qobject_cast<QComboBox *>(o)) {
            return true;
        }
        // Tested after the type check, so `stop` itself can count as editable but nothing above it
        // can.
        if (o == stop) {
            break;
        }
    }
    return false;
}

// Picks the child under a global point and writes the point in that child's coordinates to
// `local`. Host coordinates start at the virtual origin: with an origin of (-1920, 0), global
// (-1900, 50) is (20, 50) in the host. Where no child lies the host itself is the target, so the
// result is never null.
QWidget *DVBackgroundWindow::forwardTarget(const QPoint &global, QPoint *local)
{
    const QPoint inHost = global - ScreenList::instance().virtualOrigin();
    QWidget *target = childAt(inHost);
    if (!target) {
        target = this;
    }
    *local = target == this ? inHost : target->mapFrom(this, inHost);
    return target;
}

void DVBackgroundWindow::ForwardMouseEvent(QMouseEvent *e)
{
    if (!forwarding() || !e) {
        return;
    }
    const QPoint global = e->screenPos().toPoint();
    QPoint local;
    QWidget *target = forwardTarget(global, &local);
    QEvent::Type type = e->type();
    // The pressed widget is remembered because ForwardKeyEvent sends later keys to it. Focus is
    // set by hand, since Qt gives click focus for events from the window system, not for one sent
    // with sendEvent.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        pressTarget_ = target;
        if (target->focusPolicy() != Qt::NoFocus) {
            target->setFocus(Qt::MouseFocusReason);
        }
    }
    // With an interval of 400 ms and a drag distance of 10, a press at (100, 100) followed 300 ms
    // later by one at (103, 104) is 7 away, within 20, so the second goes out as a double click.
    // Events that already arrive as double clicks bypass the tracker.
    if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
        const QStyleHints *hints = QGuiApplication::styleHints();
        if (doubleClick_.press(QDateTime::currentMSecsSinceEpoch(), global, hints->mouseDoubleClickInterval(),
                               hints->startDragDistance())) {
            type = QEvent::MouseButtonDblClick;
        }
    }
    QMouseEvent forwarded(type, local, global, e->button(), e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
    if (forwarded.isAccepted()) {
        e->accept();
    }
    if (g_loggedMouseForwards < 30) {
        ++g_loggedMouseForwards;
        hostDiagLog(QStringLiteral("fwd: mouse type=%1 %2")
                        .arg(int(type))
                        .arg(forwardText(global, target, local, forwarded.isAccepted())));
    }
}

void DVBackgroundWindow::ForwardWheelEvent(QWheelEvent *e)
{
    if (!forwarding() || !e) {
        return;
    }
    const QPoint global = e->globalPosition().toPoint();
    QPoint local;
    QWidget *target = forwardTarget(global, &local);
    QWheelEvent forwarded(QPointF(local), QPointF(global), e->pixelDelta(), e->angleDelta(), e->buttons(),
                          e->modifiers(), e->phase(), e->inverted(), Qt::MouseEventNotSynthesized);
    QCoreApplication::sendEvent(target, &forwarded);
    if (forwarded.isAccepted()) {
        e->accept();
    }
}

void DVBackgroundWindow::ForwardContextMenu(QContextMenuEvent *e)
{
    if (!forwarding() || !e) {
        return;
    }
    const QPoint global = e->globalPos();
    QPoint local;
    QWidget *target = forwardTarget(global, &local);
    QContextMenuEvent forwarded(QContextMenuEvent::Mouse, local, global, e->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
    if (forwarded.isAccepted()) {
        e->accept();
    }
    hostDiagLog(QStringLiteral("fwd: menu %1").arg(forwardText(global, target, local, forwarded.isAccepted())));
}

void DVBackgroundWindow::ForwardKeyEvent(QKeyEvent *e)
{
    if (!forwarding() || !e) {
        return;
    }
    // Keys carry no position to look up, so they follow the last forwarded press. Without such a
    // widget they go to the hub widget, and without that to the host.
    QWidget *target = pressTarget_.data();
    if (!target) {
        target = hubWidget_.data() ? hubWidget_.data() : this;
    }
    QKeyEvent forwarded(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
    QCoreApplication::sendEvent(target, &forwarded);
    if (forwarded.isAccepted()) {
        e->accept();
    }
}

// Accepts the proposed action without asking a widget, because Qt delivers a drop only where the
// drag was accepted. Which widget receives it is settled in ForwardDrop, at the point of release.
void DVBackgroundWindow::ForwardDragEnter(QWidget *canvas, QDragEnterEvent *e)
{
    if (!forwarding() || !e || !canvas) {
        return;
    }
    const QPoint global = canvas->mapToGlobal(e->pos());
    e->setDropAction(e->proposedAction());
    e->accept();
    hostDiagLog(QStringLiteral("fwd: dragEnter global=%1,%2 accepted=1(action=%3)")
                    .arg(global.x())
                    .arg(global.y())
                    .arg(int(e->dropAction())));
}

void DVBackgroundWindow::ForwardDrop(QWidget *canvas, QDropEvent *e)
{
    if (!forwarding() || !e || !canvas) {
        return;
    }
    const QPoint global = canvas->mapToGlobal(e->pos());
    QPoint local;
    QWidget *target = forwardTarget(global, &local);
    // The keyboard modifiers go with the drop: without them a Ctrl (copy) or
    // Alt (link) drop would arrive as a plain move.
    QDropEvent forwarded(QPointF(local), e->possibleActions(), e->mimeData(), e->mouseButtons(),
                         e->keyboardModifiers());
    // Delivered straight to the first widget from the target up that takes
    // drops: Qt's own routing would hand a drop to the current drag target,
    // which is the canvas that forwarded it.
    QWidget *receiver = target;
    // Ends at the host at the latest, since the target is the host or a descendant of it. The host
    // then gets the drop whatever its own acceptDrops setting.
    while (receiver != this && !(receiver->isEnabled() && receiver->acceptDrops())) {
        receiver = receiver->parentWidget();
    }
    // Cleared so that only a receiver that accepts explicitly counts. The call goes through
    // QObject because QWidget::event is protected; being virtual, it still reaches the receiver's
    // own handler.
    forwarded.setAccepted(false);
    static_cast<QObject *>(receiver)->event(&forwarded);
    target = receiver;
    if (forwarded.isAccepted()) {
        // Hands the receiver's choice back, so the drag source learns which action was carried
        // out.
        e->setDropAction(forwarded.dropAction());
        e->accept();
    }
    hostDiagLog(QStringLiteral("fwd: drop %1 action=%2")
                    .arg(forwardText(global, target, local, forwarded.isAccepted()))
                    .arg(int(forwarded.dropAction())));
}

// Turning this on remembers the foreground window and asks for activation; turning it off gives
// activation back to that window. Without a window handle nothing changes, not even
// `activatable_`.
void DVBackgroundWindow::SetActivatable(bool on)
{
    QWindow *window = windowHandle();
    if (!window) {
        return;
    }
    platform::DesktopView *view = desktopView();
    const platform::ViewHandle self = view->handleOf(this);
    if (!on) {
        activatable_ = false;
    } else if (!activatable_) {
        // Recorded only on the change from off to on: a repeated call with the host already in
        // front would lose the window to return to. The host itself is stored as 0, meaning there
        // is none.
        const platform::ViewHandle foreground = view->foregroundWindow();
        prevForeground_ = foreground != self ? foreground : 0;
        activatable_ = true;
    }
    // Not activatable: the window manager never gives the host the focus.
    window->setFlag(Qt::WindowDoesNotAcceptFocus, !on);
    if (on) {
        window->requestActivate();
        setFocus(Qt::OtherFocusReason);
    } else if (prevForeground_ && view->foregroundWindow() == self) {
        // Reached only while the host is still in front, so a window the user has since moved to
        // keeps the focus. The remembered window may have closed in the meantime.
        if (view->isWindow(prevForeground_)) {
            view->activateWindow(prevForeground_);
        }
        prevForeground_ = 0;
    }
    hostDiagLog(QStringLiteral("activatable: %1 ex=0x%2 fg=%3")
                    .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                    .arg(QString::number(int(window->flags()), 16))
                    .arg(view->describeWindow(view->foregroundWindow())));
}

bool DVBackgroundWindow::eventFilter(QObject *watched, QEvent *e)
{
    // Only the delivery to the QWindow is handled: Qt passes a press to the window and then to the
    // widget, and acting on both would log and switch twice. The base class result is returned, so
    // the press still travels on.
    if (e->type() != QEvent::MouseButtonPress || !forwarding() || !watched->isWindowType()) {
        return QWidget::eventFilter(watched, e);
    }
    auto *press = static_cast<QMouseEvent *>(e);
    const QPoint global = press->screenPos().toPoint();
    QWidget *w = QApplication::widgetAt(global);
    if (!w || w->window() != this) {
        return QWidget::eventFilter(watched, e);
    }
    const bool editable = isEditableTarget(w, this);
    platform::DesktopView *view = desktopView();
    hostDiagLog(QStringLiteral("input: press btn=%1 at %2,%3 target=%4 editable=%5 %6 %7")
                    .arg(int(press->button()))
                    .arg(global.x())
                    .arg(global.y())
                    .arg(className(w))
                    .arg(editable ? 1 : 0)
                    .arg(view->describeFocus(), view->describeZOrder(this)));
    if (press->button() == Qt::LeftButton) {
        if (editable && !activatable_) {
            SetActivatable(true);
            // Has to follow SetActivatable, which puts the focus on the host itself.
            w->setFocus(Qt::MouseFocusReason);
        } else if (!editable && activatable_) {
            SetActivatable(false);
        }
    }
    return QWidget::eventFilter(watched, e);
}

void DVBackgroundWindow::handleActivation(QEvent *e)
{
    const bool activate = e->type() == QEvent::WindowActivate;
    platform::DesktopView *view = desktopView();
    platform::ViewHandle under = 0;
    if (QWidget *w = QApplication::widgetAt(QCursor::pos())) {
        under = view->handleOf(w->window());
    }
    hostDiagLog(QStringLiteral("%1: style=0x%2 parent=0x%3 fg=%4 under=%5")
                    .arg(activate ? QStringLiteral("window activate") : QStringLiteral("window deactivate"))
                    .arg(QString::number(int(windowFlags()), 16))
                    .arg(QString::number(attachedParent_, 16))
                    .arg(view->describeWindow(view->foregroundWindow()))
                    .arg(view->describeWindow(under)));
    // Without an activatable switch the window manager never activates the
    // host (WindowDoesNotAcceptFocus), so there is nothing to hand back here.
    if (!activate && activatable_) {
        // By now another window is normally in front, so the foreground check in SetActivatable
        // leaves that window alone.
        SetActivatable(false);
    }
}

// Hides a popup that stayed on screen after Qt stopped counting it as active. This takes two
// passes: one records the handle, and a later one hides the popup if it finds the same handle
// again. A popup caught while opening or closing thus gets time to settle, and a single call never
// hides a newly found one.
void DVBackgroundWindow::WatchStalePopups()
{
    if (QApplication::activePopupWidget()) {
        return;
    }
    QWidget *popup = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::Popup && w->isVisible()) {
            popup = w;
            break;
        }
    }
    if (!popup) {
        g_watchedPopup = 0;
        return;
    }
    const platform::ViewHandle handle = popup->internalWinId();
    if (handle == g_watchedPopup) {
        hostDiagLog(QStringLiteral("popup: stale %1 no active popup -> hide")
                        .arg(desktopView()->describeWindow(handle)));
        popup->hide();
        g_watchedPopup = 0;
        return;
    }
    g_watchedPopup = handle;
    hostDiagLog(QStringLiteral("popup: visible without active popup, watch %1")
                    .arg(desktopView()->describeWindow(handle)));
}

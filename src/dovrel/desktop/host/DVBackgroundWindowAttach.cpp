// The host window's attachment to the desktop view and its rectangle.
#include "dovrel/desktop/host/DVBackgroundWindow.h"

#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/desktop/DesktopQuit.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/hub/IHubWindow.h"
#include "platform/process/Process.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace {

// Keeps the host window attached to the desktop view and sized to the virtual desktop.
// attachAtStart makes the first attempt; later checkAttach goes through Reattach whenever there is
// no living parent, HealAttachment restores a lost parent or window attribute, and CheckGeometry
// catches a size that no longer fits the screens. They share attachedParent_, where 0 means
// detached, and s_lastSetParentError. In GL and overlay modes attachedParent_ has to be set before
// restyleAttached reads it, and PinToOrigin then corrects the position.
QString hex(platform::ViewHandle h)
{
    return QString::number(h, 16);
}

} // namespace

// With no shell view found, err stays kOk while attachedParent_ ends at 0, so a kOk error alone
// does not mean attached. checkAttach then retries from the detached state.
void DVBackgroundWindow::attachAtStart()
{
    hostDiagLog(QStringLiteral("init: il=0x%1 elevated=%2 exe=%3")
                    .arg(QString::number(platform::isElevated() ? 0x3000 : 0x2000, 16))
                    .arg(platform::isElevated() ? 1 : 0)
                    .arg(exePath()));
    const platform::ViewHandle shell = platform::DesktopView::instance()->findShellView();
    // winId() makes Qt create the native window now; the handle read below and the attach both
    // need it to exist.
    winId();
    const platform::ViewHandle self = platform::DesktopView::instance()->handleOf(this);
    platform::Error err = platform::kOk;
    if (shell) {
        err = platform::DesktopView::instance()->attach(this, shell);
    }
    if ((mode_.glMode || mode_.overlayCpu) && err == platform::kOk && shell) {
        attachedParent_ = shell; // restyleAttached works on the new parent
        restyleAttached();
    }
    tracePhase("bg.setParent", QStringLiteral("setparent err=%1").arg(err).toUtf8().constData());
    s_lastSetParentError = err;
    // Set again for every mode: the assignment above runs only in GL and overlay modes, and a
    // failed attach must leave 0 here.
    attachedParent_ = (shell && err == platform::kOk) ? shell : 0;
    const platform::ViewAttachState state = platform::DesktopView::instance()->attachState(this);
    hostDiagLog(QStringLiteral("init: shell=%1 self=%2 setparent_err=%3 parent=%4 attached=%5 shellWindow=%6")
                    .arg(hex(shell), hex(self))
                    .arg(err)
                    .arg(hex(state.parent))
                    .arg(attachedParent_ ? 1 : 0)
                    .arg(hex(platform::DesktopView::instance()->findShellView())));
    const QString other = platform::DesktopView::instance()->otherDesktop();
    if (!other.isEmpty()) {
        // Another program draws the desktop too; ours is kept above its window.
        hostDiagLog(QStringLiteral("init: other desktop %1, kept above it").arg(other));
        qWarning().noquote() << QStringLiteral("另一个程序也在绘制桌面（%1），Dovrel 的桌面保持在它之上").arg(other);
    }
}

// Needs attachedParent_ to be the current parent. The callers use it only in GL and overlay modes,
// the ones in which PinToOrigin does anything.
void DVBackgroundWindow::restyleAttached()
{
    platform::DesktopView::instance()->restyle(this, attachedParent_);
    PinToOrigin();
}

// Sizes the host from the first screen's virtualRect, one row short: a 1920x1080 desktop gives
// 1920x1079. The position is first set to (0, 0), and PinToOrigin then moves the host to the
// virtual origin in GL and overlay modes.
void DVBackgroundWindow::FitHostRect()
{
    if (!attachedParent_) {
        // A detached host shrinks to one pixel, so it does not cover the screen as an ordinary
        // window.
        setGeometry(0, 0, 1, 1);
        return;
    }
    if (!screens_.empty()) {
        const QRect v = screens_.front().virtualRect;
        setGeometry(0, 0, v.width(), qMax(1, v.height() - 1));
    }
    PinToOrigin();
    // Pins once more after 100 ms, in case the window is moved after this call returns.
    SchedulePin();
    if (QWidget *probe = gpuProbe_.data()) {
        probe->setGeometry(rect());
    }
    if (QWidget *hubWidget = hubWidget_.data()) {
        const QPoint global = mapToGlobal(QPoint(0, 0));
        const QPoint deskGlobal = hubWidget->mapToGlobal(QPoint(0, 0));
        const QRect native = platform::DesktopView::instance()->nativeRect(this);
        hostDiagLog(QStringLiteral("geom: gl=%1 overlay=%2,%3 %4x%5 global=%6,%7 deskGlobal=%8,%9 native=%10,%11 %12x%13")
                        .arg(mode_.glMode ? 1 : 0)
                        .arg(x())
                        .arg(y())
                        .arg(width())
                        .arg(height())
                        .arg(global.x())
                        .arg(global.y())
                        .arg(deskGlobal.x())
                        .arg(deskGlobal.y())
                        .arg(native.left())
                        .arg(native.top())
                        .arg(native.width())
                        .arg(native.height()));
    }
    update();
}

// Compares the native rectangle, not Qt's own idea of the position, with the virtual origin, and
// moves the host only if they differ. With a monitor to the left of the primary one the origin may
// be (-1920, 0), so a host found at (0, 0) is moved there. Repeated calls are cheap once the
// position is right.
void DVBackgroundWindow::PinToOrigin()
{
    if ((!mode_.glMode && !mode_.overlayCpu) || pinning_ || screens_.empty()) {
        return;
    }
    const platform::ViewHandle self = platform::DesktopView::instance()->handleOf(this);
    if (!self || !platform::DesktopView::instance()->isWindow(self)) {
        return;
    }
    // The parent serves only as a check here: without one, recorded or reported by the view, the
    // host is not moved.
    const platform::ViewHandle parent = attachedParent_ ? attachedParent_ : platform::DesktopView::instance()->attachState(this).parent;
    if (!parent) {
        return;
    }
    // The view's own origin is the virtual desktop's origin on every
    // platform this runs on, so the parent's client origin is (0, 0).
    const QPoint parentClient(0, 0);
    const QPoint origin = ScreenList::instance().virtualOrigin();
    const QRect was = platform::DesktopView::instance()->nativeRect(this);
    if (was.isNull() || was.topLeft() == origin) {
        return;
    }
    // Qt can deliver move and resize events from inside setGeometry and move; the flag makes a
    // nested call return at once instead of recursing.
    pinning_ = true;
    if (mode_.singleHost) {
        setGeometry(QRect(origin - parentClient, size()));
    } else {
        move(origin - parentClient);
    }
    pinning_ = false;
    const QRect fixed = platform::DesktopView::instance()->nativeRect(this);
    hostDiagLog(QStringLiteral("pin: self=%1 parentClient=%2,%3 was=%4,%5 fixed=%6,%7 size=%8x%9")
                    .arg(hex(self))
                    .arg(parentClient.x())
                    .arg(parentClient.y())
                    .arg(was.left())
                    .arg(was.top())
                    .arg(fixed.left())
                    .arg(fixed.top())
                    .arg(fixed.width())
                    .arg(fixed.height()));
}

// Starting a running timer restarts it, so a burst of calls ends in a single pin 100 ms after the
// last one.
void DVBackgroundWindow::SchedulePin()
{
    if (!mode_.glMode && !mode_.overlayCpu) {
        return;
    }
    if (!pinTimer_) {
        pinTimer_ = new QTimer(this);
        pinTimer_->setSingleShot(true);
        pinTimer_->setInterval(100);
        connect(pinTimer_, &QTimer::timeout, this, &DVBackgroundWindow::PinToOrigin);
    }
    pinTimer_->start();
}

// Reads a fresh screen list rather than screens_, and compares only the size. A detached host is
// left out because its 1x1 size would never match.
void DVBackgroundWindow::CheckGeometry()
{
    if (!attachedParent_) {
        return;
    }
    ScreenList::instance().refresh();
    const std::vector<ScreenInfo> now = ScreenList::instance().screens();
    // An empty list or a zero-width desktop gives no usable size, so the present geometry stays
    // until a later check.
    if (now.empty() || now.front().virtualRect.width() < 1) {
        return;
    }
    const QRect v = now.front().virtualRect;
    const int expectedW = v.width();
    // Must stay the same formula as in FitHostRect; otherwise the sizes would differ on every
    // check and the geometry would be applied again each time.
    const int expectedH = qMax(1, v.height() - 1);
    if (width() != expectedW || height() != expectedH) {
        tracePhase("bg.geom.heal", QStringLiteral("old=%1x%2 new=%3x%4 monitors=%5")
                                       .arg(width())
                                       .arg(height())
                                       .arg(expectedW)
                                       .arg(expectedH)
                                       .arg(now.size())
                                       .toUtf8()
                                       .constData());
        ApplyGeometry();
    }
}

// An attached host needs work only when its parent window is gone. A detached one tries again on
// each call, and only attempts that leave it detached with access denied are counted.
void DVBackgroundWindow::checkAttach()
{
    if (attachedParent_) {
        if (platform::DesktopView::instance()->isWindow(attachedParent_)) {
            return;
        }
        hostDiagLog(QStringLiteral("checkAttach: attached window gone hwnd=%1").arg(attachedParent_));
        // If Reattach finds no shell view, attachedParent_ keeps the dead handle, so the next call
        // comes through this branch again.
        Reattach();
        return;
    }
    Reattach();
    if (attachedParent_ || s_lastSetParentError != platform::kAccessDenied) {
        return;
    }
    // Testing for exactly 5 shows the notice once: calls made while the message box is open raise
    // the count to 6 and beyond and return here.
    if (++s_accessDeniedCount != 5) {
        return;
    }
    hostDiagLog(QStringLiteral("checkAttach: SetParent access denied, tell user and quit"));
    if (s_accessDeniedNotice) {
        s_accessDeniedNotice();
    } else {
        platform::box::warning(nullptr, productDisplayName(),
                               tr("无法挂接到系统桌面，程序无法工作。\n\n当前进程权限不足（低完整性/沙箱启动）。\n"
                                  "请从文件管理器双击运行本程序。"),
                               QMessageBox::Ok);
    }
    quitDesktopProgram();
}

// Drops only the native window; the QWidget survives and can get a new one. destroy() is protected
// in QWidget, so another widget has to go through its QWindow, and one without a window handle is
// left as it is.
void DVBackgroundWindow::destroyNativeWindow(QWidget *widget)
{
    // Qt's destroy(destroyWindow = true, destroySubWindows = false).
    if (widget == this) {
        destroy(true, false);
    } else if (QWindow *window = widget->windowHandle()) {
        window->destroy();
    }
}

// Rebuilds the native window if it is gone, attaches it, then restores what depends on it:
// visibility, geometry, hub, wallpaper, recycle bin watch and stacking. Each early return skips
// that restoring, and the attempt can simply be repeated.
void DVBackgroundWindow::Reattach()
{
    const platform::ViewHandle shell = platform::DesktopView::instance()->findShellView();
    if (!shell) {
        hostDiagLog(QStringLiteral("Reattach: shell window not found"));
        return;
    }
    platform::ViewHandle self = platform::DesktopView::instance()->handleOf(this);
    hostDiagLog(QStringLiteral("Reattach: shell=%1 self=%2 isWindow=%3")
                    .arg(shell)
                    .arg(self)
                    .arg(platform::DesktopView::instance()->isWindow(self) ? 1 : 0));
    if (!platform::DesktopView::instance()->isWindow(self)) {
        // The hub's native window goes first, because the host's destroy call is told not to
        // destroy child windows.
        if (QWidget *hubWidget = hubWidget_.data()) {
            hostDiagLog(QStringLiteral("Reattach: detach desktop native window"));
            hubWidget->hide();
            destroyNativeWindow(hubWidget);
            hostDiagLog(QStringLiteral("Reattach: detach done"));
        }
        hostDiagLog(QStringLiteral("Reattach: destroy stale native window"));
        destroyNativeWindow(this);
        hostDiagLog(QStringLiteral("Reattach: destroy done"));
        winId();
        self = platform::DesktopView::instance()->handleOf(this);
        hostDiagLog(QStringLiteral("Reattach: recreated self=%1 isWindow=%2").arg(self).arg(platform::DesktopView::instance()->isWindow(self) ? 1 : 0));
    }
    if (!platform::DesktopView::instance()->isWindow(self)) {
        hostDiagLog(QStringLiteral("Reattach: failed, self still invalid"));
        return;
    }
    s_lastSetParentError = platform::DesktopView::instance()->attach(this, shell);
    if (s_lastSetParentError != platform::kOk) {
        // Clearing the parent sends the next checkAttach into its detached branch, where access
        // denied is counted.
        attachedParent_ = 0;
        hostDiagLog(QStringLiteral("Reattach: SetParent failed err=%1, keep hidden").arg(s_lastSetParentError));
        return;
    }
    attachedParent_ = shell;
    if (mode_.glMode || mode_.overlayCpu) {
        restyleAttached();
    }
    show();
    ApplyGeometry();
    if (QWidget *hubWidget = hubWidget_.data()) {
        hubWidget->show();
        hubWidget->update();
    }
    PostWallpaperTask(true);
    UpdateGlLayers();
    RepaintWallpaper();
    SchedulePin();
    WatchRecycleBin();
    lowerHost();
    hostDiagLog(QStringLiteral("Reattach: done"));
}

// Covers the case checkAttach passes over: the parent window still exists, but the host has lost
// its link to it, its desktop type or its no-activate state. It restyles without a new attach or a
// new native window.
void DVBackgroundWindow::HealAttachment()
{
    if (!attachedParent_ || (!mode_.glMode && !mode_.overlayCpu)) {
        return;
    }
    const platform::ViewAttachState state = platform::DesktopView::instance()->attachState(this);
    if (!state.valid) {
        return;
    }
    if (state.parent == attachedParent_ && state.desktopType && state.noActivate) {
        return;
    }
    hostDiagLog(QStringLiteral("heal: state broken parent=0x%1 desktop=%2 noactivate=%3 expect=0x%4 -> reattach")
                    .arg(hex(state.parent))
                    .arg(state.desktopType ? 1 : 0)
                    .arg(state.noActivate ? 1 : 0)
                    .arg(hex(attachedParent_)));
    restyleAttached();
    // Read back for the log only; if the state is still broken, the next call finds it and
    // restyles again.
    const platform::ViewAttachState healed = platform::DesktopView::instance()->attachState(this);
    hostDiagLog(QStringLiteral("heal: done parent=0x%1 desktop=%2").arg(hex(healed.parent)).arg(healed.desktopType ? 1 : 0));
}

/*
 * Answers the desktop-view questions from Qt's own widget state, without asking a window server.
 * Attachment is not stored anywhere: attach() only makes sure that the host has a native window,
 * and attachState() later derives its whole answer from whether that window id exists. The
 * describe functions go from window ids back to widgets and pass what they find to the shared text
 * helpers.
 */
#include "platform/gui/desktop/OffscreenDesktopView.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace platform {

void OffscreenDesktopView::prepare(QWidget *host)
{
    Q_UNUSED(host);
}

Error OffscreenDesktopView::attach(QWidget *host, ViewHandle view)
{
    if (!host || view != kScreenView) {
        return kInvalidParameter;
    }
    // winId() creates the native window when there is none yet, while handleOf() only reads the
    // id. Without this call, attachState() could still report an invalid host after a successful
    // attach.
    host->winId();
    return kOk;
}

void OffscreenDesktopView::restyle(QWidget *host, ViewHandle view)
{
    attach(host, view);
}

bool OffscreenDesktopView::isWindow(ViewHandle window)
{
    return window == kScreenView || (window != 0 && QWidget::find(static_cast<WId>(window)) != nullptr);
}

ViewHandle OffscreenDesktopView::handleOf(QWidget *host)
{
    return host ? static_cast<ViewHandle>(host->internalWinId()) : 0;
}

ViewAttachState OffscreenDesktopView::attachState(QWidget *host)
{
    ViewAttachState state;
    state.valid = handleOf(host) != 0;
    state.parent = state.valid ? kScreenView : 0;
    state.desktopType = state.valid;
    state.noActivate = state.valid;
    return state;
}

void OffscreenDesktopView::lower(QWidget *host)
{
    if (host) {
        host->lower();
    }
}

QRect OffscreenDesktopView::nativeRect(QWidget *host)
{
    return host ? host->geometry() : QRect();
}

QString OffscreenDesktopView::describeWindow(ViewHandle window)
{
    // The pseudo view belongs to no widget, so it is described as "0x0" although isWindow()
    // accepts it.
    QWidget *widget = window ? QWidget::find(static_cast<WId>(window)) : nullptr;
    if (!widget) {
        return QStringLiteral("0x0");
    }
    return describeWindowText(window, QString::fromLatin1(widget->metaObject()->className()), widget->frameGeometry());
}

QString OffscreenDesktopView::describeFocus()
{
    // Goes up to the top-level window first, so a child widget under the pointer or holding the
    // mouse is reported as the window it sits in.
    auto handle = [](QWidget *w) { return w ? static_cast<ViewHandle>(w->window()->internalWinId()) : ViewHandle(0); };
    return QStringLiteral("fg=%1 under=%2 capture=%3 menuOwner=%4")
        .arg(describeWindow(handle(QApplication::activeWindow())),
             describeWindow(handle(QApplication::widgetAt(QCursor::pos()))),
             describeWindow(handle(QWidget::mouseGrabber())), describeWindow(handle(QApplication::activePopupWidget())));
}

QString OffscreenDesktopView::describeZOrder(QWidget *host)
{
    // No stacking order here: the other visible top-level windows in creation
    // order, and the host below them, where lower() keeps it.
    int total = 0;
    int firstApp = -1;
    QString firstAppClass;
    bool hostVisible = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) {
            continue;
        }
        if (w == host) {
            hostVisible = true;
            continue;
        }
        if (firstApp < 0) {
            firstApp = total;
            firstAppClass = QString::fromLatin1(w->metaObject()->className());
        }
        ++total;
    }
    // The host takes the index after the last counted window. With two other windows visible,
    // firstApp is 0, hostIndex becomes 2 and total 3; a hidden host gives -1 and leaves total at
    // 2.
    const int hostIndex = hostVisible ? total++ : -1;
    return describeZOrderText(total, hostIndex, -1, firstApp, firstAppClass);
}

} // namespace platform

// Per-monitor GL mode: the host is a transparent window over one wallpaper
// window per monitor; each of those holds the canvas of its monitor.
#include "dovrel/desktop/host/DVBackgroundWindow.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "dovrel/desktop/hub/IHubWindow.h"
#include "platform/gui/fit/WindowFitter.h"

// Manages one top-level wallpaper window per monitor, stacked below the transparent host.
// EnsureWallpaperHosts builds the windows and canvases when their number differs from screens_,
// and PlaceWallpaperHosts positions and attaches them once the host has a parent. glHosts_,
// glCanvases_ and screens_ are matched by index, so the two vectors are filled and cleared
// together.
void DVBackgroundWindow::deleteWallpaperHosts()
{
    for (const QPointer<QWidget> &window : glHosts_) {
        if (window) {
            window->hide();
            delete window.data(); // its canvas goes with it
        }
    }
    glHosts_.clear();
    glCanvases_.clear();
}

// Only the count decides whether to rebuild. A changed resolution keeps the windows, and
// PlaceWallpaperHosts gives them their new rectangles.
void DVBackgroundWindow::EnsureWallpaperHosts()
{
    if (!perMonitorHosts()) {
        return;
    }
    if (!glHosts_.empty() && glHosts_.size() == screens_.size()) {
        return;
    }
    deleteWallpaperHosts();
    for (const ScreenInfo &screen : screens_) {
        // No Qt parent owns this window, so deleteWallpaperHosts has to delete it.
        auto *window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        window->setObjectName(QStringLiteral("dv_glhost"));
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setStyleSheet(QStringLiteral("background:#000;"));
        window->resize(screen.monitorRect.size());
        // A desktop window from its first mapping, like the host.
        platform::DesktopView::instance()->prepare(window);
        platform::leaveOutOfWindowFitting(window);
        QWidget *canvas = hostWallpaper()->createMonitorCanvas(window, this, screen.deviceId);
        if (canvas) {
            canvas->setGeometry(QRect(QPoint(0, 0), screen.monitorRect.size()));
        }
        window->show();
        if (canvas) {
            canvas->show();
        }
        glHosts_.emplace_back(window);
        // A null canvas is stored too, so that index i keeps meaning the same monitor in both
        // vectors.
        glCanvases_.emplace_back(canvas);
    }
}

// Does nothing while detached, since the windows are attached to the host's own parent. It can be
// repeated: existing windows are moved and attached again.
void DVBackgroundWindow::PlaceWallpaperHosts()
{
    if (!perMonitorHosts() || !attachedParent_) {
        return;
    }
    if (glHosts_.size() != screens_.size()) {
        EnsureWallpaperHosts();
    }
    platform::DesktopView *desktop = platform::DesktopView::instance();
    const QPoint origin = ScreenList::instance().virtualOrigin();
    // Each window joins the desktop layer where the host lives (the view
    // lowers it there), at its monitor's rectangle: the host stays above
    // them all, transparent, with the desktop items.
    desktop->lower(this);
    for (std::size_t i = 0; i < glHosts_.size() && i < screens_.size(); ++i) {
        QWidget *window = glHosts_[i].data();
        // The QPointer is null if the window was deleted elsewhere; the other monitors are still
        // placed.
        if (!window) {
            continue;
        }
        // Relative to the virtual origin: with the origin at (-1920, 0), a monitor at (0, 0) gets
        // rel (1920, 0). Only its size and the log use it, as the top-level window takes the
        // global monitorRect.
        const QRect rel = screens_[i].monitorRect.translated(-origin);
        window->setGeometry(screens_[i].monitorRect);
        window->show();
        if (QWidget *canvas = glCanvases_[i].data()) {
            canvas->setGeometry(QRect(QPoint(0, 0), rel.size()));
            canvas->show();
        }
        // A failed attach is only logged, so one monitor's error does not stop the rest.
        const platform::Error err = desktop->attach(window, attachedParent_);
        hostDiagLog(QStringLiteral("glhost: i=%1 self=%2 rect=%3,%4 %5x%6 err=%7")
                        .arg(i)
                        .arg(QString::number(desktop->handleOf(window), 16))
                        .arg(rel.x())
                        .arg(rel.y())
                        .arg(rel.width())
                        .arg(rel.height())
                        .arg(err));
    }
    show();
    // This mode is GL without a single host, so PinToOrigin takes its move() branch and leaves the
    // host's size alone.
    PinToOrigin();
    if (QWidget *hub = hubWidget_.data()) {
        const QPoint hostGlobal = mapToGlobal(QPoint(0, 0));
        const QPoint hubGlobal = hub->mapToGlobal(QPoint(0, 0));
        hostDiagLog(QStringLiteral("glgeom: overlay=%1,%2 %3x%4 global=%5,%6 desk=%7,%8 %9x%10 deskGlobal=%11,%12 "
                                   "origin=%13,%14")
                        .arg(x())
                        .arg(y())
                        .arg(width())
                        .arg(height())
                        .arg(hostGlobal.x())
                        .arg(hostGlobal.y())
                        .arg(hub->x())
                        .arg(hub->y())
                        .arg(hub->width())
                        .arg(hub->height())
                        .arg(hubGlobal.x())
                        .arg(hubGlobal.y())
                        .arg(origin.x())
                        .arg(origin.y()));
    }
}

/*
 * Draws one monitor's picture and hands input that lands on it to the owner, which re-sends it to
 * the desktop widgets. The picture is fetched by device id at each paint, so nothing is cached
 * here.
 */
#include "dovrel/desktop/host/MonitorWallpaperCanvas.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/HostWallpaper.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

MonitorWallpaperCanvas::MonitorWallpaperCanvas(QWidget *parent, IHostWindow *owner, const QString &deviceId)
    : QWidget(parent), owner_(owner), deviceId_(deviceId)
{
    setObjectName(deviceId);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget; the black
    // fill does that when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    // Without tracking, moves would arrive only while a button is held, and hover would not reach
    // the desktop widgets.
    setMouseTracking(true);
}

void MonitorWallpaperCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage image = hostWallpaper()->monitorImage(deviceId_);
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), image);
    }
}

bool MonitorWallpaperCanvas::event(QEvent *e)
{
    // Without an owner the canvas behaves as a plain widget.
    if (!owner_) {
        return QWidget::event(e);
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        owner_->ForwardMouseEvent(static_cast<QMouseEvent *>(e));
        return true;
    case QEvent::Wheel:
        owner_->ForwardWheelEvent(static_cast<QWheelEvent *>(e));
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        owner_->ForwardKeyEvent(static_cast<QKeyEvent *>(e));
        return true;
    case QEvent::ContextMenu:
        owner_->ForwardContextMenu(static_cast<QContextMenuEvent *>(e));
        return true;
    case QEvent::DragEnter:
        // Drag and drop positions are relative to the canvas, so the owner needs the canvas to
        // turn them into global points.
        owner_->ForwardDragEnter(this, static_cast<QDragEnterEvent *>(e));
        return true;
    case QEvent::Drop:
        owner_->ForwardDrop(this, static_cast<QDropEvent *>(e));
        return true;
    default:
        return QWidget::event(e);
    }
}

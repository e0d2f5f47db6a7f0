/*
 * Shows one image in a dialog whose view state is a zoom factor and a pan offset from the centre
 * of the area above the bottom bar. The constructor sizes the window by the image and the monitor,
 * then fits the picture. Input handlers change the zoom through zoomAt or the pan by dragging, and
 * clampPan follows, so imageRect gives painting and zooming the same placement. Until the user
 * zooms, a resize refits the picture; afterwards the chosen zoom stays.
 */
#include "dovrel/notes/DVNoteImageViewer.h"

#include "dovrel/core/base/ImageFile.h"
#include "dovrel/core/screens/MonitorLookup.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/notes/NoteImages.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Equal within a relative tolerance of 1e-12 (shifted by one).
bool nearlyEqual(double a, double b)
{
    // qFuzzyCompare scales its tolerance by the smaller operand, so without the shift a nonzero
    // value would not match 0 however close it was.
    return qFuzzyCompare(a + 1, b + 1);
}

} // namespace

DVNoteImageViewer::DVNoteImageViewer(const QImage &image, double scale, QWidget *parent)
    : QDialog(parent)
    , image_(image)
    , scale_(scale > 0 ? scale : 1.0)
{
    setWindowTitle(tr("查看原图"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    // The window size, the fit and the view centre below all subtract the bar, so its height has
    // to be set first.
    updateBarHeight();

    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    // The monitor at the parent's centre comes first, then the one under the pointer, then the
    // primary. While index stays negative the window is neither limited nor placed.
    int index = -1;
    if (parent) {
        index = monitorIndexAt(monitors, parent->mapToGlobal(parent->rect().center()));
    }
    if (index < 0) {
        index = monitorIndexAt(monitors, QCursor::pos());
    }
    if (index < 0) {
        index = primaryMonitorIndex(monitors);
    }
    QSize size = image_.size();
    QRect area;
    if (index >= 0) {
        area = monitors[index].workArea;
        // A 1920 by 1040 work area with a 24 px bar leaves 1536 by 808, so a 4000 by 3000 picture
        // starts at 1077 by 808.
        const int w0 = qRound(0.8 * area.width());
        const int h0 = qRound(0.8 * area.height() - barHeight_);
        if (w0 > 0 && h0 > 0 && (size.width() > w0 || size.height() > h0)) {
            size = size.scaled(w0, h0, Qt::KeepAspectRatio);
        }
    }
    // A null image has size 0 by 0 and gets a 200 by 200 area.
    if (size.width() < 1 || size.height() == 0) {
        size = QSize(200, 200);
    }
    resize(size.width(), size.height() + barHeight_);
    if (index >= 0) {
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    computeFitZoom();
    zoom_ = fitZoom;
    clampPan();
}

QFont DVNoteImageViewer::barFont() const
{
    return iconTitleFontPx(scale_, 12);
}

void DVNoteImageViewer::updateBarHeight()
{
    // At scale 1.5 this is 15 px of padding plus the line height of the bar font.
    barHeight_ = qRound(10 * scale_) + QFontMetrics(barFont()).height();
}

QPoint DVNoteImageViewer::viewCentre() const
{
    return QPoint((width() - 1) / 2, (height() - 1 - barHeight_) / 2);
}

void DVNoteImageViewer::computeFitZoom()
{
    const int areaW = width();
    const int areaH = height() - barHeight_;
    // A null image would divide by zero below, and an area without pixels has no useful fit.
    if (image_.isNull() || areaW < 1 || areaH < 1) {
        fitZoom = 1.0;
        return;
    }
    double z = std::min(double(areaW) / image_.width(), double(areaH) / image_.height());
    // Small pictures are not enlarged: 100 by 50 in an 800 by 600 area stays at 1.0 instead of
    // 8.0, while 1600 by 900 gets 0.5.
    if (z > 1.0) {
        z = 1.0;
    }
    fitZoom = z > 0 ? z : kMinZoom;
}

QRectF DVNoteImageViewer::imageRect() const
{
    const double w = image_.width() * zoom_;
    const double h = image_.height() * zoom_;
    const QPoint c = viewCentre();
    return QRectF(c.x() + pan_.x() - w / 2, c.y() + pan_.y() - h / 2, w, h);
}

void DVNoteImageViewer::clampPan()
{
    // The pan may reach half the overhang each way: 1200 px shown in an 800 px window allows -200
    // to 200. An axis that fits gets 0 and is centred.
    const double mx = std::max(0.0, (image_.width() * zoom_ - width()) / 2);
    const double my = std::max(0.0, (image_.height() * zoom_ - (height() - barHeight_)) / 2);
    pan_.setX(std::max(-mx, std::min(mx, pan_.x())));
    pan_.setY(std::max(-my, std::min(my, pan_.y())));
}

void DVNoteImageViewer::zoomAt(double z, const QPoint &anchor)
{
    const QRectF before = imageRect();
    if (image_.isNull() || before.isEmpty()) {
        return;
    }
    // The lower bound is the smaller of kMinZoom and the fit, so a huge picture that fits at 0.01
    // can still be zoomed out that far.
    double next = std::min(z, kMaxZoom);
    next = std::max(next, std::min(kMinZoom, fitZoom));
    if (nearlyEqual(next, zoom_)) {
        return;
    }
    // The anchor is kept as a fraction of the old rectangle, and the new pan puts that fraction
    // back under it. clampPan may then shift the picture near its edges.
    const double fx = (anchor.x() - before.left()) / before.width();
    const double fy = (anchor.y() - before.top()) / before.height();
    zoom_ = next;
    const double w = image_.width() * zoom_;
    const double h = image_.height() * zoom_;
    const QPoint c = viewCentre();
    pan_ = QPointF(anchor.x() - fx * w + w / 2 - c.x(), anchor.y() - fy * h + h / 2 - c.y());
    clampPan();
    update();
}

void DVNoteImageViewer::resetToFit()
{
    // With the flag cleared, later resizes refit the picture again.
    userZoomed_ = false;
    pan_ = QPointF();
    computeFitZoom();
    zoom_ = fitZoom;
    clampPan();
    update();
}

void DVNoteImageViewer::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120; smaller deltas give 0 steps and are passed on, not added up.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        QDialog::wheelEvent(event);
        return;
    }
    userZoomed_ = true;
    const double factor = steps == 2 ? 1.44 : std::pow(1.2, steps);
    zoomAt(factor * zoom_, event->position().toPoint());
    event->accept();
}

void DVNoteImageViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        userZoomed_ = true;
        zoomAt(zoom_ * 1.2, viewCentre());
        return;
    case Qt::Key_Minus:
        userZoomed_ = true;
        zoomAt(zoom_ / 1.2, viewCentre());
        return;
    case Qt::Key_0:
        resetToFit();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void DVNoteImageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseDoubleClickEvent(event);
        return;
    }
    // At 1:1 a double click goes back to the fit; from another zoom it goes to 1:1 around the
    // clicked point.
    if (nearlyEqual(zoom_, 1.0)) {
        resetToFit();
    } else {
        userZoomed_ = true;
        zoomAt(1.0, event->pos());
    }
}

void DVNoteImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Each move is measured from these start values, so after a clamped edge the grabbed point
    // meets the pointer again.
    dragStart_ = event->pos();
    dragStartPan_ = pan_;
    setCursor(Qt::ClosedHandCursor);
}

void DVNoteImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    pan_ = dragStartPan_ + QPointF(event->pos() - dragStart_);
    clampPan();
    update();
}

void DVNoteImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void DVNoteImageViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    computeFitZoom();
    // fitZoom is refreshed even when the user has zoomed, because zoomAt needs it for its lower
    // bound.
    if (!userZoomed_) {
        zoom_ = fitZoom;
    }
    clampPan();
    update();
}

void DVNoteImageViewer::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    const double s = scaleAtGlobalPoint(frameGeometry().center());
    // The scale governs the bar's font, height and margin, not the picture's zoom.
    if (s > 0 && !nearlyEqual(s, scale_)) {
        scale_ = s;
        updateBarHeight();
        update();
    }
}

void DVNoteImageViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 34));
    if (!image_.isNull()) {
        const QRectF target = imageRect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, image_, QRectF(image_.rect()));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(255, 255, 255, 45), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel outward puts the outline around the picture instead of over its edge
        // pixels.
        painter.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    const QRect bar(0, height() - barHeight_, width(), barHeight_);
    painter.fillRect(bar, QColor(18, 18, 20));
    const QFont font = barFont();
    painter.setFont(font);
    painter.setPen(QColor(196, 196, 200));
    const int margin = qRound(8 * scale_);
    const QRect textRect = bar.adjusted(margin, 0, -margin, 0);
    const QString text = tr("%1 × %2  ·  显示 %3%  ·  滚轮缩放 / 拖拽移动 / 双击 1:1 / Esc 关闭")
                             .arg(image_.width())
                             .arg(image_.height())
                             .arg(qRound(zoom_ * 100));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
}

void DVNoteImageViewer::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("查看原图"));
        update();
    }
}

bool openNoteImageViewer(const QString &reference, double scale, QWidget *parent)
{
    const QString path = noteImagePath(reference);
    if (path.isEmpty()) {
        return false;
    }
    const QImage image = readNoteImageFile(path);
    if (image.isNull()) {
        return false;
    }
    // The viewer is freed by WA_DeleteOnClose, or by its parent if that goes first, so no pointer
    // is kept here.
    auto *viewer = new DVNoteImageViewer(image, scale, parent);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    viewer->setFocus();
    return true;
}

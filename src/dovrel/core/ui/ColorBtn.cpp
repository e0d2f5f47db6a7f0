/*
 * Paints selection and hover marks over a button that the base class has already drawn. The enter
 * and leave handlers only set a flag and request a repaint; paintEvent() reads the flags.
 */
#include "dovrel/core/ui/ColorBtn.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ColorBtn::ColorBtn(QWidget *parent)
    : QPushButton(parent)
{
}

void ColorBtn::enterEvent(QEvent *event)
{
    hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void ColorBtn::leaveEvent(QEvent *event)
{
    hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void ColorBtn::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    // Inset by 1 so that the 2 pixel pen, centred on this line, just reaches the edge.
    const QRectF outline(1, 1, w - 2, h - 2);
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 235), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawRoundedRect(outline, 8, 8, Qt::AbsoluteSize);

        // On a 40x40 button s is 8, and the mark runs (12, 20.4), (17.6, 26), (28, 14.8).
        const double s = 0.2 * std::min(w, h);
        const double cx = w / 2;
        const double cy = h / 2;
        QPainterPath check;
        check.moveTo(cx - s, cy + 0.05 * s);
        check.lineTo(cx - 0.3 * s, cy + 0.75 * s);
        check.lineTo(cx + s, cy - 0.65 * s);
        // The wider dark stroke goes first and leaves a rim that keeps the white mark visible on
        // pale colours.
        p.setPen(QPen(QColor(0, 0, 0, 130), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
        p.setPen(QPen(QColor(255, 255, 255, 245), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
    }
    if (hovered) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(103, 198, 24), 1));
        p.drawRoundedRect(outline, 8, 8, Qt::AbsoluteSize);
    }
}

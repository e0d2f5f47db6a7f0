/*
 * Draws an outline and works out the pixels it touches; bounds() hands strokedBounds the same
 * rectangle and pen that paint() draws with, so the two must change together.
 */
#include "dovrel/core/ui/PaintedOutline.h"

#include <QPainter>

#include <cmath>

PaintedOutline::PaintedOutline(const QPen &pen, const QBrush &brush, qreal radius)
    : pen_(pen), brush_(brush), radius_(radius)
{
}

void PaintedOutline::paint(QPainter &painter, const QRect &rect) const
{
    if (rect.isNull()) {
        return;
    }
    painter.save();
    painter.setPen(pen_);
    painter.setBrush(brush_);
    if (radius_ > 0) {
        painter.drawRoundedRect(QRectF(rect), radius_, radius_, Qt::AbsoluteSize);
    } else {
        painter.drawRect(rect);
    }
    painter.restore();
}

QRect PaintedOutline::bounds(const QRect &rect) const
{
    return rect.isNull() ? QRect() : strokedBounds(QRectF(rect), pen_);
}

QRect strokedBounds(const QRectF &edges, const QPen &pen)
{
    if (edges.isNull()) {
        return QRect();
    }
    const qreal width = pen.style() == Qt::NoPen ? 0 : std::max<qreal>(pen.widthF(), 1);
    // Square caps and miter joins of a right-angled outline reach the corner
    // of the grown rectangle and no further.
    const qreal half = width / 2;
    // With a 3 px pen, edges 0..100 by 0..50 grow to -1.5..101.5 by -1.5..51.5, align outwards to
    // -2..102 by -2..52 and end as -3..103 by -3..53.
    return edges.adjusted(-half, -half, half, half).toAlignedRect().adjusted(-1, -1, 1, 1);
}

/*
 * Paints a cross from two round-capped strokes whose length and thickness follow the widget's
 * shorter side, so it keeps its proportions at any size.
 */
#include "dovrel/boxes/chrome/DVSearchClearButton.h"

#include <QPainter>

#include <algorithm>

void DVSearchClearButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int d = std::min(width(), height());
    // A 20 x 16 widget gives d = 16 and a square starting at x = 2, so the disc stays round and
    // centred.
    const QRectF square((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QColor cross(255, 255, 255, 145);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? QColor(255, 255, 255, 80) : QColor(255, 255, 255, 46));
        painter.drawEllipse(square);
        cross = QColor(255, 255, 255, 240);
    }
    const QPointF c = square.center();
    const double a = 0.21 * d;
    painter.setPen(QPen(cross, std::max(1.0, 0.075 * d), Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
    painter.drawLine(QPointF(c.x() + a, c.y() - a), QPointF(c.x() - a, c.y() + a));
}

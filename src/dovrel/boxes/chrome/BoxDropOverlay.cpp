/*
 * Paints the veil, the zones and their captions from the widget's size and two public fields, and
 * holds no other state. The fields are plain data, so a changed hoveredZone or scale shows only at
 * the next repaint.
 */
#include "dovrel/boxes/chrome/BoxDropOverlay.h"

#include "dovrel/core/ui/IconTitleFont.h"

#include <QCoreApplication>
#include <QPainter>

BoxDropOverlay::BoxDropOverlay(QWidget *parent) : QWidget(parent)
{
    // Qt paints no background of its own, so the items below show through the translucent veil.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void BoxDropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), QColor(0, 0, 0, 120));
    const QRect frame(QPoint(2, 2), QPoint(w - 4, h - 4));
    // The frame is w - 5 by h - 5 pixels; with a side under 24 only the veil is drawn.
    if (w - 5 < 24 || h - 5 < 24) {
        return;
    }
    // With w = 206, half is 100: left covers x 2 to 101 and right 102 to 202, so an odd pixel goes
    // to the right.
    const int half = (w - 5) / 2;
    const QRect left(QPoint(2, 2), QPoint(half + 1, h - 4));
    const QRect right(QPoint(half + 2, 2), QPoint(w - 4, h - 4));
    if (hoveredZone == 0 || hoveredZone == 1) {
        painter.fillRect(hoveredZone == 0 ? left : right, QColor(255, 255, 255, 42));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 235), 2, Qt::DashLine));
    painter.drawRect(frame);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1, Qt::DashLine));
    painter.drawLine(half + 2, 8, half + 2, h - 10);

    QFont font = iconTitleFontPx(scale, 15);
    font.setBold(true);
    painter.setFont(font);
    const QString texts[] = {QCoreApplication::translate("DVBoxWindow", "创建快捷方式"),
                             QCoreApplication::translate("DVBoxWindow", "移动到此处")};
    const QRect zones[] = {left, right};
    // Each caption is drawn dark one pixel down and right, then white on top, as a shadow.
    for (int i = 0; i < 2; ++i) {
        painter.setPen(QColor(0, 0, 0, 170));
        painter.drawText(zones[i].translated(1, 1), Qt::AlignCenter, texts[i]);
        painter.setPen(Qt::white);
        painter.drawText(zones[i], Qt::AlignCenter, texts[i]);
    }
}

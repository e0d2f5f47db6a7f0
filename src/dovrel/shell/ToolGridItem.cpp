/*
 * Lays out and paints one tool cell, and draws the stock pictures used as tool icons. relayout()
 * stores the sizes, then updatePixmap() sets the pixmap, cell and icon rectangles, and
 * layoutLabel() places the label from those, so this order matters. The rectangles are relative to
 * the cell; paint() moves the painter to the cell's place and reads them without computing any
 * layout. The icon functions at the end stand apart and draw on a transparent 128 x 128 pixmap.
 */
#include "dovrel/shell/ToolGridItem.h"

#include "dovrel/items/labels/LabelCache.h"
#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/shell/PixmapHelpers.h"

#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

bool ToolGridItem::relayout(const QSize &icon, const QSize &cell, int newMode, const QFont &font, bool force)
{
    // With the mode unchanged, a new icon size, cell size or font is ignored unless force is set,
    // so a caller that changes only those must pass force.
    if (newMode == kNotLaidOut || (!force && newMode == mode)) {
        return false;
    }
    mode = newMode;
    cellSize = cell;
    iconSize = icon;
    updatePixmap();
    layoutLabel(font);
    return true;
}

void ToolGridItem::updatePixmap()
{
    pixmap = icon.pixmap(iconSize, QIcon::Normal, QIcon::Off);
    cellRect = QRect(0, 0, cellSize.width(), cellSize.height());
    const int w = iconSize.width();
    // The icon's slot is a square on the icon width, centred across the cell and 2 below its top.
    // A cell 100 wide with a 48 icon gives left 26 and rows 2 to 49.
    iconRect = QRect((cellSize.width() - w) / 2, 2, w, w);
    if (!pixmap.isNull() && pixmap.width() > pixmap.height()) {
        // Wide pictures keep their proportions on the icon's baseline.
        const int h = int(qint64(w) * pixmap.height() / pixmap.width());
        // QRect's bottom is inclusive, hence the + 1. A 64 x 32 picture in a 48 slot gets h = 24,
        // so the top moves from 2 to 26 and the bottom stays at 49.
        iconRect.setTop(iconRect.bottom() - h + 1);
    }
}

void ToolGridItem::layoutLabel(const QFont &font)
{
    QString shown;
    layoutLabelRect(font, cellRect, iconRect, title, labelRect, shown, 0, 0);
    // The whole cell width reacts to the mouse, from the cell's top to one row below the label, so
    // the height follows the label and not the cell.
    hitRect = QRect(QPoint(cellRect.left(), cellRect.top()), QPoint(cellRect.right(), labelRect.bottom() + 1));
}

void ToolGridItem::paint(QPainter *painter, const QStyleOptionViewItem &option, const QColor &labelColour) const
{
    if (mode == kNotLaidOut) {
        return;
    }
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!pixmap.isNull()) {
        painter->drawPixmap(iconRect, pixmap);
    }
    if (showShield) {
        paintShield(painter, iconRect);
    }
    // The last argument is true for a light label colour: white has lightness 1.0, black 0.0.
    drawItemLabel(painter, labelRect, title, option.font, labelColour, labelColour.lightnessF() >= 0.5);
    painter->restore();
}

void ToolGridItem::paintShield(QPainter *painter, const QRect &r) const
{
    const int w = r.width();
    const QPixmap shield = uacShieldPixmap(w);
    if (shield.isNull()) {
        return;
    }
    // The offset works out as 25/48 of the width, rounded down: 25 for a width of 48, 16 for 32.
    // max() keeps it from going negative for an invalid rectangle.
    const int d = std::max(0, ((w - 1) * 25 + 25) / 48);
    painter->drawPixmap(r.left() + d, r.top() + d, shield);
}

QIcon defaultToolIcon()
{
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x2F, 0x7C, 0xF6);
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor yellow(0xF2, 0xC9, 0x4C);
    p.setPen(QPen(blue, 8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(white);
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 22, 22);
    p.setPen(QPen(blue, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(84, 34), QPointF(60, 58));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({QPointF(58, 54), QPointF(82, 54), QPointF(76, 88), QPointF(54, 82)}));
    p.setPen(QPen(white, 3, Qt::SolidLine, Qt::SquareCap));
    for (int k : {0, 5, 10, 15}) {
        p.drawLine(QPointF(58 + k, 78), QPointF(56 + k, 88));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawPolygon(QPolygonF({QPointF(92, 40), QPointF(96, 48), QPointF(104, 52), QPointF(96, 56), QPointF(92, 64),
                             QPointF(88, 56), QPointF(80, 52), QPointF(88, 48)}));
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}

QIcon missingToolIcon()
{
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0x8A, 0x94, 0xA6);
    const QColor red(0xE0, 0x3C, 0x31);
    p.setPen(QPen(grey, 6, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(QColor(0xEE, 0xF0, 0xF3));
    p.drawRoundedRect(QRectF(10, 10, 108, 108), 22, 22);
    QFont font = p.font();
    font.setPixelSize(72);
    font.setBold(true);
    p.setFont(font);
    p.setPen(grey);
    p.drawText(QRectF(10, 4, 108, 108), Qt::AlignCenter, QStringLiteral("?"));
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(red);
    // Drawn after the tile and the question mark, so that the badge lies on top. It spans 70 to
    // 122 each way, plus half the pen.
    p.drawEllipse(QPointF(96, 96), 26, 26);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(96, 82), QPointF(96, 99));
    // With the round cap, a single point comes out as a dot 8 across.
    p.drawPoint(QPointF(96, 111));
    p.end();
    return QIcon(pm);
}

QIcon webToolIcon()
{
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x2F, 0x7C, 0xF6);
    const QColor pale(0xDC, 0xEA, 0xFE);
    const QRectF globe(14, 14, 100, 100);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawEllipse(globe);
    // The brush must be off from here on: the last ellipse would otherwise fill the disc with blue
    // again and hide the lines.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pale, 5, Qt::SolidLine, Qt::RoundCap));
    // Two meridians and three parallels.
    p.drawEllipse(QRectF(44, 16, 40, 96));
    p.drawLine(QPointF(64, 16), QPointF(64, 112));
    p.drawLine(QPointF(16, 64), QPointF(112, 64));
    p.drawLine(QPointF(24, 40), QPointF(104, 40));
    p.drawLine(QPointF(24, 88), QPointF(104, 88));
    p.setPen(QPen(QColor(0x1B, 0x5F, 0xD0), 4));
    // The rim comes last because the round caps of the middle parallel reach x = 13.5, just past
    // the disc's edge at 14; the 4 wide pen covers 12 to 16.
    p.drawEllipse(globe);
    p.end();
    return QIcon(pm);
}

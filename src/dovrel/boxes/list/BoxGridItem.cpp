/*
 * Computes where an item's icon, overlay, label and rename editor lie inside a cell, and draws the
 * item from that geometry. A layout runs in a fixed order: the pixmaps set the cell and icon
 * rectangles, the label is placed from those and trimmed, and the rename and item rectangles
 * follow from the trimmed label. Painting in the icon views shifts the stored rectangles to the
 * row's position, while the small view derives its boxes from the option's rectangle and takes
 * just the icon size and pixmaps from the layout.
 */
#include "dovrel/boxes/list/BoxGridItem.h"

#include "dovrel/items/labels/LabelCache.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/labels/LabelRender.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

int colourTagDiameter(int width)
{
    // The result is even and lies between 10 and 20: a width of 48 gives 20, 32 gives 13 and then
    // 12, and 16 gives 7, raised to 10.
    const int d = std::clamp(qRound(width * 0.42), 10, 20);
    return (d / 2) * 2;
}

int colourTagInset(int width)
{
    return std::max(0, qRound(width * 0.02));
}

int boxLabelLineHeight(const QFont &font)
{
    return QFontMetrics(iconTitleHFont(font)).height();
}

int boxLabelShadowMargin()
{
    const LabelStyle &style = defaultLabelStyle();
    // A negative blur or offset counts as 0, so the margin never makes a cell shorter.
    return style.shadowOn ? std::max(0, style.shadowBlur) + std::max(0, style.shadowOffset) : 0;
}

// A 48 px icon with a 16 px text line and a shadow margin of 4 needs 2 + 48 - 1 + 16 + 4 = 69 px.
int boxCellHeightForIcon(int iconSide, const QFont &font)
{
    // The icon starts 2 px down and its name starts on the icon's bottom row.
    return 2 + iconSide - 1 + boxLabelLineHeight(font) + boxLabelShadowMargin();
}

bool BoxGridItem::layout(const QSize &icon, const QSize &cell, int mode, const QFont &font, bool force)
{
    // Just the mode is compared, not the sizes or the font: a caller that changes those under the
    // same mode must pass `force`, or the old geometry stays.
    if (mode == kBoxNotLaidOut || (!force && mode == layoutMode)) {
        return false;
    }
    layoutMode = mode;
    cellSize = cell;
    iconSize = icon;
    buildPixmaps();
    layoutLabelRect(font, cellRect, iconRect, name, labelRect, labelText, 0, 0);
    fitLabelToCell(font);
    // QRect corners are inclusive, so a label 32 px high gives an editor 34 px high that starts on
    // the icon's bottom row.
    renameRect = QRect(QPoint(cellRect.left(), iconRect.bottom()),
                       QPoint(cellRect.right(), iconRect.bottom() + (labelRect.bottom() - labelRect.top()) + 2));
    itemRect = QRect(cellRect.topLeft(), QPoint(cellRect.right(), labelRect.bottom() + 1));
    return true;
}

void BoxGridItem::fitLabelToCell(const QFont &font)
{
    // The next row starts right under the cell: a name taller than the room
    // left under the icon (its shadow included) keeps the whole lines that
    // fit, and the label drawing ends the last of them with an ellipsis.
    const int lineHeight = boxLabelLineHeight(font);
    if (labelRect.isEmpty() || lineHeight <= 0) {
        return;
    }
    // In a cell 100 px high the bottom is 99; with a shadow margin of 3 and a label top of 49 the
    // room is 48, so 20 px lines allow two and a taller label is cut to 40. Negative room means no
    // lines.
    const int room = cellRect.bottom() - boxLabelShadowMargin() - labelRect.top() + 1;
    const int lines = std::max(0, room / lineHeight);
    if (labelRect.height() > lines * lineHeight) {
        labelRect.setHeight(lines * lineHeight);
    }
}

void BoxGridItem::buildPixmaps()
{
    iconPixmap = icon.pixmap(icon.actualSize(iconSize));
    cellRect = QRect(QPoint(0, 0), cellSize);
    const int s = iconSize.width();
    iconRect = QRect((cellSize.width() - s) / 2, 2, s, s);
    const int w = iconPixmap.width();
    const int h = iconPixmap.height();
    if (h < w && w > 0) {
        // A wide icon keeps its bottom edge, so the label stays directly beneath it: 48 by 24 in a
        // 48 px box moves the top from 2 to 26, leaving rows 26 to 49.
        iconRect.setTop(iconRect.bottom() - static_cast<int>(static_cast<qint64>(s) * h / w) + 1);
    }
    // The overlay is sized and placed from the icon rectangle, so it has to wait for the
    // adjustment above.
    overlayPixmap = shortcutOverlayPixmap(overlay, iconRect);
    overlayRect = overlayPixmap.isNull() ? QRect() : shortcutOverlayRect(iconRect, logicalWidth(overlayPixmap));
}

void BoxGridItem::paint(QPainter *painter, const QStyleOptionViewItem &option, const QColor &textColour) const
{
    if (!painter || layoutMode == kBoxNotLaidOut) {
        return;
    }
    const QRect &r = option.rect;
    const int x = r.left();
    const int y = r.top();
    // A light name stands out from the icons and the box with a dark shadow;
    // a dark one (on a light box) would only be smudged by it.
    const bool shadow = textColour.lightnessF() >= 0.5;
    painter->setPen(QPen(textColour));
    const qreal opacity = painter->opacity();
    if (IsCut()) {
        // Halving the current opacity keeps any fade the caller has set; the saved value is put
        // back at the end.
        painter->setOpacity(opacity * 0.5);
    }
    if (layoutMode == kBoxSmallView) {
        const int s = iconSize.width();
        // The icon is centred vertically: a 16 px icon in a 25 px row starts 4 px down. It ends at
        // x + 20, and the text starts at x + 22.
        const QRect iconBox(x + 5, y + (r.bottom() - y + 1 - s) / 2, s, s);
        painter->drawPixmap(iconBox, iconPixmap);
        if (!overlayPixmap.isNull()) {
            painter->drawPixmap(shortcutOverlayRect(iconBox, logicalWidth(overlayPixmap)), overlayPixmap);
        }
        DrawUacShield(painter, iconBox);
        paintColourTag(painter, iconBox);
        const QRect textBox(QPoint(x + s + 6, y), QPoint(r.right() + 3, r.bottom()));
        const QString text = option.fontMetrics.elidedText(name, Qt::ElideRight, textBox.width());
        if (shadow) {
            painter->setPen(QColor(0, 0, 0, 200));
            painter->drawText(textBox.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter->setPen(QPen(textColour));
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        const QRect iconBox = iconRect.translated(x, y);
        painter->drawPixmap(iconBox, iconPixmap);
        if (!overlayPixmap.isNull()) {
            painter->drawPixmap(overlayRect.translated(x, y), overlayPixmap);
        }
        DrawUacShield(painter, iconBox);
        // Drawn after the icon, overlay and shield, so the tag lies on top of them.
        paintColourTag(painter, iconBox);
        drawItemLabel(painter, labelRect.translated(x, y), name, option.font, textColour, shadow);
    }
    painter->setOpacity(opacity);
}

void BoxGridItem::paintColourTag(QPainter *painter, const QRect &box) const
{
    if (!painter || color.isEmpty() || box.right() < box.left() || box.bottom() < box.top() ||
        !QColor::isValidColor(color)) {
        return;
    }
    const int w = box.width();
    const int d = colourTagDiameter(w);
    const int inset = colourTagInset(w);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(255, 255, 255, 235));
    // The outline scales with the box but never gets thinner than 1 px: a width of 48 gives 1.68,
    // and 16 gives 1.
    pen.setWidthF(std::max(w * 0.035, 1.0));
    painter->setPen(pen);
    painter->setBrush(QBrush(QColor(color)));
    painter->drawEllipse(QRect(box.left() + inset, box.top() + inset, d, d));
    painter->restore();
}

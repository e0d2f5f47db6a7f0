/*
 * Works out the rectangles of one desktop item from its cell and paints the item from them.
 * SetCellGeometry is the full layout and runs in a fixed order: icon square, pixmap and overlay,
 * labels, then the hit areas built from the labels. MoveToCell links item and cell and either
 * shifts the finished rectangles or runs that layout again. Paint, PaintedBounds, DrawnBounds and
 * EditorRect read the result, so geometry has to be set before they mean anything. The free
 * functions at the top turn a requested icon size into an icon side and a cell size.
 */
#include "dovrel/items/grid/DeskGridItem.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/ui/PaintedOutline.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/items/grid/DeskGridInfo.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/labels/LabelCache.h"
#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/shell/PixmapHelpers.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kIconTop = 7;
constexpr int kLabelGap = 3;
constexpr int kLabelLines = 2;
constexpr int kFullMeasureHeight = 4096;
constexpr qreal kCornerRadius = 3;

// An empty rectangle whose top is `top`, at the label's left edge.
QRect emptyLabelRect(const QRect &cellRect, int top)
{
    // The right edge lies one left of the left edge and the bottom one above the top, so width and
    // height are both 0 and isValid() is false, while bottom() still gives a usable position,
    // `top` - 1.
    return QRect(QPoint(cellRect.left() + 2, top), QPoint(cellRect.left() + 1, top - 1));
}

QRect hitRectFor(const QRect &cellRect, const QRect &label)
{
    // A label that ends at or above the cell's top + 2 gives bottom = top + 4 under a top edge of
    // top + 5: height 0, an invalid hit area.
    const int bottom = label.bottom() > cellRect.top() + 2 ? label.bottom() + 2 : cellRect.top() + 4;
    return QRect(QPoint(cellRect.left(), cellRect.top() + 5), QPoint(cellRect.right(), bottom));
}

void shiftIfValid(QRect &rect, const QPoint &delta)
{
    if (rect.isValid()) {
        rect.translate(delta);
    }
}

int roundHalfAway(double value)
{
    // std::round sends halves away from zero: 75 * 1.5 = 112.5 becomes 113.
    return static_cast<int>(std::round(value));
}

} // namespace

int deskIconPixelSize(int requested, int cellWidth)
{
    int size = requested;
    // These three sizes scale with the cell: 48 in a cell 113 wide gives 67, which the loop below
    // snaps to 64.
    switch (requested) {
    case 32:
        size = static_cast<int>(cellWidth * 0.4);
        break;
    case 48:
        size = static_cast<int>(cellWidth * 0.6);
        break;
    case 96:
        size = static_cast<int>(cellWidth * 0.9);
        break;
    default:
        break;
    }
    // Neighbouring sizes are at least 16 apart and the reach is 7, so no size is near two of them.
    // 56 is 8 away from both 48 and 64 and stays 56.
    for (const int snap : {96, 64, 48, 32}) {
        if (std::abs(size - snap) <= 7) {
            size = snap;
            break;
        }
    }
    // Runs after the snap and overrides it: 96 requested in a cell 75 wide gives 67, and the even
    // rounding below makes that 66.
    if (requested >= cellWidth) {
        size = cellWidth - 8;
    }
    return size / 2 * 2;
}

int deskCellHeightForLabel(int iconSide, const QFont &labelFont)
{
    const int line = QFontMetrics(iconTitleHFont(labelFont)).height();
    return kIconTop + iconSide + kLabelGap + kLabelLines * line + 4;
}

QSize deskCellForIconSize(int iconSize, double scale)
{
    const double s = scale > 0 ? scale : 1.0;
    int width = roundHalfAway(75 * s);
    // The shell's sizes take a share of the cell; a larger icon of another
    // size keeps its side, with a margin either side for the frame.
    const bool share = iconSize == 32 || iconSize == 48 || iconSize == 96;
    // At scale 1 an 80 pixel icon does not fit 75 - 8 = 67, so the cell becomes 80 + 28 = 108
    // wide, 14 free on each side.
    if (!share && iconSize >= width - 8) {
        width = iconSize + roundHalfAway(28 * s);
    }
    const int icon = deskIconPixelSize(iconSize, width);
    return QSize(width, std::max(width, deskCellHeightForLabel(icon, iconTitleFontScaled(s))));
}

DeskGridItem::DeskGridItem(DeskGridInfo *gridCell) : cell(gridCell) {}

DeskGridItem::~DeskGridItem() = default;

void DeskGridItem::SetCellGeometry(const QRect &rect, const QSize &spec)
{
    cellRect = rect;
    sizeSpec = spec;
    const int width = cellRect.width();
    const int size = deskIconPixelSize(sizeSpec.width(), width);
    iconRect = QRect(cellRect.left() + (width - size) / 2, cellRect.top() + kIconTop, size, size);
    // Taken before UpdateIconPixmap may lower the icon's top, so the badge keeps to the corner of
    // the full square.
    badgeRect = QRect(iconRect.topLeft(), badgeHoverPixmap().size());
    UpdateIconPixmap();
    LayoutLabel();
    hitRect = hitRectFor(cellRect, labelRect);
    fullHitRect = hitRectFor(cellRect, fullLabelRect);
}

void DeskGridItem::UpdateIconPixmap()
{
    iconPixmap = icon.pixmap(icon.actualSize(iconRect.size()), QIcon::Normal, QIcon::Off);
    // A wide picture shrinks the rectangle from the top and keeps its bottom, so the label
    // position does not change. A 2:1 picture in a 48 pixel square gets height 24. Only the ratio
    // of the pixmap's sides counts, not its pixel density.
    if (!iconPixmap.isNull() && iconPixmap.width() > iconPixmap.height()) {
        const int height = iconRect.width() * iconPixmap.height() / iconPixmap.width();
        iconRect.setTop(iconRect.bottom() - height + 1);
    }
    if (overlay.isNull()) {
        return;
    }
    // Placed from iconRect as it stands after the trim above, so the overlay follows the visible
    // icon.
    overlayPixmap = shortcutOverlayPixmap(overlay, iconRect);
    if (overlayPixmap.isNull()) {
        return;
    }
    overlayRect = shortcutOverlayRect(iconRect, logicalWidth(overlayPixmap));
}

void DeskGridItem::LayoutLabel()
{
    if (!cell || !cell->grid) {
        return;
    }
    const QFont &font = cell->grid->labelFont;
    layoutLabelRect(font, cellRect, iconRect, name, labelRect, labelText, kLabelGap, kLabelLines);

    const int top = iconRect.bottom() + kLabelGap;
    const int width = cellRect.width() - 4;
    const int available = cellRect.bottom() - iconRect.bottom() - kLabelGap;
    QSize measured(0, 0);
    if (!name.isEmpty() && width > 0 && available > 0) {
        // The height limit is at least 4096 whatever room the cell has, so the full label may run
        // past the cell's bottom edge.
        measured = measureLabelText(name, width, std::max(available, kFullMeasureHeight), font, true);
    }
    fullLabelRect = measured.isEmpty() ? emptyLabelRect(cellRect, top)
                                       : QRect(QPoint(cellRect.left() + 2, top), measured);
}

QFont DeskGridItem::LabelFont() const
{
    if (cell && cell->grid) {
        return cell->grid->labelFont;
    }
    static const QFont fallback = iconTitleFontScaled(1.0);
    return fallback;
}

QRect DeskGridItem::EditorRect() const
{
    double scale = cell && cell->grid ? cell->grid->screen.scale : 1.0;
    if (scale <= 0) {
        scale = 1.0;
    }
    const QFontMetrics metrics(LabelFont());
    const QString text = labelText.isEmpty() ? name : labelText;
    const int textWidth = textRoom(LabelFont(), text);
    const int least = roundHalfAway(56 * scale);
    const int most = std::max(least, cellRect.width() + roundHalfAway(8 * scale));
    // At scale 1 in a cell 75 wide the limits are 56 and 83: a text 40 wide asks for 54 and gets
    // 56, one 100 wide asks for 114 and gets 83.
    const int width = std::max(least, std::min(most, textWidth + roundHalfAway(12 * scale) + 2));

    // The editor is centred on the label on show: the full one while selected, else the short one,
    // else the cell itself.
    QRect reference = cellRect;
    if (IsSelected() && fullLabelRect.isValid()) {
        reference = fullLabelRect;
    } else if (labelRect.isValid()) {
        reference = labelRect;
    }
    const int left = (reference.left() + reference.right()) / 2 - width / 2;
    const int top = labelRect.isValid() ? reference.top() - 1 : iconRect.bottom();
    const int height = metrics.height() + std::max(1, roundHalfAway(3 * scale));
    return QRect(left, top, width, height);
}

bool DeskGridItem::MoveToCell(DeskGridInfo *target, bool relayout)
{
    // An item that still has a cell is refused, so callers detach it first; otherwise the old cell
    // would keep pointing at it.
    if (!target || target->item || cell) {
        return false;
    }
    cell = target;
    target->item = this;
    // An item never laid out has a 0 by 0 cellRect, so it fails this size test and gets the full
    // layout even without `relayout`.
    if (!relayout && target->rect.size() == cellRect.size()) {
        // The shift must be taken before cellRect is overwritten, as it is the distance between
        // the old and new corners.
        const QPoint delta = target->rect.topLeft() - cellRect.topLeft();
        cellRect = target->rect;
        for (QRect *rect : {&iconRect, &labelRect, &fullLabelRect, &hitRect, &fullHitRect, &overlayRect, &badgeRect}) {
            shiftIfValid(*rect, delta);
        }
        return true;
    }
    SetCellGeometry(target->rect, sizeSpec);
    return true;
}

void DeskGridItem::PaintBackground(QPainter *painter) const
{
    painter->save();
    if (IsSelected()) {
        // The same choice Paint makes for the label, so the frame encloses the text that is drawn.
        const QRect &rect = expandSelectedLabel() && fullHitRect.isValid() ? fullHitRect : hitRect;
        painter->setPen(whiteItemPen());
        painter->setBrush(selectedItemBrush());
        painter->drawRoundedRect(rect, kCornerRadius, kCornerRadius);
        if (IsHovered()) {
            // The hover tint is a second fill over the selection; without a pen the outline is not
            // stroked twice.
            painter->setPen(Qt::NoPen);
            painter->setBrush(selectedHoverItemBrush());
            painter->drawRoundedRect(rect, kCornerRadius, kCornerRadius);
        }
    } else if (IsHovered()) {
        painter->setPen(whiteItemPen());
        painter->setBrush(hoverItemBrush());
        painter->drawRoundedRect(hitRect, kCornerRadius, kCornerRadius);
    }
    painter->restore();
}

QRect DeskGridItem::PaintedBounds() const
{
    QRect area = cellRect;
    for (const QRect *rect : {&iconRect, &labelRect, &fullLabelRect, &hitRect, &fullHitRect, &overlayRect, &badgeRect}) {
        if (rect->isValid()) {
            area |= *rect;
        }
    }
    return strokedBounds(QRectF(area), whiteItemPen());
}

QRect DeskGridItem::DrawnBounds() const
{
    QRect area = cellRect;
    for (const QRect *rect : {&iconRect, &labelRect, &overlayRect}) {
        if (rect->isValid()) {
            area |= *rect;
        }
    }
    if (!IsSelected() && !IsHovered()) {
        return area; // no frame, no badge, the short label
    }
    // A frame, its badge and (selected alone) the full label: PaintedBounds.
    return PaintedBounds();
}

void DeskGridItem::Paint(QPainter *painter, bool drawBackground, bool drawLabel) const
{
    if (!painter) {
        return;
    }
    // The cut look multiplies the caller's opacity (0.8 becomes 0.4), and the saved value is put
    // back at the end.
    const qreal opacity = painter->opacity();
    if (IsCut()) {
        painter->setOpacity(opacity * 0.5);
    }
    if (drawBackground) {
        PaintBackground(painter);
    }
    if (!iconPixmap.isNull()) {
        painter->drawPixmap(iconRect, iconPixmap);
    }
    if (showSelectBadge()) {
        const QPixmap &badge = IsSelected() ? badgeSelectedPixmap() : badgeHoverPixmap();
        if ((IsSelected() || IsHovered()) && !badge.isNull()) {
            painter->drawPixmap(badgeRect, badge);
        }
    }
    if (!overlayPixmap.isNull()) {
        painter->drawPixmap(overlayRect, overlayPixmap);
    }
    DrawUacShield(painter, iconRect);
    if (drawLabel) {
        const bool full = IsSelected() && expandSelectedLabel() && fullLabelRect.isValid();
        drawItemLabel(painter, full ? fullLabelRect : labelRect, name, LabelFont(), Qt::white);
    }
    painter->setOpacity(opacity);
}

bool DeskGridItem::RenameSpecialFolder(const QString &newName)
{
    // -1 marks an item that is no special folder; the shell is then not asked. The name changes
    // after the shell has agreed.
    if (csidl == -1 || !itemShell()->RenameSpecialFolder(csidl, newName)) {
        return false;
    }
    name = newName;
    LayoutLabel();
    return true;
}

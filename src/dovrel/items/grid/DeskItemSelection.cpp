// The grid manager's selection and paint pass.
#include "dovrel/core/base/TextUtil.h"
#include "dovrel/items/grid/DeskItemManager.h"

#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/grid/GridGeomLog.h"

#include <QPainter>

#include <atomic>

namespace {

// Pens reach past the rectangles: an item is painted wherever its paint can touch.
QRect paintArea(const DeskGridItem *item)
{
    return item->PaintedBounds();
}

} // namespace

// Works in two passes: the first collects the order ids of the cells whose items the rectangle
// touches, grid by grid, and the second sets or clears the selected bit to match. The result joins
// the paint areas of just the items that changed, so it is empty when the selection stays as it
// was. Items without a cell keep their state.
QRect DeskItemManager::SelectInRect(const QRect &rect)
{
    QSet<int> hit;
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        const QRect area = rect & grid->relWorkArea;
        if (area.isEmpty() || grid->cells.isEmpty()) {
            continue;
        }
        // Narrows the search to a block of cells before hit rectangles are compared. With 75-pixel
        // cells, an area from x 100 to 300 measured from the grid's left edge covers columns 1 to
        // 4.
        const QPoint first = gridColumnRowAt(*grid, area.topLeft());
        const QPoint last = gridColumnRowAt(*grid, area.bottomRight());
        // The work area may end in a strip too narrow for a cell. At 1000 pixels and 75-pixel
        // cells there are 13 columns, and x 990 computes to column 13, which is clamped to 12.
        // Cells exist here, so the upper bounds are at least 0.
        const int c0 = qBound(0, first.x(), grid->columns - 1);
        const int c1 = qBound(0, last.x(), grid->columns - 1);
        const int r0 = qBound(0, first.y(), grid->rows - 1);
        const int r1 = qBound(0, last.y(), grid->rows - 1);
        for (const DeskGridItem *item : qAsConst(items)) {
            const DeskGridInfo *cell = item->cell;
            if (!cell || cell->grid != grid || cell->column < c0 || cell->column > c1 || cell->row < r0 ||
                cell->row > r1) {
                continue;
            }
            if (item->hitRect.intersects(area)) {
                hit.insert(cell->orderId);
            }
        }
    }
    QRect changed;
    for (DeskGridItem *item : qAsConst(items)) {
        if (!item->cell) {
            continue;
        }
        const bool select = hit.contains(item->cell->orderId);
        if (select == item->IsSelected()) {
            continue;
        }
        if (select) {
            item->state |= DeskGridItem::kStateSelected;
        } else {
            item->state &= ~static_cast<std::uint32_t>(DeskGridItem::kStateSelected);
        }
        // Uniting with the initial null rectangle gives the other one, so the first changed item
        // starts the area.
        changed = changed.united(paintArea(item));
    }
    return changed;
}

QList<DeskGridItem *> DeskItemManager::GetSelectedItems() const
{
    QList<DeskGridItem *> out;
    for (DeskGridItem *item : qAsConst(items)) {
        if (item->cell && item->IsSelected()) {
            out.append(item);
        }
    }
    return out;
}

// Returns the number of items, not how many were selected: with five items and one selected it
// gives 5. While the icons are hidden nothing is cleared.
int DeskItemManager::CancelAllSelectItems()
{
    if (iconsHidden) {
        return 0;
    }
    for (DeskGridItem *item : qAsConst(items)) {
        item->state &= ~static_cast<std::uint32_t>(DeskGridItem::kStateSelected);
    }
    return items.size();
}

int DeskItemManager::SelectAllItems()
{
    // What is shown: an item waiting for a cell is not picked up with the rest.
    int selected = 0;
    for (DeskGridItem *item : qAsConst(items)) {
        if (item->cell) {
            item->state |= DeskGridItem::kStateSelected;
            ++selected;
        }
    }
    return selected;
}

void DeskItemManager::Paint(QPainter *painter, bool onlySelected, const QRegion &dirty) const
{
    if (iconsHidden || !painter) {
        return;
    }
    painter->save();
    static std::atomic<bool> logged{false};
    // Only the first paint that gets past the guard above writes the geometry, once per process.
    if (!logged.exchange(true)) {
        for (const GridScreenInfo *grid : qAsConst(grids)) {
            gridGeomLog(QStringLiteral("grid view=%1").arg(rectLogText(grid->relWorkArea)));
        }
        if (!items.isEmpty()) {
            const DeskGridItem *first = items.first();
            gridGeomLog(QStringLiteral("item %1 region=%2 paint=%3")
                            .arg(first->name, rectLogText(first->cellRect), rectLogText(paintArea(first))));
        }
    }
    int selected = 0;
    for (const DeskGridItem *item : qAsConst(items)) {
        // Only "exactly one" matters, so counting stops at the second selected item.
        if (item->cell && item->IsSelected() && ++selected > 1) {
            break;
        }
    }
    // Shared with the items' drawing code, so it has to be set before the loop that paints them.
    expandSelectedLabel() = selected == 1;

    QRegion area;
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        area += grid->relWorkArea;
    }
    if (!dirty.isEmpty()) {
        // Without any grid area the dirty region alone limits the painting. If the dirty region
        // misses all grids, the area becomes empty and nothing is drawn.
        area = area.isEmpty() ? dirty : area & dirty;
    }
    // An empty area alone is ambiguous; only with no dirty region given either does it mean that
    // no limit applies.
    const bool everything = dirty.isEmpty() && area.isEmpty();
    for (const DeskGridItem *item : qAsConst(items)) {
        // An item waiting for a cell has no place to be drawn (its last one may be another's now).
        if (!item->cell) {
            continue;
        }
        // Only the items that draw into the area (a neighbour's frame or full
        // label may reach into it; its plain icon and label do not).
        if (!everything && !area.intersects(item->DrawnBounds())) {
            continue;
        }
        if (onlySelected && (!item->IsSelected() || item->IsCut())) {
            continue;
        }
        item->Paint(painter, true, true);
    }
    painter->restore();
}

// How desktop items enter, leave and move on the grid: file changes, adding
// at a hinted cell or point, making room in a column, dropping a dragged
// selection, arranging per screen, compacting over all screens and removing
// the items tidied into a box.
#include "dovrel/items/grid/DeskItemManager.h"

#include "dovrel/items/grid/CutState.h"

#include <algorithm>

namespace {

// One item of a dragged selection: its cell's distance in pixels from the reference cell, and the
// cell it came from, to return to if nothing else works.
struct DraggedItem {
    DeskGridItem *item = nullptr;
    QPoint offset;
    DeskGridInfo *former = nullptr;
};

} // namespace

bool DeskItemManager::OnFileCreated(const QString &path, const QPoint &hint)
{
    removeCutPath(path);
    AddItem(path, nullptr, hint);
    // Arrange moves the new item to its sorted place, so the hint then decides little more than
    // the screen it lands on.
    if (autoArrange) {
        Arrange();
    }
    return false;
}

void DeskItemManager::OnFileDeleted(const QString &path)
{
    RemoveItem(path);
    if (autoArrange) {
        Arrange();
    } else {
        // The deletion may have freed a cell. Arrange ends with the same call, so only this branch
        // needs it.
        PlaceWaitingItems();
    }
}

bool DeskItemManager::OnFileRenamed(const QString &oldPath, const QString &newPath)
{
    // An item waiting for a cell is renamed too: it keeps waiting under its new name.
    DeskGridItem *known = keyIndex.value(oldPath);
    if (!known) {
        return false;
    }
    // `known` is deleted here and must not be used afterwards. The returned cell has just been
    // vacated, so AddItem accepts it as a free hint and the renamed item stays in place.
    DeskGridInfo *cell = RemoveItem(oldPath);
    // The null point means no position, so the renamed item is not selected.
    AddItem(newPath, cell, QPoint());
    return true;
}

bool DeskItemManager::AddItem(const QString &path, DeskGridInfo *hint, const QPoint &p)
{
    if (keyIndex.contains(path)) {
        return false;
    }
    // A null point is (0, 0), so that coordinate counts as no position given.
    const bool hasPos = !p.isNull();
    DeskGridInfo *cell = nullptr;
    // A free hint is taken without asking the filter, so a rename does not push an item off its
    // cell.
    if (hint && !hint->item) {
        cell = hint;
    } else if (hasPos) {
        DeskGridInfo *at = GridInfoAt(p);
        // The filter is asked before MakeRoom, so items are not shifted for a cell that would be
        // refused anyway.
        if (at && !IsBlocked(at) && (!at->item || MakeRoom(at))) {
            cell = at;
        } else {
            cell = FindFreeGridInfoNear(p);
        }
    } else {
        cell = FindFreeGridInfo();
    }
    if (cell && cell->item) {
        cell = nullptr;
    }
    auto *item = new DeskGridItem(cell);
    if (!item->Init(path, QString())) {
        delete item;
        return false;
    }
    if (cell) {
        item->SetCellGeometry(cell->rect, iconSizeSpec);
        cell->item = item;
        if (hasPos) {
            item->state |= DeskGridItem::kStateSelected;
        }
    } else {
        // No free cell: the item waits in the list until one comes free.
        item->sizeSpec = iconSizeSpec;
    }
    // Joins the end of the list, and Compact packs in list order.
    items.append(item);
    keyIndex.insert(item->Key(), item);
    return true;
}

DeskGridInfo *DeskItemManager::RemoveItem(const QString &path)
{
    keyIndex.remove(path);
    DeskGridInfo *lastCell = nullptr;
    bool removed = false;
    // Going backwards keeps the indexes still to be visited valid when an entry is removed.
    for (int i = items.size() - 1; i >= 0; --i) {
        DeskGridItem *item = items.at(i);
        if (item->path != path) {
            continue;
        }
        if (!removed) {
            // Read before deleteItem cuts the link. The result is null for a waiting item as well
            // as for an unknown path.
            lastCell = item->cell; // the last one in list order
            removed = true;
        }
        items.removeAt(i);
        deleteItem(item);
    }
    return lastCell;
}

bool DeskItemManager::MakeRoom(DeskGridInfo *cell)
{
    if (!cell) {
        return false;
    }
    if (!cell->item) {
        return true;
    }
    const GridScreenInfo *grid = cell->grid;
    if (!grid || cell->column < 0 || cell->column >= grid->columns) {
        return false;
    }
    int freeRow = -1;
    // Looks for the first free cell downwards before anything moves, so a false answer leaves the
    // column untouched. A refused cell on the way ends the search, since items may not be pushed
    // into it.
    for (int row = cell->row; row < grid->rows; ++row) {
        DeskGridInfo *met = gridCell(*grid, cell->column, row);
        if (!met || IsBlocked(met)) {
            return false;
        }
        if (!met->item) {
            freeRow = row;
            break;
        }
    }
    if (freeRow < 0) {
        return false;
    }
    // Works from the bottom up, because MoveToCell refuses a taken cell. With rows 2 and 3 taken
    // and 4 free, the item of row 3 goes to 4, then that of row 2 to 3, and row 2 is free.
    for (int row = freeRow; row > cell->row; --row) {
        DeskGridInfo *above = gridCell(*grid, cell->column, row - 1);
        DeskGridItem *moving = above->item;
        detachItem(moving);
        moving->MoveToCell(gridCell(*grid, cell->column, row), false);
    }
    return true;
}

bool DeskItemManager::MoveSelected(DeskGridItem *anchor, const QPoint &p)
{
    DeskGridInfo *drop = CellAt(p);
    if (!drop || !anchor || !anchor->cell || drop == anchor->cell) {
        return false;
    }
    QList<DeskGridItem *> selection;
    // Collected through the cells, so waiting items are never part of a drag.
    for (const DeskGridInfo *cell : qAsConst(cellOrder)) {
        if (cell->item && cell->item->IsSelected()) {
            selection.append(cell->item);
        }
    }
    if (selection.isEmpty()) {
        return false;
    }
    // An anchor that is not selected itself is replaced by the first selected item, and the
    // offsets are measured from that one.
    if (!selection.contains(anchor)) {
        anchor = selection.first();
    }
    const DeskGridInfo *reference = anchor->cell;
    if (!reference) {
        return false;
    }
    std::vector<DraggedItem> records;
    for (DeskGridItem *item : qAsConst(selection)) {
        if (item->cell) {
            records.push_back({item, item->cell->rect.topLeft() - reference->rect.topLeft(), item->cell});
        }
    }
    // Places from top to bottom, then left to right, so the result does not depend on the order of
    // selection.
    std::stable_sort(records.begin(), records.end(), [](const DraggedItem &a, const DraggedItem &b) {
        return a.offset.y() != b.offset.y() ? a.offset.y() < b.offset.y() : a.offset.x() < b.offset.x();
    });
    // All items leave their cells before the first is placed, so a short drag can reuse cells the
    // selection itself held. The records above had to be taken first, as this clears the cell
    // pointers.
    for (DeskGridItem *item : qAsConst(selection)) {
        detachItem(item);
    }

    int moved = 0;
    for (const DraggedItem &record : records) {
        // With the drop cell at (150, 0), an item that was (75, 92) away from the reference aims
        // at (225, 92).
        const QPoint target = drop->rect.topLeft() + record.offset;
        DeskGridInfo *cell = GridInfoAt(target);
        if (!cell || IsBlocked(cell)) {
            cell = FindFreeGridInfoNear(target);
            if (!cell) {
                continue;
            }
        }
        if (cell->item && !MakeRoom(cell)) {
            cell = FindFreeGridInfoNear(cellCentre(*cell));
            if (!cell) {
                continue;
            }
        }
        // The last resorts in order: the nearest free cell, then the former cell if nobody has
        // taken it. Going back does not count as moved. `near` may be null, which MoveToCell
        // refuses.
        if (!record.item->MoveToCell(cell, false)) {
            DeskGridInfo *near = FindFreeGridInfoNear(cellCentre(*cell));
            if (!record.item->MoveToCell(near, false)) {
                if (record.former && !record.former->item) {
                    record.item->MoveToCell(record.former, false);
                }
                continue;
            }
        }
        ++moved;
    }
    // An item that found no cell waits for one; it is no longer part of what is shown.
    for (const DraggedItem &record : records) {
        if (!record.item->cell) {
            record.item->state &= ~static_cast<std::uint32_t>(DeskGridItem::kStateSelected);
        }
    }
    PlaceWaitingItems();
    return moved > 0;
}

int DeskItemManager::MoveItemsOffBlockedCells()
{
    if (!cellFilter) {
        return PlaceWaitingItems();
    }
    int moved = 0;
    // Works on a list of the cells taken beforehand. Items move only to cells the filter accepts,
    // so none is moved twice.
    for (DeskGridInfo *cell : cellsInWalkOrder()) {
        DeskGridItem *item = cell->item;
        if (!item || !IsBlocked(cell)) {
            continue;
        }
        // Searches the item's own screen first and then the others; only when no grid has a free
        // cell does the item stay put.
        DeskGridInfo *free = FindFreeGridInfoNear(cellCentre(*cell));
        if (!free) {
            continue;
        }
        detachItem(item);
        if (item->MoveToCell(free, false)) {
            ++moved;
        } else {
            item->MoveToCell(cell, false);
        }
    }
    // The cells just vacated are still refused by the filter, so waiting items do not end up in
    // them.
    return moved + PlaceWaitingItems();
}

int DeskItemManager::PlaceWaitingItems()
{
    int placed = 0;
    int next = 0;
    const QList<DeskGridInfo *> walk = cellsInWalkOrder();
    for (DeskGridItem *item : qAsConst(items)) {
        if (item->cell) {
            continue;
        }
        // Cells only fill up during the pass, so the search resumes where it stopped.
        while (next < walk.size() && (walk.at(next)->item || IsBlocked(walk.at(next)))) {
            ++next;
        }
        if (next == walk.size()) {
            break;
        }
        item->state &= ~static_cast<std::uint32_t>(DeskGridItem::kStateSelected);
        // Asks for a full layout because a waiting item may never have had one, or may have been
        // laid out for another icon size.
        if (item->MoveToCell(walk.at(next), true)) {
            ++placed;
        }
    }
    return placed;
}

int DeskItemManager::WaitingCount() const
{
    int waiting = 0;
    for (const DeskGridItem *item : qAsConst(items)) {
        waiting += item->cell ? 0 : 1;
    }
    return waiting;
}

void DeskItemManager::Arrange()
{
    // Each screen is arranged by itself, so items with a cell keep to their screen.
    for (GridScreenInfo *grid : qAsConst(grids)) {
        QList<DeskGridItem *> occupants;
        for (const DeskGridInfo *cell : qAsConst(grid->cells)) {
            if (cell->item) {
                occupants.append(cell->item);
            }
        }
        if (sortType != 0) {
            for (DeskGridItem *item : qAsConst(occupants)) {
                // Refreshed before the sort starts, so the values compared do not change while it
                // runs.
                item->RefreshSizeAndTime();
            }
            const int type = sortType;
            const bool up = ascending;
            std::stable_sort(occupants.begin(), occupants.end(),
                             [type, up](const DeskGridItem *a, const DeskGridItem *b) {
                                 return a->LessThan(*b, type, up);
                             });
        }
        // All must be detached before the first is placed, since MoveToCell takes neither an
        // attached item nor an occupied cell.
        for (DeskGridItem *item : qAsConst(occupants)) {
            detachItem(item);
        }
        // Every cell of the grid is free now and only fills up, so the first
        // free cell never lies before the last one taken.
        QList<DeskGridInfo *> walk;
        gridForEachCell(*grid, [&walk](DeskGridInfo *cell) {
            walk.append(cell);
            return true;
        });
        int next = 0;
        for (DeskGridItem *item : qAsConst(occupants)) {
            while (next < walk.size() && walk.at(next)->item) {
                ++next;
            }
            if (next == walk.size()) {
                break;
            }
            item->MoveToCell(walk.at(next), false);
        }
    }
    // What a full screen had no cell for goes to the free cells of the others.
    PlaceWaitingItems();
}

// Packs all screens as one sequence in list order. Waiting items take part like the others, so an
// earlier one in the list may get a cell ahead of a later one that had a cell before.
void DeskItemManager::Compact()
{
    const QList<DeskGridInfo *> walk = cellsInWalkOrder();
    for (DeskGridInfo *cell : walk) {
        if (cell->item) {
            detachItem(cell->item);
        }
    }
    // Cells only fill up during the pass, so the search resumes where it stopped.
    int next = 0;
    for (DeskGridItem *item : qAsConst(items)) {
        detachItem(item);
        while (next < walk.size() && (walk.at(next)->item || IsBlocked(walk.at(next)))) {
            ++next;
        }
        if (next == walk.size()) {
            // Goes on instead of stopping, so that the remaining items are detached as well and
            // end up waiting.
            continue;
        }
        item->MoveToCell(walk.at(next), false);
    }
}

void DeskItemManager::RemoveTidiedItems(const QSet<QString> &keys)
{
    QList<DeskGridItem *> kept;
    kept.reserve(items.size());
    for (DeskGridItem *item : qAsConst(items)) {
        if (keys.contains(item->Key())) {
            // deleteItem also empties the item's cell, but the pointer remains in `items` until
            // the list is replaced below; nothing may read it in between.
            deleteItem(item);
        } else {
            kept.append(item);
        }
    }
    // The index and the packing both read `items`, so the list without the deleted entries must be
    // in place first.
    items = kept;
    RebuildKeyHash();
    Compact();
}

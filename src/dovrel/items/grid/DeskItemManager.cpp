/*
 * Owns the grids and items of the desktop and keeps three views of them in step: the item list,
 * the key index and the global cell order. Load builds the grids first, seats the stored items in
 * them and then rebuilds the views; SetIconSize swaps the cells under living items and seats them
 * again. A seated item and its cell point at each other, and detachItem cuts both links. An item
 * without a cell stays in the list and waits. The lookups by point and the free-cell searches go
 * through the grids in list order.
 */
#include "dovrel/items/grid/DeskItemManager.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/items/shell/CoreSources.h"
#include "dovrel/items/grid/DeskGridEnv.h"
#include "dovrel/items/layout/DesktopFolderView.h"
#include "dovrel/items/layout/LayoutDocuments.h"
#include "platform/fs/AtomicFile.h"

#include <algorithm>
#include <climits>

namespace {

bool isAllowedIconSize(int size)
{
    return size >= 16 && size <= 512;
}

// The point the stored top-left of a cell of `size` maps to: its centre.
// Stored positions come from a file: 64-bit arithmetic, clamped into int.
QPoint storedCellCentre(const QPoint &pos, const QSize &size)
{
    // Doubling first keeps the sum whole: origin 100 with extent 75 gives (200 + 74) / 2 = 137,
    // the middle of 100 to 174.
    const auto half = [](qint64 origin, int extent) {
        return static_cast<int>(qBound<qint64>(INT_MIN, (2 * origin + extent - 1) / 2, INT_MAX));
    };
    return QPoint(half(pos.x(), size.width()), half(pos.y(), size.height()));
}

} // namespace

DeskItemManager::DeskItemManager() = default;

DeskItemManager::~DeskItemManager()
{
    Clear();
}

// Drops the owned objects together with every plain pointer to them. The settings, such as
// layoutKey, iconSizeSpec, sortType and the cell filter, stay as they are.
void DeskItemManager::Clear()
{
    qDeleteAll(grids);
    grids.clear();
    qDeleteAll(items);
    items.clear();
    keyIndex.clear();
    cellOrder.clear();
    hoverItem = nullptr;
    recycleBinItem = nullptr;
}

int DeskItemManager::ViewIconSize() const
{
    // The initial -1 falls outside the range too, so a manager not yet loaded answers 48.
    return isAllowedIconSize(iconSizeSpec.width()) ? iconSizeSpec.width() : 48;
}

bool DeskItemManager::Load(const JSDeskNode &doc, const std::vector<JSItemNode> &extraItems,
                           const QSet<QString> &skipKeys, const std::vector<ScreenInfo> &screenList)
{
    Clear();
    layoutKey = screenLayoutKey(screenList);
    const std::shared_ptr<IDeskGridEnv> env = deskGridEnv();
    const int size = env->DeskIconSize();
    iconSizeSpec = QSize(size, size);

    bool stored = false;
    if (env->StoredAutoArrange(stored)) {
        autoArrange = stored;
    } else {
        // Follow the shell's view the first time; when it cannot be read the
        // switch stays off and nothing is stored, so a later start asks again.
        ShellDeskIconInfo shell;
        if (readShellDesktopView(shell)) {
            autoArrange = shell.autoArrange;
            env->SetDeskAutoArrange(autoArrange);
        } else {
            autoArrange = false;
        }
    }

    // The first primary screen decides; if none is marked, primaryScale keeps its earlier value.
    for (const ScreenInfo &screen : screenList) {
        if (screen.primary) {
            primaryScale = screen.scale;
            break;
        }
    }
    screens = screenList;
    // The stored order, so that choosing it again after a reload reverses it.
    sortType = doc.sortType;
    // Without a stored sort the direction is reset to ascending, whatever the record says.
    ascending = doc.sortType != 0 ? doc.ascending : true;
    cellSize = env->CellSize(primaryScale, size);
    for (const ScreenInfo &screen : screenList) {
        // release() hands the grid over to the list, and Clear deletes it from there.
        grids.append(newGridScreen(screen, cellSize, iconSizeSpec).release());
    }

    QList<DeskGridItem *> waiting;
    loadedKeys_.clear();
    doc.ForEachItem([&](const JSItemNode &node) {
        placeStoredItem(node, skipKeys, waiting);
        return true;
    });
    // The extra items come after the stored ones, so a stored item has first choice of cells and
    // wins when both have the same key.
    for (const JSItemNode &node : extraItems) {
        placeStoredItem(node, skipKeys, waiting);
    }
    flatData();
    // The items no cell was left for come last, in the order they came.
    items.append(waiting);
    loadedKeys_.clear();
    // Has to follow the append above, so that waiting items can be found by key as well.
    RebuildKeyHash();
    RebuildCellOrder();
    return true;
}

void DeskItemManager::placeStoredItem(const JSItemNode &node, const QSet<QString> &skipKeys,
                                      QList<DeskGridItem *> &waiting)
{
    if (skipKeys.contains(node.Key())) {
        return;
    }
    // A stored position is the top-left corner of the cell the item had, as dump writes it. If
    // that cell is gone, taken or refused by the filter, the nearest free one is used.
    DeskGridInfo *cell = GridInfoAt(node.pos);
    if (!cell || cell->item || IsBlocked(cell)) {
        cell = FindFreeGridInfoNear(node.pos);
    }
    // Only the item points at the cell so far. The cell gets its occupant after Init and the
    // duplicate check have passed, so an item deleted below leaves no pointer behind in the grid.
    auto *item = new DeskGridItem(cell);
    // One item per file and one per namespace item: a namespace item stored
    // under another language's name comes back as the one it stands for.
    if (!item->Init(node.path, node.name) || loadedKeys_.contains(item->Key())) {
        delete item;
        return;
    }
    loadedKeys_.insert(item->Key());
    if (cell) {
        item->SetCellGeometry(cell->rect, iconSizeSpec);
        cell->item = item;
    } else {
        // The file is still on the desktop: it waits for a cell to come free.
        item->sizeSpec = iconSizeSpec;
        waiting.append(item);
    }
    if (item->csidl == kCsidlRecycleBin) {
        recycleBinItem = item;
    }
}

// Refills the list from the cells alone, in walk order. Items without a cell fall out of it, so
// Load keeps those aside and appends them afterwards.
void DeskItemManager::flatData()
{
    items.clear();
    ForEachCell([this](DeskGridInfo *cell) {
        if (cell->item) {
            items.append(cell->item);
        }
        return true;
    });
}

void DeskItemManager::RebuildKeyHash()
{
    keyIndex.clear();
    keyIndex.reserve(items.size());
    for (DeskGridItem *item : qAsConst(items)) {
        // insert replaces an earlier entry, so of two items with equal keys the later one in the
        // list is found.
        keyIndex.insert(item->Key(), item);
    }
}

void DeskItemManager::RebuildCellOrder()
{
    cellOrder.clear();
    int widest = 0;
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        if (!grid->cells.isEmpty()) {
            widest = std::max(widest, grid->columns);
        }
    }
    // Goes through the same column of every screen before the next column, unlike ForEachCell,
    // which finishes one screen first. With two screens of 2 columns and 3 rows, ids 0 to 2 are
    // column 0 of the first, 3 to 5 column 0 of the second, 6 to 8 column 1 of the first.
    for (int column = 0; column < widest; ++column) {
        for (const GridScreenInfo *grid : qAsConst(grids)) {
            if (grid->cells.isEmpty() || grid->columns <= column) {
                continue;
            }
            for (int row = 0; row < grid->rows; ++row) {
                // Cells are stored row by row: column 1 of row 2 in a grid of 4 columns is at
                // index 1 + 2 * 4 = 9.
                cellOrder.append(grid->cells.at(column + row * grid->columns));
            }
        }
    }
    for (int i = 0; i < cellOrder.size(); ++i) {
        cellOrder.at(i)->orderId = i;
    }
}

bool DeskItemManager::SetIconSize(int size)
{
    if (size == ViewIconSize()) {
        return false;
    }
    const std::shared_ptr<IDeskGridEnv> env = deskGridEnv();
    // Must be set before LayoutFileKey is called below, because the key holds this width and picks
    // the layout file of the new size.
    iconSizeSpec = QSize(size, size);
    env->SetDeskIconSize(size);
    cellSize = env->CellSize(primaryScale, size);

    for (GridScreenInfo *grid : qAsConst(grids)) {
        const QList<DeskGridInfo *> old = grid->cells;
        // The old cells are deleted by a successful rebuild: drop every link to them first.
        QSet<DeskGridInfo *> oldSet(old.cbegin(), old.cend());
        QList<DeskGridItem *> linked;
        // The links are collected while the old cells still exist; if the rebuild fails, the cells
        // and the links to them stay as they were.
        for (DeskGridItem *item : qAsConst(items)) {
            if (item->cell && oldSet.contains(item->cell)) {
                linked.append(item);
            }
        }
        if (gridBuildCells(*grid, cellSize)) {
            for (DeskGridItem *item : qAsConst(linked)) {
                // Cleared directly, since detachItem would read the cell that has just been
                // deleted.
                item->cell = nullptr;
            }
        }
    }
    // cellOrder still holds pointers to the old cells until this call.
    RebuildCellOrder();

    JSDeskNode doc;
    std::string text;
    const std::string path = deskLayoutFilePathIn(QString::fromStdString(coresources::userDataDir()), LayoutFileKey());
    // When the file cannot be read or parsed, every item goes to `aside` and takes the first free
    // cells in list order.
    const bool parsed = readWholeFile(path, text) && doc.FromJson(text);

    QList<DeskGridItem *> aside;
    for (DeskGridItem *item : qAsConst(items)) {
        DeskGridInfo *cell = nullptr;
        if (parsed) {
            auto stored = doc.keyTable.constFind(item->Key());
            if (stored == doc.keyTable.cend()) {
                stored = doc.keyTable.constFind(item->StoredName()); // a namespace item
            }
            if (stored != doc.keyTable.cend()) {
                // Looking up the centre instead of the corner still finds the intended cell when
                // the grid's origin has shifted by a few pixels.
                cell = GridInfoAt(storedCellCentre(stored->pos, cellSize));
            }
        }
        if (!cell) {
            aside.append(item);
            continue;
        }
        item->sizeSpec = iconSizeSpec;
        if (cell->item == item) {
            continue; // a grid that kept its cells still holds it there
        }
        // Another item holds the cell already, so the one that comes later in the list gives way.
        if (cell->item) {
            aside.append(item);
            continue;
        }
        detachItem(item);
        item->cell = cell;
        cell->item = item;
        item->SetCellGeometry(cell->rect, item->sizeSpec);
    }
    // Runs after all stored positions have been tried, so an item without one does not take a cell
    // that another item is recorded in. With no free cell left the item stays without one, but
    // with the new size noted for its later layout.
    for (DeskGridItem *item : qAsConst(aside)) {
        detachItem(item);
        item->sizeSpec = iconSizeSpec;
        DeskGridInfo *cell = FindFreeGridInfo();
        if (cell) {
            item->cell = cell;
            cell->item = item;
            item->SetCellGeometry(cell->rect, item->sizeSpec);
        }
    }
    return true;
}

QString DeskItemManager::LayoutFileKey() const
{
    // The width in the key gives each icon size its own stored layout.
    return QStringLiteral("%1(%2)").arg(layoutKey).arg(iconSizeSpec.width());
}

bool DeskItemManager::dump(JSDeskNode *doc) const
{
    if (!doc || grids.isEmpty() || layoutKey.isEmpty()) {
        return false;
    }
    doc->ascending = ascending;
    doc->sortType = sortType;
    doc->autoArrange = autoArrange;
    doc->viewType = ViewIconSize();
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        JSScreenNode screen;
        screen.itemSize = grid->cellSize;
        screen.screen = grid->screen;
        // Walks cells, not items, so waiting items are not written. Screens are appended to those
        // `doc` already has.
        gridForEachCell(*grid, [&screen](DeskGridInfo *cell) {
            if (cell->item) {
                JSItemNode node;
                node.name = cell->item->StoredName();
                node.path = cell->item->path;
                node.pos = cell->rect.topLeft();
                screen.items.push_back(std::move(node));
            }
            return true;
        });
        doc->screens.push_back(std::move(screen));
    }
    return true;
}

bool DeskItemManager::dumpCanArrange(QList<BaseGridItem> &out) const
{
    ForEachCell([&out](DeskGridInfo *cell) {
        const DeskGridItem *item = cell->item;
        if (item && item->csidl == -1 && (item->attributes & kAttrCanRename) && !(item->attributes & kAttrLink)) {
            // Copies only the base part; the copy has no link to the cell or the item.
            out.append(static_cast<const BaseGridItem &>(*item));
        }
        return true;
    });
    return true;
}

DeskGridInfo *DeskItemManager::GridInfoAt(const QPoint &p) const
{
    // The first grid whose work area holds the point answers. Hidden icons make no difference
    // here, unlike in CellAt, so placement goes on working while they are hidden.
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        if (grid->relWorkArea.contains(p)) {
            const QPoint at = gridColumnRowAt(*grid, p);
            return gridCell(*grid, at.x(), at.y());
        }
    }
    return nullptr;
}

DeskGridInfo *DeskItemManager::CellAt(const QPoint &p) const
{
    return iconsHidden ? nullptr : GridInfoAt(p);
}

DeskGridItem *DeskItemManager::ItemAt(const QPoint &p) const
{
    const DeskGridInfo *cell = CellAt(p);
    if (!cell || !cell->item) {
        return nullptr;
    }
    DeskGridItem *item = cell->item;
    // The hit area is the box around the icon and the short label, not the whole cell: a click in
    // the cell's empty margin finds nothing.
    QRect area = item->iconRect;
    if (item->labelRect.isValid()) {
        area = area.united(item->labelRect);
    }
    return area.contains(p) ? item : nullptr;
}

void DeskItemManager::ForEachCell(const std::function<bool(DeskGridInfo *)> &fn) const
{
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        if (grid->cells.isEmpty()) {
            continue;
        }
        if (!gridForEachCell(*grid, fn)) {
            return;
        }
    }
}

QList<DeskGridInfo *> DeskItemManager::cellsInWalkOrder() const
{
    QList<DeskGridInfo *> out;
    ForEachCell([&out](DeskGridInfo *cell) {
        out.append(cell);
        return true;
    });
    return out;
}

// Visits waiting items too, so `fn` may meet an item whose cell is null.
void DeskItemManager::ForEachItem(const std::function<void(DeskGridItem *)> &fn) const
{
    if (iconsHidden) {
        return;
    }
    for (DeskGridItem *item : qAsConst(items)) {
        fn(item);
    }
}

bool DeskItemManager::IsBlocked(const DeskGridInfo *cell) const
{
    return cell && cellFilter && cellFilter(cell->rect);
}

DeskGridInfo *DeskItemManager::FindFreeGridInfoNear(const QPoint &p) const
{
    for (const GridScreenInfo *grid : qAsConst(grids)) {
        if (grid->relWorkArea.contains(p)) {
            if (DeskGridInfo *cell = gridFindFreeCellNear(*grid, p, cellFilter)) {
                return cell;
            }
            // Only the screen under the point is searched by distance. When it is full, or the
            // point lies on no screen, the first free cell of any grid is taken.
            break;
        }
    }
    return FindFreeGridInfo();
}

DeskGridInfo *DeskItemManager::FindFreeGridInfo() const
{
    DeskGridInfo *found = nullptr;
    ForEachCell([this, &found](DeskGridInfo *cell) {
        if (!cell->item && !IsBlocked(cell)) {
            found = cell;
            return false;
        }
        return true;
    });
    return found;
}

void DeskItemManager::detachItem(DeskGridItem *item)
{
    // The cell is emptied only if it really holds this item; an item may point at a cell that has
    // another occupant or none.
    if (item->cell && item->cell->item == item) {
        item->cell->item = nullptr;
    }
    item->cell = nullptr;
}

// Leaves `items` and keyIndex alone: the caller has to take the item out of both.
void DeskItemManager::deleteItem(DeskGridItem *item)
{
    if (hoverItem == item) {
        hoverItem = nullptr;
    }
    if (recycleBinItem == item) {
        recycleBinItem = nullptr;
    }
    detachItem(item);
    delete item;
}

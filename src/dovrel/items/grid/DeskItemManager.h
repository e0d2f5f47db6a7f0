#pragma once
// The desktop's items on the program's own grid: one grid of equal cells per
// screen, the global cell order, the items with their key index, the cell
// under a point, free cells, the selection, painting, and the desk layout
// record the hub saves. It also takes the desktop folders' file changes and
// places, moves and packs the items (DeskItemPlacement.cpp).
//
// Load runs on the hub's worker on a manager no other thread sees yet; every
// other operation runs on the GUI thread. No lock.
#include "dovrel/items/grid/DeskGridInfo.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/grid/GridScreenOps.h"
#include "dovrel/items/files/IFileChangeEvent.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class JSDeskNode;
struct JSItemNode;
class QPainter;

class DeskItemManager : public IFileChangeEvent {
public:
    DeskItemManager();
    ~DeskItemManager() override;
    DeskItemManager(const DeskItemManager &) = delete;
    DeskItemManager &operator=(const DeskItemManager &) = delete;

    QString layoutKey;
    QSize cellSize{-1, -1};     // before scaling to a screen
    QSize iconSizeSpec{-1, -1}; // width and height: the icon size in pixels
    bool autoArrange = false;
    bool iconsHidden = false;
    double primaryScale = 1.0;
    std::vector<ScreenInfo> screens;
    DeskGridItem *hoverItem = nullptr;
    DeskGridItem *recycleBinItem = nullptr;
    int sortType = 0;
    bool ascending = true;
    QList<DeskGridItem *> items; // owned
    QHash<QString, DeskGridItem *> keyIndex;
    DeskCellFilter cellFilter;
    QList<DeskGridInfo *> cellOrder;
    QList<GridScreenInfo *> grids; // owned, in the order of the screen list

    // Builds the grids for `screens` and places the stored items, then the
    // extra ones, leaving out the keys in `skipKeys`; the items no free cell
    // is left for wait for one. Always true.
    bool Load(const JSDeskNode &doc, const std::vector<JSItemNode> &extraItems, const QSet<QString> &skipKeys,
              const std::vector<ScreenInfo> &screens);
    void Clear();
    // Rebuilds the cells for a new icon size and re-places every item from
    // that size's stored layout; false when the size is the current one.
    bool SetIconSize(int size);
    // "layoutKey(icon size)".
    QString LayoutFileKey() const;
    // Writes the grids and their placed items into `doc`; false without grids or key.
    bool dump(JSDeskNode *doc) const;
    // Appends the items that may be tidied into a box (plain, renamable, not shortcuts).
    bool dumpCanArrange(QList<BaseGridItem> &out) const;

    // The current icon size when it is an allowed one (16 to 512 pixels); else 48.
    int ViewIconSize() const;

    DeskGridInfo *CellAt(const QPoint &p) const;
    DeskGridInfo *GridInfoAt(const QPoint &p) const;
    DeskGridItem *ItemAt(const QPoint &p) const;
    // Grids in order, each column by column from the top; stops when fn
    // answers false. A grid without cells is passed over.
    void ForEachCell(const std::function<bool(DeskGridInfo *)> &fn) const;
    void ForEachItem(const std::function<void(DeskGridItem *)> &fn) const;
    DeskGridInfo *FindFreeGridInfoNear(const QPoint &p) const;
    DeskGridInfo *FindFreeGridInfo() const;
    void SetCellFilter(DeskCellFilter filter) { cellFilter = std::move(filter); }
    // True when the filter is set and refuses the cell.
    bool IsBlocked(const DeskGridInfo *cell) const;

    void RebuildCellOrder();
    void RebuildKeyHash();

    QRect SelectInRect(const QRect &rect);
    QList<DeskGridItem *> GetSelectedItems() const;
    int CancelAllSelectItems();
    int SelectAllItems();

    // Paints the items that draw into `dirty` (every item for an empty region).
    void Paint(QPainter *painter, bool onlySelected, const QRegion &dirty) const;

    // File changes of the desktop folders.
    bool OnFileCreated(const QString &path, const QPoint &hint) override;
    void OnFileDeleted(const QString &path) override;
    bool OnFileRenamed(const QString &oldPath, const QString &newPath) override;

    // Placement.
    bool AddItem(const QString &path, DeskGridInfo *hint, const QPoint &p);
    DeskGridInfo *RemoveItem(const QString &path);
    bool MakeRoom(DeskGridInfo *cell);
    bool MoveSelected(DeskGridItem *anchor, const QPoint &p);
    void Arrange();
    void Compact();
    // Drops the items whose key is in `keys` (they were tidied into a box)
    // and packs the rest.
    void RemoveTidiedItems(const QSet<QString> &keys);
    // Moves every item whose cell the filter refuses (a box lies over it) to
    // the nearest free cell the filter takes; an item with no such cell on
    // its screen stays. Then places waiting items. Returns how many moved.
    int MoveItemsOffBlockedCells();
    // Items without a cell (more items than free cells) wait in `items`,
    // unpainted and unselectable, and keep their key. This gives each, in
    // `items` order, the first free cell the filter takes; returns how many
    // found one.
    int PlaceWaitingItems();
    // The items that wait for a cell.
    int WaitingCount() const;

private:
    void flatData();
    // Places a stored item; one with no free cell left is appended to `waiting`.
    void placeStoredItem(const JSItemNode &node, const QSet<QString> &skipKeys, QList<DeskGridItem *> &waiting);
    void detachItem(DeskGridItem *item);
    void deleteItem(DeskGridItem *item);
    // The cells of all grids in ForEachCell order.
    QList<DeskGridInfo *> cellsInWalkOrder() const;

    QSet<QString> loadedKeys_; // the keys Load has placed so far
};

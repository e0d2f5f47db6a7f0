#pragma once
// The boxes as the hub uses them. GUI thread.
#include "dovrel/core/desktop/BoxManager.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class BaseGridItem;
class QWidget;

// What the layout diagnostics tell of one box window.
struct DeskBoxDiag {
    QString id;
    bool folded = false;
    int tabs = 0;
    // Per tab that lists items: its index and the keys of its record index.
    std::vector<std::pair<int, QStringList>> lists;
};

// The boxes as the hub uses them.
class IDeskBoxLayer : public IBoxManager {
public:
    // A visible box covers the cell (the grid does not place items there).
    virtual bool isPointOnBox(const QRect &cell) = 0;
    // Loads the box positions of a screen slot.
    virtual void requestBoxPositions(const QString &slotKey) = 0;
    // Every box drops the path.
    virtual void OnFileDeleted(const QString &path) = 0;
    // Non-zero when a box held the old path.
    virtual int OnFileRenamed(const QString &oldPath, const QString &newPath) = 0;
    virtual void updateIcon(const QString &path, bool all) = 0;
    virtual void updateAllIcons() = 0;
    // Sets out[key] = 1 for the key of every item held in a box.
    virtual void collectKeys(QHash<QString, int> &out) = 0;
    // Every box takes the scale of its screen again.
    virtual void updateScale() = 0;
    // While set, box positions are not written (a monitor change is under way).
    virtual void setPositionsFrozen(bool) {}
    // The saved box places asked for last have been applied.
    virtual bool positionsLoaded() const { return true; }
    // The box position document of the current slot; empty without boxes.
    virtual QString positionFile() const { return {}; }
    // The screen-layout key when the box positions were last requested.
    virtual QString layoutKey() const { return {}; }
    // The paths of the items held in every box.
    virtual QStringList collectItemPaths() { return {}; }
    // Describes `widget` when it is a box window; false otherwise.
    virtual bool describeBox(const QWidget *, DeskBoxDiag &) { return false; }
    // `widget` is a box window.
    virtual bool isBoxWindow(const QWidget *) { return false; }
    // `widget` is a box's shadow, which follows its box on its own.
    virtual bool isBoxShadow(const QWidget *) { return false; }
    // Sorts desktop items into the first box (a new one when there is none);
    // the keys of the items the box now lists: only those leave the grid.
    virtual QStringList tidyIntoBox(const QList<BaseGridItem> &) { return {}; }
    // A new empty box at a hub rectangle, registered.
    virtual void newBox(const QRect &) {}
    // Per box in the manager's order: its id and the text of its current tab
    // ("" without one).
    virtual std::vector<std::pair<std::string, QString>> boxTabTexts() { return {}; }
    // Shows `count` as the to-do badge on the title bar of the box with that id.
    virtual void setBoxTodoBadge(const std::string &, int) {}
};

using DeskBoxLayerFactory = std::shared_ptr<IDeskBoxLayer> (*)(QWidget *hub);
// nullptr removes it: the hub then has a box layer without boxes.
void setDeskBoxLayerFactory(DeskBoxLayerFactory factory);
std::shared_ptr<IDeskBoxLayer> createDeskBoxLayer(QWidget *hub);

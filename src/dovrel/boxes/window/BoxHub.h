#pragma once
// What a box asks of the desktop layer's hub and host windows: the new-file
// notice interface for its file tasks, putting files back on the desktop
// grid, the tidy and toolbox commands, the to-do lists a box can be linked
// with, and the wallpaper under a rectangle. The box layer installs the
// provider that answers with the hub (installDeskBoxLayer). GUI thread only.
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <string>

class INewFileNotify;

class IBoxHub {
public:
    virtual ~IBoxHub() = default;
    // The hub's new-file notice interface (may be null).
    virtual INewFileNotify *newFileNotify() = 0;
    // Announces to the hub a file that came back to the desktop, as a
    // folder-change notice of a created file.
    virtual void postFileCreated(const QString &path) = 0;
    // Sorts the desktop's items into the first box.
    virtual void tidyIconsIntoBox() = 0;
    // The boxes settled in their places: desktop items under them move off.
    virtual void moveItemsOffBoxes() {}
    // A box moved, shrank or went: desktop items that wait for a cell take
    // the cells that came free.
    virtual void placeWaitingItems() {}
    virtual void showToolbox() = 0;
    // Every to-do list as (name, id).
    virtual QList<QPair<QString, QString>> listTodoLists() = 0;
    virtual void linkTodoListToBox(const QString &listId, const std::string &boxId) = 0;
    // The wallpaper under a global rectangle; null while there is none (no
    // picture has been drawn yet).
    virtual QPixmap wallpaperPixmapForRect(const QRect &globalRect) = 0;
    // A number that changes whenever the wallpaper does (0 before the first).
    virtual quint64 wallpaperGeneration() { return 0; }
};

// The hub, or null when there is no host window or no provider.
IBoxHub *boxHub();

using BoxHubProvider = IBoxHub *(*)();
// nullptr removes it.
void setBoxHubProvider(BoxHubProvider provider);

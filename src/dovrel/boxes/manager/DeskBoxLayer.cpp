/*
 * Joins the desktop and the boxes in both directions. Desktop calls enter through DeskBoxLayer,
 * which passes them to its DVBoxWinManager and gives a neutral answer when there is no manager.
 * Box calls go the other way through DeskBoxHub, which looks up the current desktop or host window
 * on every call and keeps no pointer to it. installDeskBoxLayer registers both directions.
 */
#include "dovrel/boxes/manager/DeskBoxLayer.h"

#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/boxes/chrome/DVBoxShadow.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/boxes/window/DVBoxWindow.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/HubFeatures.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/desktop/hub/HubEvents.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The box's calls on the desktop window of the current host window.
class DeskBoxHub : public IBoxHub {
public:
    INewFileNotify *newFileNotify() override { return hub(); }
    // As a box window's folder-change notice of a created file.
    void postFileCreated(const QString &path) override
    {
        if (DVDesktopWindow *desk = hub()) {
            // Posted, not sent: the desktop handles the file later from its event loop, after the
            // calling box code has returned. Qt owns and deletes the event.
            QCoreApplication::postEvent(desk, new FileMonitorEvent(path, QString(), 2));
        }
    }
    void tidyIconsIntoBox() override
    {
        if (DVDesktopWindow *desk = hub()) {
            desk->TidyIconsIntoBox();
        }
    }
    void moveItemsOffBoxes() override
    {
        if (DVDesktopWindow *desk = hub()) {
            desk->MoveItemsOffBoxes();
        }
    }
    void placeWaitingItems() override
    {
        if (DVDesktopWindow *desk = hub()) {
            desk->PlaceWaitingItems();
        }
    }
    void showToolbox() override
    {
        DVDesktopWindow *desk = hub();
        // The desktop can exist without its features object, so both are checked.
        if (desk && desk->features()) {
            desk->features()->showToolbox();
        }
    }
    QList<QPair<QString, QString>> listTodoLists() override
    {
        QList<QPair<QString, QString>> out;
        if (DVDesktopWindow *desk = hub()) {
            for (const auto &list : desk->ListTodoLists()) {
                out.append({list.first, QString::fromStdString(list.second)});
            }
        }
        return out;
    }
    void linkTodoListToBox(const QString &listId, const std::string &boxId) override
    {
        if (DVDesktopWindow *desk = hub()) {
            desk->LinkTodoListToBox(listId.toStdString(), boxId);
        }
    }
    // Asks the host window directly, not hub(), so it also works when that window is not a
    // DVDesktopWindow. Without a host the pixmap is null.
    QPixmap wallpaperPixmapForRect(const QRect &globalRect) override
    {
        IHostWindow *host = hostWindow();
        return host ? host->WallpaperPixmapForRect(globalRect) : QPixmap();
    }
    quint64 wallpaperGeneration() override
    {
        IHostWindow *host = hostWindow();
        return host ? host->wallpaperGeneration() : 0;
    }

    // The cast gives null both when there is no desktop window and when it is of another class;
    // the callers here rely on that one test.
    static DVDesktopWindow *hub() { return dynamic_cast<DVDesktopWindow *>(desktopWindow()); }
};

// Gives null while there is no DVDesktopWindow, which is why the manager tests boxHub() before
// each use. The bridge holds no state, so one static object serves all boxes.
IBoxHub *deskBoxHub()
{
    static DeskBoxHub bridge;
    return DeskBoxHub::hub() ? &bridge : nullptr;
}

} // namespace

// The manager loads its boxes and starts its worker while being constructed. It gets `hub` for the
// boxes but has no parent widget itself, so this layer has to delete it.
DeskBoxLayer::DeskBoxLayer(QWidget *hub)
    : manager_(new DVBoxWinManager(hub))
{
}

DeskBoxLayer::~DeskBoxLayer()
{
    // The manager's destructor writes content and positions before it returns, then stops the
    // worker. Deleting null does nothing.
    delete manager_.data();
}

DVBoxWinManager *DeskBoxLayer::manager() const
{
    return manager_.data();
}

void DeskBoxLayer::saveBoxContent(bool queued, bool force)
{
    if (manager_) {
        manager_->saveBoxContent(queued, force);
    }
}

// Even with `force`, the manager writes nothing while positions are frozen or still loading, when
// the screen layout has changed since the last request, or while boxes stand stacked.
void DeskBoxLayer::saveBoxPositions(bool queued, bool force)
{
    if (manager_) {
        manager_->saveBoxPositions(queued, force);
    }
}

// Without a manager there is nothing to wait for, so the answer is true.
bool DeskBoxLayer::positionsLoaded() const
{
    return !manager_ || manager_->positionsLoaded();
}

// Hidden boxes do not count: the manager tests visible ones only.
bool DeskBoxLayer::isPointOnBox(const QRect &cell)
{
    return manager_ && manager_->isPointOnBox(cell);
}

// The manager saves the old slot first, then switches. positionsLoaded() turns false until the
// worker's answer arrives or the startup timeout fires.
void DeskBoxLayer::requestBoxPositions(const QString &slotKey)
{
    if (manager_) {
        manager_->requestBoxPositions(slotKey);
    }
}

void DeskBoxLayer::OnFileDeleted(const QString &path)
{
    if (manager_) {
        manager_->OnFileDeleted(path);
    }
}

// Gives 1 as soon as one box accepts the rename; the boxes after it are not asked.
int DeskBoxLayer::OnFileRenamed(const QString &oldPath, const QString &newPath)
{
    return manager_ && manager_->OnFileRenamed(oldPath, newPath) ? 1 : 0;
}

void DeskBoxLayer::updateIcon(const QString &path, bool all)
{
    if (manager_) {
        manager_->updateIcon(path, all);
    }
}

void DeskBoxLayer::updateAllIcons()
{
    if (manager_) {
        manager_->updateAllIcons();
    }
}

void DeskBoxLayer::collectKeys(QHash<QString, int> &out)
{
    if (manager_) {
        manager_->collectKeys(out);
    }
}

void DeskBoxLayer::updateScale()
{
    if (!manager_) {
        return;
    }
    for (DVBoxWindow *box : manager_->boxes()) {
        box->updateScale();
    }
}

std::vector<std::pair<std::string, QString>> DeskBoxLayer::boxTabTexts()
{
    std::vector<std::pair<std::string, QString>> texts;
    if (manager_) {
        for (DVBoxWindow *box : manager_->boxes()) {
            const DVBoxTabWidget *tabs = box->tabWidget();
            // -1 stands for both no tab widget and no current tab, so `tabs` is used only when it
            // is not null. Such a box still gets an entry, with an empty text.
            const int current = tabs ? tabs->currentIndex() : -1;
            texts.emplace_back(box->id(), current >= 0 ? tabs->tabText(current) : QString());
        }
    }
    return texts;
}

void DeskBoxLayer::setBoxTodoBadge(const std::string &boxId, int count)
{
    if (!manager_) {
        return;
    }
    for (DVBoxWindow *box : manager_->boxes()) {
        if (box->id() == boxId && box->titleBar()) {
            box->titleBar()->setTodoBadge(count);
        }
    }
}

std::vector<std::string> DeskBoxLayer::boxIds()
{
    std::vector<std::string> ids;
    if (manager_) {
        for (DVBoxWindow *box : manager_->boxes()) {
            ids.push_back(box->id());
        }
    }
    return ids;
}

// An unknown id gives 0, the same as no files added.
int DeskBoxLayer::addFilesToBox(const std::string &boxId, const QStringList &paths)
{
    DVBoxWindow *box = manager_ ? manager_->findBox(boxId) : nullptr;
    return box ? box->addFilesToCurrentList(paths) : 0;
}

// Freezing stops position writes only; box content is still saved.
void DeskBoxLayer::setPositionsFrozen(bool frozen)
{
    if (manager_) {
        manager_->setPositionsFrozen(frozen);
    }
}

QString DeskBoxLayer::positionFile() const
{
    return manager_ ? QString::fromStdString(manager_->positionFile()) : QString();
}

// Empty until positions have been requested for the first time.
QString DeskBoxLayer::layoutKey() const
{
    return manager_ ? manager_->layoutKey() : QString();
}

QStringList DeskBoxLayer::collectItemPaths()
{
    QStringList paths;
    if (manager_) {
        for (const DVBoxWindow *box : manager_->boxes()) {
            box->collectItemPaths(paths);
        }
    }
    return paths;
}

// `widget` is only compared by address, never cast or read. `out` is written only on a match, so
// after false it holds what the caller put there.
bool DeskBoxLayer::describeBox(const QWidget *widget, DeskBoxDiag &out)
{
    if (!manager_) {
        return false;
    }
    for (const DVBoxWindow *box : manager_->boxes()) {
        if (box != widget) {
            continue;
        }
        out.id = QString::fromStdString(box->id());
        out.folded = box->isFolded();
        out.tabs = box->tabWidget() ? box->tabWidget()->count() : 0;
        // Lists are appended below, so a reused `out` would otherwise keep those of an earlier
        // box.
        out.lists.clear();
        box->forEachList([&out](DeskBoxList *list, int index) {
            QStringList keys;
            for (const BoxGridItem *record : list->records()) {
                keys << record->Key();
            }
            out.lists.emplace_back(index, keys);
            return true;
        });
        return true;
    }
    return false;
}

bool DeskBoxLayer::isBoxWindow(const QWidget *widget)
{
    if (!manager_ || !widget) {
        return false;
    }
    const auto &boxes = manager_->boxes();
    return std::find(boxes.begin(), boxes.end(), widget) != boxes.end();
}

bool DeskBoxLayer::isBoxShadow(const QWidget *widget)
{
    if (!manager_ || !widget) {
        return false;
    }
    for (const DVBoxWindow *box : manager_->boxes()) {
        if (box->shadow() && box->shadow() == widget) {
            return true;
        }
    }
    return false;
}

// Without a manager no keys come back, so no item may leave the desktop grid.
QStringList DeskBoxLayer::tidyIntoBox(const QList<BaseGridItem> &items)
{
    return manager_ ? manager_->tidyIntoBox(items) : QStringList();
}

void DeskBoxLayer::newBox(const QRect &rect)
{
    if (manager_) {
        manager_->newBox(rect);
    }
}

// False when the box is unknown or has no tab to give. Splitting off its last tab removes the
// source box, so `boxId` may no longer exist after true.
bool DeskBoxLayer::splitTabToNewBox(const std::string &boxId, int index, const QPoint &hubPoint)
{
    return manager_ && manager_->splitTabToNewBox(boxId, index, hubPoint);
}

void installDeskBoxLayer()
{
    // The function itself is registered, not its result, so this can run before a desktop window
    // exists.
    setBoxHubProvider(&deskBoxHub);
    setDeskBoxLayerFactory([](QWidget *hub) -> std::shared_ptr<IDeskBoxLayer> {
        return std::make_shared<DeskBoxLayer>(hub);
    });
}

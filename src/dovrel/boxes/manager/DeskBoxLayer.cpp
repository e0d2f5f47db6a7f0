#include "dovrel/boxes/manager/DeskBoxLayer.h"

#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/boxes/window/DVBoxWindow.h"

DeskBoxLayer::DeskBoxLayer(QWidget *hub)
    : manager_(new DVBoxWinManager(hub))
{
}

DeskBoxLayer::~DeskBoxLayer()
{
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

void DeskBoxLayer::saveBoxPositions(bool queued, bool force)
{
    if (manager_) {
        manager_->saveBoxPositions(queued, force);
    }
}

bool DeskBoxLayer::isPointOnBox(const QRect &cell)
{
    return manager_ && manager_->isPointOnBox(cell);
}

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

int DeskBoxLayer::addFilesToBox(const std::string &boxId, const QStringList &paths)
{
    DVBoxWindow *box = manager_ ? manager_->findBox(boxId) : nullptr;
    return box ? box->addFilesToCurrentList(paths) : 0;
}

void installDeskBoxLayer()
{
    setDeskBoxLayerFactory([](QWidget *hub) -> std::shared_ptr<IDeskBoxLayer> {
        return std::make_shared<DeskBoxLayer>(hub);
    });
}

// The hub's worker tasks, its events and the intake of folder changes.
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/core/ui/RenameDlg.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/desktop/hub/HubEvents.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/items/files/FileActionMonitor.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/layout/LayoutDocuments.h"
#include "dovrel/items/layout/ShellLayoutImport.h"
#include "dovrel/items/shell/TraceTiming.h"
#include "platform/fs/AtomicFile.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

DVDesktopWindow::IconUpdate g_iconUpdate = nullptr;

void postIconUpdate(const QString &path)
{
    if (g_iconUpdate) {
        g_iconUpdate(path);
    } else {
        DVIconCache::instance().PostUpdateIcon(path);
    }
}

// The desk document did not parse (or is missing): a damaged one is set
// aside, and the arrangement comes from its ".bak" when that parses. The
// backup then becomes the document again, so the saves that follow keep it
// instead of replacing the ".bak" with defaults. A damaged ".bak" is set
// aside too.
bool restoreLayoutBackup(const std::string &layoutPath, JSDeskNode &stored)
{
    archiveCorruptDataFile(layoutPath);
    const std::string backupPath = layoutPath + ".bak";
    std::string backup;
    if (!readWholeFile(backupPath, backup) || backup.empty()) {
        return false;
    }
    JSDeskNode fromBackup;
    if (!fromBackup.FromJson(backup)) {
        archiveCorruptDataFile(backupPath);
        return false;
    }
    if (platform::writeFileAtomic(layoutPath, backup) != platform::kOk) {
        qWarning("DVDesktopWindow: 桌面布局备份无法恢复: %s", layoutPath.c_str());
    }
    diagLog(DiagCategory::App, QStringLiteral("[layout] desk restored from %1").arg(QString::fromStdString(backupPath)));
    stored = std::move(fromBackup);
    return true;
}

bool isShortcutPath(const QString &path)
{
    return path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".url"), Qt::CaseInsensitive);
}

QString namesSample(const QStringList &paths)
{
    QStringList names;
    for (int i = 0; i < paths.size() && i < 5; ++i) {
        names << QFileInfo(paths[i]).fileName();
    }
    return names.join(QStringLiteral(", "));
}

// The paths an announcement stands for.
QStringList announcedPaths(const QStringList &sources, const QString &dest, const FileActionInfo &action)
{
    if (action.single) {
        return {dest};
    }
    return newItemTargets(sources, dest);
}

} // namespace

void DVDesktopWindow::setIconUpdateForTest(IconUpdate update)
{
    g_iconUpdate = update;
}

// --- worker ------------------------------------------------------------------

void DVDesktopWindow::HandleTask(void *, BaseTask *task)
{
    switch (task->type) {
    case BaseTask::kViewEnvUpdateTask: {
        auto *t = static_cast<ViewEnvUpdateTask *>(task);
        const std::string layoutPath = t->layoutPath;
        const std::vector<ScreenInfo> screens = t->screens;
        std::string text;
        {
            std::lock_guard<std::recursive_mutex> lock(layoutMutex_);
            if (!readWholeFile(layoutPath, text)) {
                text.clear();
            }
        }
        if (text.empty() && t->postResult) {
            QThread::msleep(1000);
        }
        auto manager = std::make_shared<DeskItemManager>();
        QMap<QString, int> keys;
        {
            std::lock_guard<std::recursive_mutex> lock(layoutMutex_);
            for (auto it = boxKeyMap_.cbegin(); it != boxKeyMap_.cend(); ++it) {
                keys.insert(it.key(), it.value());
            }
        }
        auto shellView = std::make_unique<JSDeskNode>();
        bool imported = importExplorerDesktopLayout(shellView.get(), &keys);
        for (int retry = 0; !imported && retry < 5; ++retry) {
            QThread::msleep(300);
            shellView = std::make_unique<JSDeskNode>();
            imported = importExplorerDesktopLayout(shellView.get(), &keys);
        }
        const QSet<QString> skip(keys.keyBegin(), keys.keyEnd());
        JSDeskNode stored;
        if (stored.FromJson(text) || restoreLayoutBackup(layoutPath, stored)) {
            std::vector<JSItemNode> fresh;
            shellView->Compare(&stored, fresh);
            traceTiming timing(QStringLiteral("grid_mgr->LoadData local"));
            manager->Load(stored, fresh, skip, screens);
        } else {
            traceTiming timing(QStringLiteral("grid_mgr->LoadData system"));
            manager->Load(*shellView, {}, skip, screens);
        }
        if (t->postResult) {
            QCoreApplication::postEvent(this, new DataUpdateEvent(manager, t->slotKey));
        } else {
            installItemManager(manager);
            gridLoaded_ = true;
            SaveDesktopLayout(true, false);
            boxManager_->requestBoxPositions(t->slotKey);
        }
        break;
    }
    case BaseTask::kSaveDataTask: {
        auto *t = static_cast<SaveDataTask *>(task);
        std::lock_guard<std::recursive_mutex> lock(layoutMutex_);
        if (!atomicWriteFile(t->path, t->text)) {
            qWarning("DVDesktopWindow: 桌面布局保存失败: %s", t->path.c_str());
            layoutWriteFailed_.exchange(true); // the next save writes even an unchanged text
        }
        break;
    }
    case BaseTask::kDeskRefreshTask:
        QThread::msleep(50);
        QCoreApplication::postEvent(this, new QEvent(hubevent::kDeskRefresh));
        break;
    default:
        break;
    }
}

// --- announcements and callbacks (any thread) --------------------------------

void DVDesktopWindow::OnFilesCreating(const QStringList &sources, const QString &dest, const FileActionInfo &action)
{
    for (const QString &path : announcedPaths(sources, dest, action)) {
        FileActionMonitor::Instance().Add(path, action);
    }
}

void DVDesktopWindow::OnFilesCreated(const QStringList &sources, const QString &dest, const FileActionInfo &action, int)
{
    for (const QString &path : announcedPaths(sources, dest, action)) {
        FileActionMonitor::Instance().Mark(path);
    }
}

void DVDesktopWindow::OnFileSizeSettled(const QString &path)
{
    postIconUpdate(path);
}

void DVDesktopWindow::OnIconChanged(const QString &path, bool all)
{
    QCoreApplication::postEvent(this, new IconCacheEvent(path, all));
}

// --- folder-change intake ------------------------------------------------------

void DVDesktopWindow::OnFilesChange(const QStringList &addFiles, const QStringList &removeFiles, bool desk)
{
    if (!addFiles.isEmpty() || !removeFiles.isEmpty()) {
        diagLog(DiagCategory::Refresh, QStringLiteral("[fs] batch add=%1 remove=%2 desk=%3 add-sample=[%4] remove-sample=[%5]")
                                           .arg(addFiles.size())
                                           .arg(removeFiles.size())
                                           .arg(desk ? 1 : 0)
                                           .arg(namesSample(addFiles), namesSample(removeFiles)));
    }
    for (const QString &path : addFiles) {
        sizeMonitor_->Add(path);
        scheduleShortcutIconRefreshes(path);
    }
    ++fileBatchesPending_;
    QCoreApplication::postEvent(this, new FilesChangeEvent(addFiles, removeFiles, desk));
}

void DVDesktopWindow::scheduleShortcutIconRefreshes(const QString &path)
{
    if (!isShortcutPath(path)) {
        return;
    }
    auto refresh = [path] { postIconUpdate(path); };
    QTimer::singleShot(250, Qt::PreciseTimer, this, refresh);
    QTimer::singleShot(900, Qt::PreciseTimer, this, refresh);
    QTimer::singleShot(2500, Qt::CoarseTimer, this, refresh);
}

// --- events --------------------------------------------------------------------

void DVDesktopWindow::restartSaveTimer()
{
    saveTimer_->start(500);
}

void DVDesktopWindow::deliverNewFile(const QString &path)
{
    FileActionInfo action;
    const bool announced = FileActionMonitor::Instance().Query(path, action);
    // A view that went while its copy was running gets nothing: the file is
    // the desktop's, where it was dropped.
    IFileChangeEvent *view = announced ? action.liveReceiver() : nullptr;
    IFileChangeEvent *receiver = view ? view : itemManager_.get();
    receiver->OnFileCreated(path, announced ? action.pos : QPoint());
}

void DVDesktopWindow::removeDeletedPath(const QString &path)
{
    removeCutPath(path);
    itemManager_->OnFileDeleted(path);
    boxManager_->OnFileDeleted(path);
}

void DVDesktopWindow::handleRename(const QString &oldPath, const QString &newPath)
{
    removeCutPath(oldPath);
    FileActionInfo action;
    if (FileActionMonitor::Instance().Query(newPath, action)) {
        if (IFileChangeEvent *view = action.liveReceiver()) {
            view->OnFileRenamed(oldPath, newPath);
            return;
        }
    }
    if (!itemManager_->OnFileRenamed(oldPath, newPath) && boxManager_->OnFileRenamed(oldPath, newPath) != 0) {
        boxManager_->saveBoxContent(true, false);
        boxManager_->saveBoxPositions(true, false);
    }
}

bool DVDesktopWindow::event(QEvent *e)
{
    switch (static_cast<int>(e->type())) {
    case hubevent::kFileDelete:
        for (const QString &path : static_cast<FileDeleteEvent *>(e)->paths) {
            itemManager_->OnFileDeleted(path);
        }
        // The items went into a box: the desk layout without them is saved.
        restartSaveTimer();
        update();
        break;
    case hubevent::kFileMonitor: {
        auto *m = static_cast<FileMonitorEvent *>(e);
        if (m->action == 2) {
            deliverNewFile(m->path);
            FileActionMonitor::Instance().Remove(m->path);
            sizeMonitor_->Add(m->path);
            scheduleShortcutIconRefreshes(m->path);
        } else if (m->action == 1) {
            removeDeletedPath(m->path);
        } else if (m->action == 3) {
            handleRename(m->path, m->newPath);
        }
        restartSaveTimer();
        update();
        break;
    }
    case hubevent::kFilesChange: {
        auto *c = static_cast<FilesChangeEvent *>(e);
        fileBatchesPending_ = std::max(0, fileBatchesPending_ - 1);
        if (c->addFiles.size() == 1 && c->removeFiles.size() == 1) {
            handleRename(c->removeFiles.front(), c->addFiles.front());
        } else {
            for (const QString &path : qAsConst(c->addFiles)) {
                deliverNewFile(path);
            }
            for (const QString &path : qAsConst(c->removeFiles)) {
                removeDeletedPath(path);
            }
        }
        for (const QString &path : qAsConst(c->addFiles)) {
            FileActionMonitor::Instance().Remove(path);
        }
        restartSaveTimer();
        update();
        break;
    }
    case hubevent::kDataUpdate: {
        auto *d = static_cast<DataUpdateEvent *>(e);
        SaveDesktopLayout(true, false);
        std::shared_ptr<DeskItemManager> incoming = d->manager;
        // Icons the user hid by double click stay hidden across a reload.
        if (dblClickHideIcons_ && itemManager_ && itemManager_->iconsHidden && incoming) {
            incoming->iconsHidden = true;
        }
        d->manager = itemManager_; // the old grid leaves with the event
        installItemManager(incoming);
        gridReloadsPending_ = std::max(0, gridReloadsPending_ - 1);
        gridLoaded_ = true;
        // The worker left out what the boxes held when the reload began; a box
        // may have taken a file since (renamed in it as the screen changed).
        dropItemsHeldByBoxes();
        // The document read for this grid may list items that went into a box
        // while another screen layout was shown (the load leaves them out):
        // the grid as it now stands replaces it.
        restartSaveTimer();
        // A grid built on the worker has no pictures yet (icons are made on
        // this thread only), and the cache's notices for this reload may have
        // come while the old grid was still in place: take them now.
        if (incoming) {
            for (DeskGridItem *item : qAsConst(incoming->items)) {
                refreshItemIcon(item, false);
            }
        }
        if (!d->slotKey.isEmpty() && boxManager_) {
            // Nothing is saved between the screen change and the new slot's restore.
            widgetsLayoutReady_ = false;
            boxManager_->requestBoxPositions(d->slotKey);
            QTimer::singleShot(300, this, &DVDesktopWindow::RestoreWidgetsLayout);
        }
        if (layoutFrozen_) {
            DumpTopologyDiag(QStringLiteral("env-applied"));
            QTimer::singleShot(1500, this, &DVDesktopWindow::UnfreezeLayoutSaving);
        }
        update();
        // The items stand in new cells: a name being edited is followed there.
        RenameDlg::anchorsMoved();
        break;
    }
    case IconCacheEvent::kType: {
        auto *i = static_cast<IconCacheEvent *>(e);
        onIconCacheEvent(i->path, i->all);
        break;
    }
    case hubevent::kDeskRefresh:
        if (!itemManager_) {
            break;
        }
        itemManager_->iconsHidden = false;
        update();
        break;
    case QEvent::ChildAdded:
        // The widget layout counts the windows of a class in the order they
        // came, not in the order they are stacked.
        noteHubChildJoined(static_cast<QChildEvent *>(e)->child());
        break;
    case QEvent::LanguageChange:
        RetranslateItemNames();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void DVDesktopWindow::RetranslateItemNames()
{
    if (!itemManager_) {
        return;
    }
    bool renamed = false;
    for (DeskGridItem *item : qAsConst(itemManager_->items)) {
        if (item && item->RetranslateSpecialName()) {
            item->LayoutLabel();
            renamed = true;
        }
    }
    if (renamed) {
        itemManager_->RebuildKeyHash();
        restartSaveTimer();
        update();
    }
}

void DVDesktopWindow::refreshItemIcon(DeskGridItem *item, bool force)
{
    if (!item) {
        return;
    }
    item->RefreshIcon(!force);
    item->UpdateIconPixmap();
}

void DVDesktopWindow::onIconCacheEvent(const QString &path, bool all)
{
    if (!itemManager_ || !boxManager_) { // still being built: the items ask for their icons when they come
        return;
    }
    // Every item, also while a refresh has the icons blinked off.
    const QList<DeskGridItem *> items = itemManager_->items;
    if (path.isEmpty()) {
        for (DeskGridItem *item : items) {
            refreshItemIcon(item, false);
        }
        boxManager_->updateAllIcons();
        iconsSettled_ = true;
    } else {
        boxManager_->updateIcon(path, all);
        if (all) {
            for (DeskGridItem *item : items) {
                if (item->dynamicIcon) {
                    refreshItemIcon(item, false);
                }
            }
        } else if (path == QLatin1String("desk-trash")) {
            refreshItemIcon(itemManager_->recycleBinItem, false);
        } else {
            refreshItemIcon(itemManager_->keyIndex.value(path), true);
        }
    }
    update();
}

void DVDesktopWindow::CollectBoxKeys()
{
    QHash<QString, int> keys;
    boxManager_->collectKeys(keys);
    std::lock_guard<std::recursive_mutex> lock(layoutMutex_);
    boxKeyMap_ = keys;
}

void DVDesktopWindow::dropItemsHeldByBoxes()
{
    if (!itemManager_ || !boxManager_) {
        return;
    }
    QHash<QString, int> keys;
    boxManager_->collectKeys(keys);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (itemManager_->keyIndex.contains(it.key())) {
            itemManager_->OnFileDeleted(it.key());
        }
    }
}

void DVDesktopWindow::RenameCreatedItem(const QString &path)
{
    if (path.isEmpty()) {
        return;
    }
    // Paths compare exactly here: names that differ in case are different files.
    const QString target = QDir::cleanPath(QDir::fromNativeSeparators(path));
    auto *timer = new QTimer(this);
    auto ticks = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, ticks, target] {
        DeskGridItem *found = nullptr;
        itemManager_->ForEachItem([&](DeskGridItem *item) {
            if (!found && item->cell && QDir::cleanPath(QDir::fromNativeSeparators(item->path)) == target) {
                found = item;
            }
        });
        if (found || ++*ticks >= 50) {
            timer->stop();
            timer->deleteLater();
        }
        if (found) {
            RenameItem(found);
        }
    });
    timer->start(100);
}

#include "dovrel/boxes/manager/DVBoxWinManager.h"

#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/manager/BoxManagerTasks.h"
#include "dovrel/boxes/manager/BoxPlacement.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/items/grid/BaseGridItem.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <mutex>

namespace {

// A new box's rectangle at the width the box will take (never below its
// least), wholly on the screen it was asked for on: asked for at a point near
// a screen's edge, it opens inside that edge.
QRect boxRectOnScreen(const QRect &rect)
{
    return fitRectOnScreen(QRect(rect.topLeft(), QSize(std::max(rect.width(), DVBoxWindow::kMinWidth), rect.height())));
}

// Shared by every save of the process.
struct BoxSaveState {
    std::mutex mutex;
    std::string lastContentText;
    std::string lastPositionText;
};

BoxSaveState &saveState()
{
    static BoxSaveState state;
    return state;
}

std::atomic<bool> g_contentWriteFailed{false};
std::atomic<bool> g_positionWriteFailed{false};

// True when the text must be written; remembers it as handed over.
bool takeForWrite(std::string &last, const std::string &dataText, bool force, std::atomic<bool> &failed)
{
    const bool wasFailed = failed.exchange(false);
    std::lock_guard<std::mutex> lock(saveState().mutex);
    if (!force && !wasFailed && dataText == last) {
        return false;
    }
    last = dataText;
    return true;
}

} // namespace

std::string newBoxId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

DVBoxWinManager::DVBoxWinManager(QWidget *hub) : QWidget(nullptr), hub_(hub), worker_(this)
{
    loadBoxes();
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setInterval(300000);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] { saveBoth(); });
    autosaveTimer_->start();
    changeSaveTimer_ = new QTimer(this);
    changeSaveTimer_->setSingleShot(true);
    connect(changeSaveTimer_, &QTimer::timeout, this, [this] {
        saveBoth();
        // A box that moved or shrank may have freed cells for items waiting for one.
        if (IBoxHub *hub = boxHub()) {
            hub->placeWaitingItems();
        }
    });
    QTimer::singleShot(10000, Qt::CoarseTimer, this, [this] {
        if (!positionsLoaded_) {
            qWarning("DVBoxWinManager: 位置加载超时，恢复写盘");
            positionsLoaded_ = true;
        }
    });
    worker_.Start();
}

DVBoxWinManager::~DVBoxWinManager()
{
    autosaveTimer_->stop();
    changeSaveTimer_->stop();
    saveBoxContent(false, true);
    saveBoxPositions(false, true);
    worker_.Stop();
}

void DVBoxWinManager::saveBoth()
{
    saveBoxContent(true, false);
    saveBoxPositions(true, false);
}

void DVBoxWinManager::restartChangeSave()
{
    changeSaveTimer_->start(500);
}

void DVBoxWinManager::loadBoxes()
{
    const std::string path = boxPublicFilePath();
    std::string text;
    {
        QMutexLocker lock(&mutex_);
        readWholeFile(path, text);
    }
    JSBoxesNode doc;
    if (doc.FromJson(text)) {
        for (const JSGridWindowNode &record : doc.boxes) {
            if (!record.tabs.empty()) {
                addBox(new DVBoxWindow(hub_, &record));
            }
        }
    } else {
        archiveCorruptDataFile(path);
    }
    ensureOneBox();
}

void DVBoxWinManager::ensureOneBox()
{
    if (boxes_.empty()) {
        addBox(new DVBoxWindow(hub_));
    }
}

void DVBoxWinManager::addBox(DVBoxWindow *box)
{
    if (!box) {
        return;
    }
    boxes_.push_back(box);
    box->setManager(this);
    connect(box, &DVBoxWindow::sigEmpty, this, [this, box] { removeBox(box); });
    connect(box, &DVBoxWindow::sigContentChanged, this, &DVBoxWinManager::restartChangeSave);
    connect(box, &DVBoxWindow::sigGeometryChanged, this, &DVBoxWinManager::restartChangeSave);
    connect(box, &DVBoxWindow::sigBgColorChanged, this, &DVBoxWinManager::restartChangeSave);
}

DVBoxWindow *DVBoxWinManager::findBox(const std::string &id) const
{
    for (DVBoxWindow *box : boxes_) {
        if (box->id() == id) {
            return box;
        }
    }
    return nullptr;
}

void DVBoxWinManager::removeBox(DVBoxWindow *box)
{
    const auto it = std::find(boxes_.begin(), boxes_.end(), box);
    if (it == boxes_.end()) {
        return;
    }
    boxes_.erase(it);
    box->setManager(nullptr);
    box->disconnect(this);
    box->hide();
    forgetRememberedPlace(box->placeKey()); // gone for good
    box->deleteLater();
    if (boxes_.empty()) {
        QTimer::singleShot(0, this, &DVBoxWinManager::ensureOneBox);
    }
    saveBoth();
    if (IBoxHub *hub = boxHub()) {
        hub->placeWaitingItems(); // the cells under the box are free now
    }
}

bool DVBoxWinManager::moveTabToBox(const std::string &srcBoxId, int srcIndex, const std::string &dstBoxId, int at)
{
    DVBoxWindow *src = findBox(srcBoxId);
    DVBoxWindow *dst = findBox(dstBoxId);
    if (srcBoxId == dstBoxId || !src || !dst) {
        return false;
    }
    JSTabNode tab;
    if (!src->takeTab(srcIndex, tab)) {
        return false;
    }
    dst->insertTab(tab, at);
    if (src->tabWidget()->count() > 0) {
        saveBoth();
    } else {
        removeBox(src);
    }
    return true;
}

bool DVBoxWinManager::splitTabToNewBox(const std::string &boxId, int index, const QPoint &hubPoint)
{
    DVBoxWindow *src = findBox(boxId);
    if (!src || src->tabWidget()->count() == 0) {
        return false;
    }
    JSGridWindowNode record;
    JSTabNode tab;
    if (!src->takeTab(index, tab)) {
        return false;
    }
    record.id = newBoxId();
    record.tabs.push_back(std::move(tab));
    const QSize hubSize = hub_ ? hub_->size() : QSize();
    addBox(new DVBoxWindow(hub_, &record, boxRectOnScreen(splitBoxRect(src->size(), hubPoint, hubSize))));
    if (src->tabWidget()->count() > 0) {
        saveBoth();
    } else {
        removeBox(src);
    }
    return true;
}

void DVBoxWinManager::handOver(const std::string &text, const std::string &path, bool queued)
{
    auto *task = new BoxSaveDataTask(text, path);
    if (queued) {
        worker_.PostTask(task);
    } else {
        std::unique_ptr<BoxSaveDataTask> owned(task);
        HandleTask(nullptr, owned.get());
    }
}

void DVBoxWinManager::saveBoxContent(bool queued, bool force)
{
    JSBoxesNode doc;
    doc.comm.Init();
    for (DVBoxWindow *box : boxes_) {
        QMutexLocker lock(&box->mutex());
        // The height it unfolds to: what it wants, whatever a screen shows of it.
        box->setExpandedHeight(wantedRect(box).height());
        JSGridWindowNode record;
        box->dump(record);
        doc.boxes.push_back(std::move(record));
    }
    std::string dataText;
    const std::string text = doc.ToJson(&dataText);
    if (!takeForWrite(saveState().lastContentText, dataText, force, g_contentWriteFailed)) {
        return;
    }
    handOver(text, boxPublicFilePath(), queued);
}

void DVBoxWinManager::saveBoxPositions(bool queued, bool force)
{
    if (positionsFrozen_ || !positionsLoaded_) {
        return;
    }
    const QString key = screenLayoutKey(ScreenList::instance().screens());
    if (!layoutKey_.isEmpty() && layoutKey_ != key) {
        return;
    }
    JSBoxPosList doc;
    doc.comm.Init();
    // Where the boxes stand now: boxes piled on one another there are a
    // passing state (a screen going, a box being made). What they want may
    // lie close together for good (new boxes that open at the same place,
    // shown apart), which must not stop every later save.
    std::vector<QPoint> shownTopLefts;
    std::string path;
    {
        QMutexLocker lock(&mutex_);
        const QPoint shift = ScreenList::instance().virtualOrigin() - positionOrigin_;
        for (DVBoxWindow *box : boxes_) {
            JSBoxPosNode node;
            node.id = box->id();
            // What the box wants (its place and unfolded size, whether the
            // user put it there), not what a screen shows of it.
            const platform::WantedPlace wanted = platform::wantedPlace(box);
            node.folder = box->isFolded();
            node.geometry = wantedRect(box).translated(shift);
            node.scale = wanted.scale > 0 ? wanted.scale : box->boxScale();
            node.user = wanted.byUser;
            shownTopLefts.push_back(box->geometry().topLeft());
            doc.boxes.push_back(node);
        }
        path = positionFile_;
    }
    if (path.empty()) {
        return;
    }
    std::pair<QPoint, QPoint> stacked;
    if (findStackedPair(shownTopLefts, &stacked)) {
        qWarning("DVBoxWinManager: 盒子挤在一起 (%d,%d) (%d,%d)，疑似拔屏/建盒的过渡态，跳过位置落盘",
                 stacked.first.x(), stacked.first.y(), stacked.second.x(), stacked.second.y());
        return;
    }
    std::string dataText;
    const std::string text = doc.ToJson(&dataText);
    if (!takeForWrite(saveState().lastPositionText, dataText, force, g_positionWriteFailed)) {
        return;
    }
    handOver(text, path, queued);
}

void DVBoxWinManager::requestBoxPositions(const QString &slotKey)
{
    saveBoth();
    const QString key = screenLayoutKey(ScreenList::instance().screens());
    std::string path;
    {
        QMutexLocker lock(&mutex_);
        positionOrigin_ = ScreenList::instance().virtualOrigin();
        positionFile_ = boxPosFilePath(slotKey);
        layoutKey_ = key;
        positionsLoaded_ = false;
        path = positionFile_;
    }
    worker_.PostTask(new BoxPosUpdateTask(path));
}

std::string DVBoxWinManager::positionFile() const
{
    QMutexLocker lock(&mutex_);
    return positionFile_;
}

bool DVBoxWinManager::isPointOnBox(const QRect &rect) const
{
    for (const DVBoxWindow *box : boxes_) {
        if (box->isVisible() && box->geometry().intersects(rect)) {
            return true;
        }
    }
    return false;
}

void DVBoxWinManager::HandleTask(void *, BaseTask *task)
{
    if (task->type == BaseTask::kSaveDataTask) {
        auto *save = static_cast<BoxSaveDataTask *>(task);
        QMutexLocker lock(&mutex_);
        if (!atomicWriteFile(save->path, save->text)) {
            qWarning("DVBoxWinManager: 盒子数据保存失败: %s", save->path.c_str());
            (save->path == positionFile_ ? g_positionWriteFailed : g_contentWriteFailed).store(true);
        }
        return;
    }
    if (task->type != BaseTask::kBoxPosUpdateTask) {
        return;
    }
    const std::string path = static_cast<BoxPosUpdateTask *>(task)->path;
    std::string text;
    {
        QMutexLocker lock(&mutex_);
        readWholeFile(path, text);
    }
    JSBoxPosList list;
    bool useDefaults = false;
    const bool ownSlot = list.FromJson(text);
    if (!ownSlot) {
        list = JSBoxPosList();
        const std::string fallback = findNearestSlotPositions(userDataDir(), path);
        if (!fallback.empty() && list.FromJson(fallback)) {
            qWarning("DVBoxWinManager: 当前槽位没有可用的盒子位置，用最近的槽位兜底");
        } else {
            list = JSBoxPosList();
            archiveCorruptDataFile(path);
            useDefaults = true;
        }
    }
    QCoreApplication::postEvent(this, new BoxPosUpdateEvent(std::move(list), useDefaults, ownSlot));
}

bool DVBoxWinManager::event(QEvent *event)
{
    if (event->type() != BoxPosUpdateEvent::kType) {
        return QWidget::event(event);
    }
    auto *e = static_cast<BoxPosUpdateEvent *>(event);
    positionsLoaded_ = true;
    // Boxes with a place kept for them want it whatever the screens: only the
    // others (of an earlier run that kept places by screen layout alone) take
    // the records of these screens, and only they are pushed apart.
    QList<QPointer<DVBoxWindow>> taken;
    if (e->useDefaults) {
        const JSBoxPosNode defaults;
        for (DVBoxWindow *box : boxes_) {
            if (box->applyPosition(defaults, true)) {
                taken.append(box);
            }
        }
    }
    // The places stored for these screens are the ones the boxes were left
    // at with them (by the user, or by the fitting after a screen change,
    // which may lay one box over part of another): they are kept as they
    // are; those taken from other screens' records may be pushed apart.
    if (!e->useDefaults) {
        for (const JSBoxPosNode &node : e->list.boxes) {
            DVBoxWindow *box = findBox(node.id);
            if (box && box->applyPosition(node, false) && !e->ownSlot) {
                taken.append(box);
            }
        }
    }
    QTimer::singleShot(150, this, [this, taken] {
        QSet<const DVBoxWindow *> movable;
        for (const QPointer<DVBoxWindow> &box : taken) {
            if (box) {
                movable.insert(box.data());
            }
        }
        keepBoxesApart(movable);
        // Items the boxes now lie over (placed before the boxes were, or in
        // cells grown with the icon size) move off them.
        if (IBoxHub *hub = boxHub()) {
            hub->moveItemsOffBoxes();
        }
    });
    return true;
}

void DVBoxWinManager::keepBoxesApart(const QSet<const DVBoxWindow *> &movable)
{
    const int maxRight = hub_ ? hub_->width() - 1 : -1;
    const int maxBottom = hub_ ? hub_->height() - 1 : -1;
    std::vector<QRect> rects;
    for (const DVBoxWindow *box : boxes_) {
        rects.push_back(wantedRect(box));
    }
    const std::vector<QRect> placed = pushRectsApart(rects, maxRight, maxBottom);
    for (size_t i = 0; i < boxes_.size(); ++i) {
        if (placed[i].topLeft() != rects[i].topLeft() && movable.contains(boxes_[i])) {
            // Where it opens on these screens (a place taken from other
            // screens' records, pushed off the others): what it wants.
            DVBoxWindow *box = boxes_[i];
            const platform::WantedPlace wanted = platform::wantedPlace(box);
            wantRect(box, QRect(placed[i].topLeft(), rects[i].size()), wanted.scale, wanted.byUser);
        }
    }
}

void DVBoxWinManager::collectKeys(QHash<QString, int> &keys) const
{
    for (const DVBoxWindow *box : boxes_) {
        box->dumpKeyMap(keys);
    }
}

bool DVBoxWinManager::OnFileCreated(const QString &, const QPoint &)
{
    return false;
}

void DVBoxWinManager::OnFileDeleted(const QString &path)
{
    for (DVBoxWindow *box : boxes_) {
        box->OnFilesChange(QStringList(), QStringList{path});
    }
}

bool DVBoxWinManager::OnFileRenamed(const QString &oldPath, const QString &newPath)
{
    for (DVBoxWindow *box : boxes_) {
        if (box->OnRenameFileEvent(oldPath, newPath)) {
            return true;
        }
    }
    return false;
}

void DVBoxWinManager::resetSaveState()
{
    std::lock_guard<std::mutex> lock(saveState().mutex);
    saveState().lastContentText.clear();
    saveState().lastPositionText.clear();
    g_contentWriteFailed = false;
    g_positionWriteFailed = false;
}

QStringList DVBoxWinManager::tidyIntoBox(const QList<BaseGridItem> &items, const FileClassify *table)
{
    DVBoxWindow *box = boxes_.empty() ? nullptr : boxes_.front();
    if (!box) {
        box = new DVBoxWindow(hub_);
        box->doArrange(items, table);
        addBox(box);
    } else {
        box->doArrange(items, table);
    }
    QHash<QString, int> listed;
    box->dumpKeyMap(listed);
    QStringList keys;
    for (const BaseGridItem &item : items) {
        if (listed.contains(item.Key())) {
            keys << item.Key();
        }
    }
    return keys;
}

DVBoxWindow *DVBoxWinManager::newBox(const QRect &rect)
{
    auto *box = new DVBoxWindow(hub_, nullptr, boxRectOnScreen(rect));
    addBox(box);
    saveBoth();
    return box;
}

void DVBoxWinManager::updateAllIcons()
{
    for (DVBoxWindow *box : boxes_) {
        box->updateAllIcons();
    }
}

void DVBoxWinManager::updateIcon(const QString &path, bool all)
{
    for (DVBoxWindow *box : boxes_) {
        box->updateIcon(path, all);
    }
}

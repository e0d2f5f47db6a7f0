// Drag and drop of a box tab: its own drag of the selected items (built apart
// from running, so the drag data can be checked without a display), and what
// a drop does: desktop items are listed here, another tab's items move here,
// files from other programs are copied, moved or linked into the desktop
// folder and arrive here, and a drop inside the tab reorders or hands the
// items to a folder or program item.
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/list/BoxFolders.h"
#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/base/DropUtil.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/desktop/hub/HubEvents.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/verbs/FileActionGuard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

// The "drag-from" property on the mime data picks the branch a drop takes. Data that never had it
// reads as 0, matches neither value, and is handled as files from another program.
constexpr int kBoxDragFromHub = 100;
constexpr int kBoxDragFromList = 200;

// Null when there is no hub or deskWindowAlive is false, and the flag is read before the hub is
// asked for its notifier. Callers either cast the result or store it in a FileActionInfo, so each
// of them has to allow for null.
INewFileNotify *boxDropNotifier()
{
    IBoxHub *hub = boxHub();
    return hub && deskWindowAlive.load() ? hub->newFileNotify() : nullptr;
}

// Works on the text alone: "/a/./b//c" becomes "/a/b/c", but links are not resolved and case is
// kept. Comparisons that should ignore case must say so themselves.
QString boxDropNormalised(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// The record's picture and label in its row (row coordinates).
QRect boxRecordHitRect(const BoxGridItem &record)
{
    // In the small view the whole cell counts as a hit. In the others only the icon and label do,
    // which leaves gaps between items where a drop means reordering.
    if (record.layoutMode == kBoxSmallView) {
        return QRect(QPoint(0, 0), record.cellSize);
    }
    return record.labelRect.isValid() ? (record.iconRect | record.labelRect) : record.iconRect;
}

// Being a QPointer, it turns null when the object it names is destroyed, and boxDropSource then
// falls back to the event's own source.
QPointer<QObject> boxDropSourceOverride;

// The drag a list runs now, and the record and drop folder under it.
QPointer<QDrag> boxOwnDrag;
// Used only to tell by address whether the pointer has moved to another record, so that
// dropFolderOf runs once per hovered record and not on each move event. It is never dereferenced.
const BoxGridItem *boxHoverRecord = nullptr;
QString boxHoverFolder;

DVDesktopWindow *boxDropHub()
{
    return dynamic_cast<DVDesktopWindow *>(boxDropNotifier());
}

// The folder belongs to the record it was looked up for, so the two are reset together. Clearing
// only the folder would make updateHoverHint keep the empty value for as long as the same record
// stays hovered.
void boxClearHover()
{
    boxHoverRecord = nullptr;
    boxHoverFolder.clear();
}

// Qt gives a null source for a drag begun in another application, so callers compare or cast the
// result before using it.
QObject *boxDropSource(const QDropEvent *event)
{
    return boxDropSourceOverride ? boxDropSourceOverride.data() : event->source();
}

} // namespace

void DeskBoxList::setDropSourceForTest(QObject *source)
{
    boxDropSourceOverride = source;
}

void DeskBoxList::setOwnDragForTest(QDrag *drag)
{
    boxOwnDrag = drag;
    boxClearHover();
}

// Stricter than itemAt: outside the small view a point in the row's cell but off its icon and
// label gives null, so a drop there reorders instead of going into the item.
QListWidgetItem *DeskBoxList::itemAtDropPoint(const QPoint &point) const
{
    QListWidgetItem *item = itemAt(point);
    if (!item || viewType_ == kBoxSmallView) {
        return item;
    }
    const BoxGridItem *record = recordOf(item);
    if (!record) {
        return nullptr;
    }
    // The hit rectangle is in row coordinates and the point in viewport coordinates, so the
    // rectangle is moved by the row's origin before the test.
    return boxRecordHitRect(*record).translated(visualItemRect(item).topLeft()).contains(point) ? item : nullptr;
}

// Goes over the selection twice: first for the URLs and the area the items cover, then to paint
// them into a pixmap of that size. The mime data comes back without an owner; startDrag hands it
// to the QDrag, and any other caller has to take it over.
DeskBoxList::ItemDrag DeskBoxList::buildItemDrag() const
{
    ItemDrag drag;
    const QList<QListWidgetItem *> selected = selectedItems();
    QList<QUrl> urls;
    QRect bounds;
    for (QListWidgetItem *item : selected) {
        const BoxGridItem *record = recordOf(item);
        if (!record) {
            continue;
        }
        urls << QUrl::fromLocalFile(record->path);
        bounds |= boxRecordHitRect(*record).translated(visualItemRect(item).topLeft());
    }
    // Selected items scrolled out of view do not enlarge the picture, though their URLs still
    // travel with the drag.
    bounds &= QRect(0, 0, viewport()->width(), viewport()->height());
    // With no selected item in view the clipped area is empty. One pixel at the press point keeps
    // the pixmap valid for the painter.
    if (bounds.isEmpty()) {
        bounds = QRect(pressPoint_, QSize(1, 1));
    }
    QPixmap image(bounds.size());
    // A new QPixmap has undefined contents, so it is cleared before the items are painted over it.
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // tintPixmap reads it.
        QPainter painter(&image);
        painter.setFont(font());
        for (QListWidgetItem *item : selected) {
            if (const BoxGridItem *record = recordOf(item)) {
                QStyleOptionViewItem option;
                // Moves the row from viewport to image coordinates: with bounds starting at
                // (40,100), a row at (48,110) is painted at (8,10).
                option.rect = visualItemRect(item).translated(-bounds.topLeft());
                option.font = font();
                record->paint(&painter, option);
            }
        }
    }
    drag.pixmap = tintPixmap(image, 70);
    drag.mime = new QMimeData;
    drag.mime->setUrls(urls);
    drag.mime->setProperty("drag-from", kBoxDragFromList);
    const QPoint hot = pressPoint_ - bounds.topLeft();
    // The press may lie outside the painted area. A press at x 30 with bounds starting at x 40
    // gives -10, which is held at 0.
    drag.hotSpot = QPoint(qBound(0, hot.x(), drag.pixmap.width()), qBound(0, hot.y(), drag.pixmap.height()));
    return drag;
}

void DeskBoxList::startDrag(Qt::DropActions)
{
    ItemDrag built = buildItemDrag();
    auto *drag = new QDrag(this);
    // Set before exec, because the move, leave and drop handlers run inside its loop and read this
    // pointer for the hint.
    boxOwnDrag = drag;
    boxClearHover();
    drag->setMimeData(built.mime);
    drag->setPixmap(built.pixmap);
    drag->setHotSpot(built.hotSpot);
    diagLog(DiagCategory::Interaction, QStringLiteral("[drag] box start items=%1 from=%2,%3")
                                           .arg(built.mime->urls().size())
                                           .arg(pressPoint_.x())
                                           .arg(pressPoint_.y()));
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // The drag's loop lets the list go (another window takes its tab): the
    // drag, a child of the list, goes with it, and nothing of the list is
    // touched afterwards.
    const QPointer<QDrag> alive(drag);
    const QPointer<DeskBoxList> self(this);
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    if (!self) {
        boxOwnDrag = nullptr;
        diagLog(DiagCategory::Interaction, QStringLiteral("[drag] box end result=%1 list gone").arg(int(result)));
        return;
    }
    // Logged before the hover state is cleared, since the target shown is the folder last hovered.
    diagLog(DiagCategory::Interaction,
            QStringLiteral("[drag] box end result=%1 ms=%2 target='%3'")
                .arg(int(result))
                .arg(QDateTime::currentMSecsSinceEpoch() - started)
                .arg(boxHoverFolder.isEmpty() ? QStringLiteral("-") : QDir::toNativeSeparators(boxHoverFolder)));
    boxClearHover();
    // The drag may already have been deleted during exec, so it is scheduled for deletion only if
    // the guard still holds it.
    if (alive) {
        alive->deleteLater();
    }
    boxOwnDrag = nullptr;
}

void DeskBoxList::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        event->setDropAction(Qt::MoveAction);
    } else {
        event->ignore();
    }
}

void DeskBoxList::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime->hasUrls() || mime->urls().isEmpty()) {
        event->ignore();
        return;
    }
    // dropEvent asks the same function, so the action shown while hovering and the one carried out
    // follow the same rule.
    const Qt::DropAction action = desktopDropAction(event);
    const int source = mime->property("drag-from").toInt();
    if (source == kBoxDragFromHub) {
        // The move wording is the default, and only copy and link replace it.
        QStringList parts{tr("移动到 "), tr("格子")};
        bool move = true;
        Qt::DropAction shown = Qt::MoveAction;
        if (action == Qt::CopyAction) {
            parts = QStringList{tr("复制到 "), tr("格子")};
            move = false;
            shown = Qt::CopyAction;
        } else if (action == Qt::LinkAction) {
            parts = QStringList{tr("在盒子中 "), tr("创建链接")};
            move = false;
            shown = Qt::LinkAction;
        }
        if (DVDesktopWindow *hub = boxDropHub()) {
            hub->updateDragHint(hub->currentItemDrag(), parts, move);
        }
        event->setDropAction(shown);
    } else {
        event->setDropAction(action);
        // Hints that depend on the item under the pointer are given only for this list's own drag.
        // A drag from another list just gets its action set.
        if (source == kBoxDragFromList && boxDropSource(event) == this) {
            updateHoverHint(event->pos(), action);
        }
    }
    event->accept();
}

// The checks run from the cases without a target to those with one, and a program is tested before
// a folder, as in dropWithinList. An empty list of parts is passed where there is no target to
// name.
void DeskBoxList::updateHoverHint(const QPoint &point, Qt::DropAction action)
{
    DVDesktopWindow *hub = boxDropHub();
    QListWidgetItem *item = itemAtDropPoint(point);
    const BoxGridItem *record = recordOf(item);
    const auto show = [&](const QStringList &parts, bool move) {
        if (hub) {
            hub->updateDragHint(boxOwnDrag, parts, move);
        }
    };
    if (!record) {
        boxClearHover();
        show({}, true);
        return;
    }
    if (record != boxHoverRecord) {
        boxHoverRecord = record;
        boxHoverFolder = dropFolderOf(record);
    }
    if (item->isSelected()) {
        show({}, true);
        return;
    }
    const QStringList selected = selectedPaths();
    // The hint is withheld only if the folder is, or lies inside, every dragged item. If at least
    // one can go, the hint shows and dropIntoFolder skips the others.
    if (!boxHoverFolder.isEmpty() && std::all_of(selected.begin(), selected.end(), [](const QString &path) {
            return isSameOrInside(boxHoverFolder, path);
        })) {
        show({}, true);
        return;
    }
    if (!record->programPath.isEmpty()) {
        const QString program =
            record->description.isEmpty() ? QFileInfo(record->programPath).fileName() : record->description;
        show({tr("用 "), program, tr(" 打开")}, false);
    } else if (boxHoverFolder.isEmpty()) {
        show({}, true);
    } else if (action == Qt::CopyAction) {
        show({tr("复制到 "), record->name}, false);
    } else {
        show({tr("移动到 "), record->name}, true);
    }
}

void DeskBoxList::dragLeaveEvent(QDragLeaveEvent *event)
{
    DVDesktopWindow *hub = boxDropHub();
    // startDrag makes the list the parent of its drag, so this leaves the hint alone when a drag
    // begun elsewhere passes out of the list.
    if (hub && boxOwnDrag && boxOwnDrag->parent() == this) {
        hub->updateDragHint(boxOwnDrag, {}, true);
    }
    boxClearHover();
    QListWidget::dragLeaveEvent(event);
}

void DeskBoxList::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime->hasUrls()) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = desktopDropAction(event);
    QStringList paths = urlsToNativePaths(mime->urls());
    paths.removeAll(QString());
    const int source = mime->property("drag-from").toInt();
    const QPoint point = event->pos();
    // Drags between lists finish in this block, so lastDropPoint_ and nextDropRow_ below change
    // only for drops from the desktop or other programs.
    if (source == kBoxDragFromList) {
        auto *from = qobject_cast<DeskBoxList *>(boxDropSource(event));
        if (from == this) {
            dropWithinList(point, action);
        } else if (from && from->parentWidget() == parentWidget()) {
            dropFromSiblingList(from, point);
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    lastDropPoint_ = point;
    nextDropRow_ = -1;
    if (source == kBoxDragFromHub) {
        dropFromDesktop(paths, action, point);
        return;
    }
    if (paths.isEmpty()) {
        return;
    }
    FileActionInfo announce;
    announce.notify = boxDropNotifier();
    announce.pos = point;
    announce.setReceiver(this);
    if (action == Qt::LinkAction) {
        announce.single = true;
        if (!folderTakesThemOrSay(FileAction::Link, paths, desktopFolderPath(), messageParentFor(this),
                                  SayWhen::Queued)) {
            return;
        }
        // Links get one task per path, while copy and move pass the whole list to a single task.
        for (const QString &path : qAsConst(paths)) {
            QThreadPool::globalInstance()->start(new async::CreateLinkTask(path, desktopFolderPath(), announce));
        }
    } else {
        // Into a Desktop that takes nothing new: said once the drop is over.
        const bool move = action == Qt::MoveAction;
        // Only a move takes files out of their folder, so only a move is filtered by what may
        // leave. A copy goes on with the full list.
        const QStringList going =
            move ? itemsThatMayGoOrSay(FileAction::Move, paths, messageParentFor(this), SayWhen::Queued) : paths;
        if (folderTakesThemOrSay(move ? FileAction::Move : FileAction::Copy, going, desktopFolderPath(),
                                 messageParentFor(this), SayWhen::Queued) &&
            !going.isEmpty()) {
            QThreadPool::globalInstance()->start(new async::CopyFilesTask(going, desktopFolderPath(), move, announce));
        }
    }
}

// Tries three meanings in turn: open the selection with the program under the point, put it into
// the folder there, or reorder. Each one that applies ends the drop.
void DeskBoxList::dropWithinList(const QPoint &point, Qt::DropAction action)
{
    QListWidgetItem *target = itemAtDropPoint(point);
    const BoxGridItem *record = recordOf(target);
    // A selected target is one of the dragged items, so it can be neither program nor folder for
    // them, and the drop falls through to reordering.
    const bool targetSelected = target && target->isSelected();
    if (record && !targetSelected && !record->programPath.isEmpty()) {
        QStringList paths = selectedPaths();
        paths.removeAll(QString());
        if (!paths.isEmpty()) {
            async::OpenWith(record->programPath, paths);
            return;
        }
    }
    const QString folder = targetSelected ? QString() : dropFolderOf(record);
    if (dropIntoFolder(folder, action == Qt::CopyAction)) {
        return;
    }
    // Taken while all rows are still in place, so it counts the dragged ones too. That is
    // corrected below.
    const int at = insertionRowAt(point);
    QList<int> rows;
    for (QListWidgetItem *item : selectedItems()) {
        rows << row(item);
    }
    std::sort(rows.begin(), rows.end());
    // Dragged rows above the insertion point shift it up once they are taken out. With rows 1, 3
    // and 6 dropped at 5, two lie before it, so they go in at 3 and the order becomes 0 2 4 1 3 6
    // 5 7.
    const int before = int(std::count_if(rows.begin(), rows.end(), [at](int r) { return r < at; }));
    QList<QListWidgetItem *> moving;
    // Taken from the bottom up so that the remaining row numbers stay valid; prepending restores
    // the original order. takeItem gives up ownership, so every item taken must be inserted again.
    for (int i = rows.size() - 1; i >= 0; --i) {
        moving.prepend(takeItem(rows[i]));
    }
    int insertAt = std::max(0, std::min(at - before, count()));
    for (QListWidgetItem *item : qAsConst(moving)) {
        insertItem(insertAt++, item);
        // Taking an item out of the widget loses its selection, so it is set again.
        item->setSelected(true);
    }
    syncRecordOrder();
    sortMode_ = 0;
    viewport()->update();
}

// True means the drop is dealt with, even if nothing was moved; false lets dropWithinList go on to
// reorder.
bool DeskBoxList::dropIntoFolder(const QString &folder, bool copy)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QString target = boxDropNormalised(folder);
    bool handled = false;
    QStringList moving;
    for (QListWidgetItem *item : selectedItems()) {
        const BoxGridItem *record = recordOf(item);
        if (!record || record->path.isEmpty()) {
            continue;
        }
        const QString path = boxDropNormalised(record->path);
        // Skips the folder itself, anything that contains it, and items already directly in it.
        // For target "/d/docs", both "/d" and "/d/docs/a.txt" are skipped, and they count as
        // handled so that the drop does not reorder.
        if (isSameOrInside(target, path) ||
            boxDropNormalised(QFileInfo(path).absolutePath()).compare(target, Qt::CaseInsensitive) == 0) {
            handled = true;
            continue;
        }
        moving << record->path;
    }
    if (!copy && !moving.isEmpty()) {
        // What its folder keeps is told (once the drop is over) and stays.
        moving = itemsThatMayGoOrSay(FileAction::Move, moving, messageParentFor(this), SayWhen::Queued);
        handled = handled || moving.isEmpty();
    }
    // A folder that takes nothing new is told at once (the copy would fail alike).
    if (!moving.isEmpty() && !folderTakesThemOrSay(copy ? FileAction::Copy : FileAction::Move, moving, folder,
                                                   messageParentFor(this), SayWhen::Queued)) {
        return true;
    }
    // Reached with handled still false if no selected record had a path, and the caller then
    // reorders.
    if (moving.isEmpty()) {
        return handled;
    }
    FileActionInfo announce;
    announce.notify = boxDropNotifier();
    announce.setReceiver(this);
    QThreadPool::globalInstance()->start(new async::CopyFilesTask(moving, folder, !copy, announce));
    // The move runs on a pool thread, so the rows stay until the watch sees that the files have
    // left their old place.
    if (!copy) {
        watchMovedPaths(moving);
    }
    return true;
}

void DeskBoxList::watchMovedPaths(const QStringList &paths)
{
    watchedPaths_ << paths;
    // A new batch restarts the count for all watched paths, including those left from an earlier
    // move.
    watchTicks_ = 0;
    if (watchTimer_) {
        return;
    }
    watchTimer_ = new QTimer(this);
    watchTimer_->setInterval(200);
    connect(watchTimer_, &QTimer::timeout, this, [this] {
        QStringList gone;
        // Runs backwards because takeAt shifts the entries after the one removed.
        for (int i = watchedPaths_.size() - 1; i >= 0; --i) {
            if (watchedPaths_[i].isEmpty() || !QFileInfo::exists(watchedPaths_[i])) {
                gone << watchedPaths_.takeAt(i);
            }
        }
        if (!gone.isEmpty()) {
            removePaths(QStringList(), gone);
        }
        // At 200 ms a tick the watch gives up on tick 151, after about 30 seconds. Paths that
        // still exist then keep their rows.
        if (watchedPaths_.isEmpty() || ++watchTicks_ > 150) {
            watchedPaths_.clear();
            // Deleted later because this runs inside the timer's own signal. The null pointer
            // makes the next call create a new timer.
            watchTimer_->deleteLater();
            watchTimer_ = nullptr;
        }
    });
    watchTimer_->start();
}

// False only when there is no hub or no path. True does not mean that anything was listed, copied
// or linked.
bool DeskBoxList::dropFromDesktop(const QStringList &paths, Qt::DropAction action, const QPoint &point)
{
    IBoxHub *hub = boxHub();
    INewFileNotify *notify = boxDropNotifier();
    if (!hub || paths.isEmpty()) {
        return false;
    }
    FileActionInfo announce;
    announce.single = true;
    announce.notify = notify;
    announce.pos = point;
    announce.setReceiver(this);
    if (action == Qt::MoveAction) {
        int at = dataConfig()->GetBoxDropAppend() ? count() : dropRowFor(point);
        QStringList listed;
        for (const QString &path : paths) {
            // The row advances only for paths really added, so three new items dropped at row 4
            // land at 4, 5 and 6 in their dragged order.
            if (addPathItem(path, QString(), nullptr, at, QString())) {
                ++at;
            }
            // A path this tab already held stays listed once and still leaves the desktop.
            if (recordIndex_.contains(path) || recordIndex_.contains(boxDropNormalised(path))) {
                listed << path;
            }
        }
        sortMode_ = 0;
        signalContentChanged();
        // The cast gives null if the notifier is gone, and then no removal is sent to the desktop.
        if (auto *desk = dynamic_cast<DVDesktopWindow *>(notify); desk && !listed.isEmpty()) {
            // postEvent takes ownership of the event and delivers it from the event loop, after
            // this function has returned.
            QCoreApplication::postEvent(desk, new FileDeleteEvent(listed));
        }
    } else if (action == Qt::CopyAction) {
        QThreadPool::globalInstance()->start(new async::CopyAndRenameTask(paths, announce));
    } else if (action == Qt::LinkAction &&
               folderTakesThemOrSay(FileAction::Link, paths, desktopFolderPath(), messageParentFor(this),
                                    SayWhen::Queued)) {
        for (const QString &path : paths) {
            QThreadPool::globalInstance()->start(new async::CreateLinkTask(path, desktopFolderPath(), announce));
        }
    }
    return true;
}

// Returns how many items moved. Each is added here before it leaves the source, so one that this
// list does not take stays where it was.
int DeskBoxList::dropFromSiblingList(DeskBoxList *source, const QPoint &point)
{
    if (!source || source == this) {
        return 0;
    }
    const QStringList paths = source->selectedPaths();
    if (paths.isEmpty()) {
        return 0;
    }
    // Collected while the source still has its records, and keyed by normalised path so that a
    // different spelling of the same path finds its colour.
    QHash<QString, QString> colours;
    for (QListWidgetItem *item : source->selectedItems()) {
        const BoxGridItem *record = source->recordOf(item);
        if (record && !record->color.isEmpty()) {
            colours.insert(boxDropNormalised(record->path), record->color);
        }
    }
    // The condition groups as append or null point, so a QPoint() also puts the items at the end.
    int at = dataConfig()->GetBoxDropAppend() || point.isNull() ? count() : insertionRowAt(point);
    QStringList moved;
    for (const QString &path : paths) {
        if (addPathItem(path, QString(), nullptr, at, colours.value(boxDropNormalised(path)))) {
            moved << path;
            ++at;
        }
    }
    if (moved.isEmpty()) {
        return 0;
    }
    sortMode_ = 0;
    // Only the paths accepted here are removed from the source, not its whole selection.
    source->removePaths(QStringList(), moved);
    viewport()->update();
    source->viewport()->update();
    return moved.size();
}

// The tab's content: files created, renamed and removed, the record order
// kept in step with the rows, sorting, and the tab's saved form.
#include "dovrel/boxes/list/DeskBoxList.h"

#include "dovrel/boxes/list/FileNewEvent.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/layout/LayoutNodes.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <algorithm>

// Keeps the list's rows in step with records_, which holds the items in their saved order, and
// recordIndex_, which finds them by key. A created file is only queued here, so the returned true
// does not mean it is in the list yet; event() later hands it to handleFileNew(). Renaming adds
// the new path and then drops the old one. Rows refer to records, so rows are removed before the
// records behind them are erased.
bool DeskBoxList::OnFileCreated(const QString &path, const QPoint &hint)
{
    // The cut set belongs to the GUI thread: the event handler drops the path from it.
    QCoreApplication::postEvent(this, new FileNewEvent(path, hint), Qt::NormalEventPriority);
    return true;
}

void DeskBoxList::OnFileDeleted(const QString &)
{
    // Deleted files leave a box through removePaths.
}

bool DeskBoxList::OnFileRenamed(const QString &oldPath, const QString &newPath)
{
    bool renamed = false;
    for (int row = count() - 1; row >= 0; --row) {
        QListWidgetItem *it = item(row);
        const BoxGridItem *record = recordOf(it);
        if (!record || record->path != oldPath) {
            continue;
        }
        // The old row is still present at this point, and the new item takes over its colour. Only
        // then does removePaths() drop the old path, which happens even if the add failed.
        if (addPathItem(newPath, QString(), it, -1, record->color)) {
            syncRecordOrder();
            renamed = true;
        }
        break;
    }
    removePaths(QStringList(), QStringList{oldPath});
    return renamed;
}

void DeskBoxList::handleFileNew(const QString &path, const QPoint &hint)
{
    removeCutPath(path);
    const int row = dataConfig()->GetBoxDropAppend() ? count() : dropRowFor(hint);
    if (addPathItem(path, QString(), nullptr, row, QString())) {
        // The new item need not fit the sorted order, so no sort mode is in force any more and the
        // next sortBy() starts ascending.
        sortMode_ = 0;
    }
}

bool DeskBoxList::event(QEvent *e)
{
    if (e->type() == static_cast<QEvent::Type>(kFileNewEventType)) {
        const auto *fileNew = static_cast<FileNewEvent *>(e);
        handleFileNew(fileNew->path, fileNew->hint);
        return true;
    }
    if (e->type() == QEvent::LanguageChange) {
        updateHintText();
        retranslateNames();
    }
    return QListWidget::event(e);
}

void DeskBoxList::retranslateNames()
{
    bool renamed = false;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *it = item(row);
        BoxGridItem *record = recordOf(it);
        if (record && record->RetranslateSpecialName()) {
            record->layout(iconSize_, gridSize_, viewType_, font(), true);
            it->setText(record->name);
            renamed = true;
        }
    }
    if (renamed) {
        // Rebuilt as a whole, so no entry stays behind under a key from before the names changed.
        recordIndex_.clear();
        for (BoxGridItem *record : records_) {
            recordIndex_.insert(record->Key(), record);
        }
        signalContentChanged();
    }
}

void DeskBoxList::removePaths(const QStringList &reported, const QStringList &removed)
{
    const QSet<QString> gone(removed.cbegin(), removed.cend());
    // Runs from the last row up, so taking one out does not shift those still to be visited.
    // takeItem() hands over ownership, hence the delete.
    for (int row = count() - 1; row >= 0; --row) {
        const BoxGridItem *record = recordOf(item(row));
        if (record && gone.contains(record->path)) {
            delete takeItem(row);
        }
    }
    std::vector<BoxGridItem *> kept;
    kept.reserve(records_.size());
    for (BoxGridItem *record : records_) {
        if (gone.contains(record->path)) {
            eraseRecord(record);
        } else {
            kept.push_back(record);
        }
    }
    records_.swap(kept);
    for (const QString &key : gone) {
        recordIndex_.remove(key);
    }
    // The reported paths are not removed here; they only cause the change to be signalled.
    if (!reported.isEmpty() || !removed.isEmpty()) {
        signalContentChanged();
    }
}

void DeskBoxList::syncRecordOrder()
{
    std::vector<BoxGridItem *> ordered;
    ordered.reserve(records_.size());
    QSet<const BoxGridItem *> placed;
    for (int row = 0; row < count(); ++row) {
        BoxGridItem *record = recordOf(item(row));
        if (record && !placed.contains(record)) {
            ordered.push_back(record);
            placed.insert(record);
        }
    }
    // Records without a row are kept at the end instead of being lost: rows C, A with records A,
    // B, C give C, A, B.
    for (BoxGridItem *record : records_) {
        if (!placed.contains(record)) {
            ordered.push_back(record);
        }
    }
    records_.swap(ordered);
    signalContentChanged();
}

void DeskBoxList::sortBy(int mode)
{
    // Must come before sortMode_ is set. From mode 0, choosing 1 sorts ascending, 1 again
    // descending, and then 2 ascending.
    ascending_ = mode != sortMode_ || !ascending_;
    sortMode_ = mode;
    const bool up = ascending_;
    std::sort(records_.begin(), records_.end(), [mode, up](const BoxGridItem *a, const BoxGridItem *b) {
        return a->LessThan(*b, mode, up);
    });
    // Deletes the rows but not the records, which the loop below attaches to new rows in sorted
    // order. The selection goes with the old rows.
    clear();
    recordIndex_.clear();
    for (BoxGridItem *record : records_) {
        auto *it = new QListWidgetItem(record->icon, record->name);
        attachRecord(it, record);
        it->setData(Qt::ToolTipRole, record->toolTip);
        addItem(it);
        recordIndex_.insert(record->Key(), record);
    }
    signalContentChanged();
}

void DeskBoxList::dumpTab(JSTabNode &tab) const
{
    tab.type = tabType_;
    tab.viewType = viewType_;
    for (const BoxGridItem *record : records_) {
        JSItemNode node;
        node.name = record->StoredName();
        node.path = record->path;
        node.color = record->color;
        // No position is saved for an item; its place in the tab is its place in the list, so
        // records_ must match the rows.
        node.pos = QPoint(0, 0);
        tab.items.push_back(node);
    }
}

int DeskBoxList::insertionRowAt(const QPoint &point) const
{
    int row = count();
    qint64 best = -1;
    for (int i = 0; i < count(); ++i) {
        const QRect r = visualItemRect(item(i));
        if (r.isEmpty()) {
            continue;
        }
        const QPoint d = point - r.center();
        // Squared in 64 bits, so large distances do not overflow an int.
        const qint64 dist = static_cast<qint64>(d.x()) * d.x() + static_cast<qint64>(d.y()) * d.y();
        if (best < 0 || dist < best) {
            best = dist;
            // The larger offset decides the side. With row 2 nearest and centred at 100,50, a
            // point at 110,20 lies mostly above and gives row 2; one at 130,40 lies mostly to the
            // right and gives row 3.
            const bool before = std::abs(d.x()) >= std::abs(d.y()) ? d.x() < 0 : d.y() < 0;
            row = before ? i : i + 1;
        }
    }
    return std::clamp(row, 0, count());
}

int DeskBoxList::dropRowFor(const QPoint &point)
{
    if (point.isNull()) {
        lastDropPoint_ = QPoint();
        nextDropRow_ = -1;
        return count();
    }
    int row = insertionRowAt(point);
    // Files dropped together arrive one by one with the same point. The first may get row 4; the
    // next then take 5 and 6 and keep their order, where a fresh search could put them elsewhere.
    // The clamp covers rows removed in between.
    if (point == lastDropPoint_ && nextDropRow_ >= 0) {
        row = std::clamp(nextDropRow_, 0, count());
    }
    lastDropPoint_ = point;
    nextDropRow_ = row + 1;
    return row;
}

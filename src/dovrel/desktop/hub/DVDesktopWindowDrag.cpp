// Drag and drop on the hub: its own item drags (built apart from running, so
// the drag data can be checked without a display), the hints and the drop
// cell while one moves, and what a drop of files does: from the hub itself,
// from a box list, or from another program.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/ui/PaintedOutline.h"
#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubFeatures.h"
#include "dovrel/desktop/HubTabSplit.h"
#include "dovrel/core/base/DropUtil.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/verbs/DeleteFailureBox.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "platform/fs/FileOps.h"

#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace {

// Values of the "drag-from" property on the drag's mime data. It is a property of the object and
// not one of its formats, so a drag from another program has none and reads as 0.
constexpr int kDragFromHub = 100;
constexpr int kDragFromBoxList = 200;

int hubDragSource(const QMimeData *mime)
{
    return mime ? mime->property("drag-from").toInt() : 0;
}

QStringList hubDropPaths(const QMimeData *mime)
{
    QStringList paths = urlsToNativePaths(mime->urls());
    // Entries without a path are dropped, so an empty list means to the callers that there is
    // nothing to work on.
    paths.removeAll(QString());
    return paths;
}

// Decides whether a drag from outside the hub's own items is accepted at a point. No target means
// the bare desktop, which takes files; the null test must stay first because the other tests read
// the target.
bool hubItemTakesFiles(const DeskGridItem *target, const DeskItemManager &items)
{
    return !target || target == items.recycleBinItem || target->IsDir() || !target->programPath.isEmpty();
}

// -1 marks an ordinary item; one with another value belongs to the desktop namespace and takes no
// part in the file actions of a hub drag, except that it may be linked to.
bool hubIsSpecial(const DeskGridItem *item)
{
    return item->csidl != -1;
}

QString hubItemName(const DeskGridItem *item)
{
    return item ? item->name : QStringLiteral("-");
}

// The toolbox is shown over the hub point: drops there are not the hub's.
bool hubToolboxAt(const DVDesktopWindow &hub, const QPoint &pos)
{
    IHubFeatures *features = hub.features();
    // The features object and the toolbox may each be missing; no toolbox, or a hidden one, covers
    // nothing.
    const QWidget *toolbox = features ? features->toolboxWindow() : nullptr;
    // The toolbox's corner goes through global coordinates into the hub's, because pos is a hub
    // point and the toolbox need not be a child of the hub.
    return toolbox && toolbox->isVisible() &&
           QRect(hub.mapFromGlobal(toolbox->mapToGlobal(QPoint(0, 0))), toolbox->size()).contains(pos);
}

// A box tab being dragged: {"box", "index", "w", "h"}.
const char kHubBoxTabMime[] = "application/x-dovrel-box-tab";

// Fills out only on success. On failure the caller's empty object stays, so its later reads give
// their defaults, as dropEvent relies on for the index.
bool hubTabPayload(const QMimeData *mime, QJsonObject &out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(mime->data(QLatin1String(kHubBoxTabMime)), &error);
    // Valid JSON that is not an object, such as an array, is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    out = doc.object();
    return true;
}

// The drag the hub runs now; the drag the hint was last drawn on and its text.
QPointer<QDrag> hubCurrentDrag;
// Tells updateDragHint whether the remembered text belongs to the running drag. As a QPointer it
// turns null when its drag is destroyed, so a new drag at the same address is not taken for the
// old one.
QPointer<QDrag> hubHintDrag;
QString hubHintText;

} // namespace

// Returns what can be done with the whole selection as a mask, kept in dragAbilities_ until
// dragEnterEvent sets it back to -1. It reads itemManager_ unchecked: dragMoveEvent calls it after
// its own test.
unsigned DVDesktopWindow::ownDragAbilities()
{
    // Asked once per drag over the hub: the dragged items do not change while it runs.
    if (dragAbilities_ < 0) {
        // Starts with all three and keeps what each item allows. A file that can be copied, moved
        // and linked together with a namespace item leaves just the link.
        unsigned abilities = platform::kItemCanCopy | platform::kItemCanMove | platform::kItemCanLink;
        for (const DeskGridItem *item : itemManager_->GetSelectedItems()) {
            // A desktop namespace item can only be linked to.
            abilities &= hubIsSpecial(item) || item->path.isEmpty() ? unsigned(platform::kItemCanLink)
                                                                    : platform::itemAbilities(item->path.toStdString());
        }
        dragAbilities_ = int(abilities);
    }
    return unsigned(dragAbilities_);
}

QDrag *DVDesktopWindow::currentItemDrag() const
{
    return hubCurrentDrag;
}

QString DVDesktopWindow::dragHintText() const
{
    return hubHintText;
}

// Puts a drag in place without running it and resets the hint as StartItemDrag does, so the first
// updateDragHint sets a cursor.
void DVDesktopWindow::setCurrentItemDragForTest(QDrag *drag)
{
    hubCurrentDrag = drag;
    hubHintDrag = nullptr;
    hubHintText.clear();
}

// Draws the cursor picture with a frame beside it that holds a mark and the text. For a text of
// 80x14 and a cursorExtent_ of 12,20, the mark's square is 16x16 at 11,19 and the text box 85x16
// at 36,19.
QImage DVDesktopWindow::dragHintImage(const QString &text, bool move) const
{
    const QFontMetrics metrics(labelFont_);
    const QRect textBounds = metrics.boundingRect(text);
    const int tw = textBounds.width() + 5;
    const int th = textBounds.height() + 2;
    const QRect icon(cursorExtent_.x() - 1, cursorExtent_.y() - 1, th, th);
    const QRect box(icon.left() + th + 9, icon.top(), tw, th);
    const QPen framePen(QColor(229, 229, 229));
    // The frame's pen draws past the rectangles' right and bottom: the image holds it whole.
    const QRect all = QRect(QPoint(0, 0), cursorPixmap_.size()) | strokedBounds(QRectF(icon | box), framePen);
    QImage image(all.right() + 1, all.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(framePen);
    painter.setBrush(QColor(249, 249, 249));
    // The union of the two rectangles also covers the gap of 9 pixels between them, so mark and
    // text share one frame.
    painter.drawRect(icon | box);
    painter.drawPixmap(0, 0, cursorPixmap_);
    const QPixmap &mark = move ? dragMovePixmap_ : dragCopyPixmap_;
    // The width of the move mark decides for both marks. Below the square's side the mark is drawn
    // unscaled about the centre; otherwise it is fitted into the square.
    if (dragMovePixmap_.width() < th) {
        const QSize own = dragMovePixmap_.size();
        painter.drawPixmap(QRect(icon.center() - QPoint(own.width() / 2, own.height() / 2), mark.size()), mark);
    } else {
        painter.drawPixmap(icon, mark);
    }
    painter.setFont(labelFont_);
    painter.setPen(QColor(0, 51, 204));
    painter.drawText(box, 0x25, text);
    return image;
}

// Called on the moves of a hub drag, so the picture is drawn again only when the text or the drag
// has changed. The move flag is not compared: the copy and move hints of dragMoveEvent differ in
// their text already.
void DVDesktopWindow::updateDragHint(QDrag *drag, const QStringList &parts, bool move)
{
    if (!drag) {
        return;
    }
    const QString text = parts.join(QString());
    // A new drag has no cursors yet, so a text left from the last drag must not stop the first
    // drawing.
    if (drag != hubHintDrag) {
        hubHintDrag = drag;
        hubHintText.clear();
    }
    // An empty text equals the cleared one on a new drag. The second test lets it through while no
    // move cursor is set, so the plain cursor is put in place once and later calls return here.
    if (text == hubHintText && !(text.isEmpty() && drag->dragCursor(Qt::MoveAction).isNull())) {
        return;
    }
    hubHintText = text;
    if (text.isEmpty()) {
        drag->setDragCursor(cursorPixmap_, Qt::CopyAction);
        drag->setDragCursor(cursorPixmap_, Qt::MoveAction);
        return;
    }
    const QPixmap image = QPixmap::fromImage(dragHintImage(text, move));
    // The same picture goes to the three actions, so the hint shows whichever of them the drag
    // settles on.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
        drag->setDragCursor(image, action);
    }
}

// Prepares the data, picture and hot spot of a drag, and may change the selection to fit. A result
// without mime means there is nothing to drag, and StartItemDrag then stops. The mime data belongs
// to the caller until a QDrag takes it.
DVDesktopWindow::ItemDrag DVDesktopWindow::BuildItemDrag(DeskGridItem *item)
{
    ItemDrag drag;
    if (!itemManager_ || !item) {
        return drag;
    }
    // Pressing an unselected item makes it the whole selection. The hints and MoveSelected work on
    // the selection, so without this they would act on other items than the ones dragged.
    if (!item->IsSelected()) {
        itemManager_->CancelAllSelectItems();
        item->state |= DeskGridItem::kStateSelected;
        update(item->PaintedBounds());
    }
    QList<DeskGridItem *> set = itemManager_->GetSelectedItems();
    // With fewer than two selected items the drag carries the pressed item itself.
    if (set.size() < 2) {
        set = {item};
    }
    QRect bounds;
    for (const DeskGridItem *one : qAsConst(set)) {
        bounds |= one->iconRect;
        if (one->labelRect.isValid()) {
            bounds |= one->labelRect;
        }
    }
    drag.items = set.size();
    // Without any icon or label area there is no picture to drag; mime stays null and the drag
    // does not start.
    if (bounds.isNull()) {
        return drag;
    }
    // The items paint themselves at their hub positions, so they are drawn on a transparent
    // picture of the hub's size, which is then cut to their bounds.
    QPixmap full(size());
    full.fill(Qt::transparent);
    {
        QPainter painter(&full);
        for (const DeskGridItem *one : qAsConst(set)) {
            one->Paint(&painter, false, true);
        }
    }
    drag.pixmap = tintPixmap(full.copy(bounds), 60);
    QList<QUrl> urls;
    for (const DeskGridItem *one : qAsConst(set)) {
        // An item without a path is still in the picture and in the count, but adds no URL, so a
        // drop gets fewer paths than items.
        if (!one->path.isEmpty()) {
            urls << QUrl::fromLocalFile(one->path);
        }
    }
    drag.mime = new QMimeData;
    drag.mime->setUrls(urls);
    // The mark by which dragMoveEvent and dropEvent recognise the hub's own drag.
    drag.mime->setProperty("drag-from", kDragFromHub);
    // Keeps the picture under the pointer where it was pressed. With bounds at 100,50 a press at
    // 130,75 gives 30,25; a press at 95,60, left of the icons, gives -5,10 and is held to 0,10.
    const QPoint hot = pressPoint_ - bounds.topLeft();
    drag.hotSpot = QPoint(qBound(0, hot.x(), drag.pixmap.width()), qBound(0, hot.y(), drag.pixmap.height()));
    return drag;
}

// Runs a drag from start to end. exec() returns only after the drop or the cancel, and the drag
// events of this window arrive meanwhile, so the current drag and the cleared hint must be set
// before it.
void DVDesktopWindow::StartItemDrag(DeskGridItem *item)
{
    if (!item) {
        return;
    }
    // Logged before BuildItemDrag changes the selection: an unselected item counts as 1, since it
    // is about to become the whole selection.
    diagLog(DiagCategory::Interaction, QStringLiteral("[drag] start item='%1' items=%2 from=%3,%4")
                                           .arg(item->name)
                                           .arg(itemManager_ && item->IsSelected() ? qMax(1, itemManager_->GetSelectedItems().size()) : 1)
                                           .arg(pressPoint_.x())
                                           .arg(pressPoint_.y()));
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    ItemDrag built = BuildItemDrag(item);
    if (!built.mime) {
        return;
    }
    hubHintText.clear();
    hubHintDrag = nullptr;
    auto *drag = new QDrag(this);
    hubCurrentDrag = drag;
    // From here the QDrag owns the mime data.
    drag->setMimeData(built.mime);
    drag->setPixmap(built.pixmap);
    drag->setHotSpot(built.hotSpot);
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    diagLog(DiagCategory::Interaction, QStringLiteral("[drag] end result=%1 ms=%2 items=%3")
                                           .arg(int(result))
                                           .arg(QDateTime::currentMSecsSinceEpoch() - started)
                                           .arg(built.items));
    // The pointer is null if the drag was destroyed while exec() ran. Otherwise the object is
    // deleted later, from the event loop, and not while events may still refer to it.
    if (hubCurrentDrag) {
        hubCurrentDrag->deleteLater();
    }
    hubCurrentDrag = nullptr;
    unsetCursor();
}

void DVDesktopWindow::dragEnterEvent(QDragEnterEvent *e)
{
    // Forgets the abilities of the last drag, so ownDragAbilities asks again for the items of this
    // one.
    dragAbilities_ = -1;
    if (hubToolboxAt(*this, e->pos())) {
        e->ignore();
    } else if (e->mimeData()->hasFormat(QLatin1String(kHubBoxTabMime))) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

// Decides on each move whether a drop here is accepted, with which action, and what is shown. A
// box tab draws its ghost, a drag from elsewhere is only accepted or refused, and the hub's own
// drag also gets a hint and a drop cell.
void DVDesktopWindow::dragMoveEvent(QDragMoveEvent *e)
{
    const QMimeData *mime = e->mimeData();
    if (hubToolboxAt(*this, e->pos())) {
        e->ignore();
        return;
    }
    if (mime->hasFormat(QLatin1String(kHubBoxTabMime))) {
        // Stands in when the payload cannot be read or when either side is 100 or less: a tab of
        // 100x300 gets this size. On a hub of 1920x1080 a tab of 5000x600 is cut to 1920x600.
        QSize ghost(560, 360);
        QJsonObject tab;
        if (hubTabPayload(mime, tab) && tab.value(QLatin1String("w")).toInt(0) > 100 &&
            tab.value(QLatin1String("h")).toInt(0) > 100) {
            // The payload may come from any program: no ghost is larger
            // than the desktop it is drawn on.
            ghost = QSize(tab.value(QLatin1String("w")).toInt(), tab.value(QLatin1String("h")).toInt())
                        .boundedTo(size());
        }
        // The ghost starts 40 left of and 16 above the pointer, so a pointer at 500,300 puts its
        // corner at 460,284.
        setOverlay(ghostBoxRect, QRect(e->pos() - QPoint(40, 16), ghost), ghostBoxLook());
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return;
    }
    if (!mime->hasUrls() || !itemManager_) {
        e->ignore();
        return;
    }
    const QPoint pos = e->pos();
    const Qt::DropAction action = desktopDropAction(e);
    const int source = hubDragSource(mime);
    // Hidden icons cannot be dropped on; the point then counts as bare desktop. dropEvent picks
    // its target by the same rule.
    DeskGridItem *target = itemManager_->iconsHidden ? nullptr : itemManager_->ItemAt(pos);
    updateHover(pos, true);
    if (source != kDragFromHub) {
        if (hubItemTakesFiles(target, *itemManager_)) {
            e->setDropAction(action);
            e->accept();
        } else {
            e->ignore();
        }
        return;
    }
    QStringList hint;
    bool moveHint = true;
    if (target) {
        // Over an item the drop goes to that item, so no cell is marked.
        setOverlay(dropCellRect, QRect(), dropCellLook());
        const QList<DeskGridItem *> selected = itemManager_->GetSelectedItems();
        const bool anySpecial = std::any_of(selected.begin(), selected.end(), hubIsSpecial);
        // A selected target belongs to the dragged set. It is accepted with an empty hint, and
        // dropEvent then ignores the drop. This test comes first, or a namespace item dragged over
        // itself would be refused by the next one.
        if (target->IsSelected()) {
        } else if (anySpecial) {
            // A namespace item has no file to hand over, so a selection that holds one is refused
            // on other items.
            e->ignore();
            return;
        } else if (!hubIsSpecial(target) && !target->programPath.isEmpty()) {
            // Names the program by its description, or by its file name when it has none.
            const QString program = target->description.isEmpty() ? QFileInfo(target->programPath).fileName()
                                                                   : target->description;
            hint = QStringList{tr("用 "), program, tr(" 打开")};
        } else if (!hubIsSpecial(target) && target->IsDir()) {
            // On a folder Ctrl alone makes the difference between copy and move; the other keys
            // are not looked at.
            const bool copy = e->keyboardModifiers() & Qt::ControlModifier;
            hint = QStringList{copy ? tr("复制到 ") : tr("移动到 "), target->name};
            moveHint = !copy;
            e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        } else if (target == itemManager_->recycleBinItem) {
            // Tested before the refusal below, so a recycle bin that is itself a namespace item
            // still takes files.
            hint = QStringList{tr("移动到 "), tr("回收站")};
        } else if (hubIsSpecial(target)) {
            e->ignore();
            return;
        }
        updateDragHint(hubCurrentDrag, hint, moveHint);
        e->accept();
        return;
    }
    // On the bare desktop the first key held in the order Ctrl, Shift, Alt counts, so Ctrl with
    // Shift copies. Without a key the action is a move and no abilities are asked, because such a
    // move only rearranges icons, even of items whose files cannot be moved.
    const Qt::KeyboardModifiers mods = e->keyboardModifiers();
    const auto able = [this](unsigned ability) { return (ownDragAbilities() & ability) != 0; };
    Qt::DropAction own = Qt::MoveAction;
    if (mods & Qt::ControlModifier) {
        own = able(platform::kItemCanCopy) ? Qt::CopyAction : Qt::IgnoreAction;
        if (own == Qt::IgnoreAction) {
            qDebug("cannot copy");
        }
    } else if (mods & Qt::ShiftModifier) {
        own = able(platform::kItemCanMove) ? Qt::MoveAction : Qt::IgnoreAction;
    } else if (mods & Qt::AltModifier) {
        own = able(platform::kItemCanLink) ? Qt::LinkAction : Qt::IgnoreAction;
        if (own == Qt::IgnoreAction) {
            qDebug("cannot link");
        }
    }
    // An action the items do not allow matches none of these, so the hint stays empty and the
    // plain cursor returns.
    if (own == Qt::MoveAction) {
        hint = QStringList{tr("移动到 "), tr("此处")};
    } else if (own == Qt::CopyAction) {
        hint = QStringList{tr("复制到 "), tr("桌面")};
        moveHint = false;
    } else if (own == Qt::LinkAction) {
        hint = QStringList{tr("在桌面 "), tr("创建链接")};
        moveHint = false;
    }
    e->setDropAction(own);
    QRect cell;
    // A cell is marked just where dropEvent would move the icons to it: with auto-arrange it
    // ignores drops on the bare desktop. Without a cell under the pointer the rectangle stays
    // empty and the mark disappears.
    if (own == Qt::MoveAction && !itemManager_->autoArrange) {
        if (const DeskGridInfo *info = itemManager_->CellAt(pos)) {
            cell = info->rect;
        }
    }
    setOverlay(dropCellRect, cell, dropCellLook());
    // updateHover ran above for this point; on the bare desktop an item still marked as hovered
    // loses its mark and is repainted.
    if (DeskGridItem *old = itemManager_->hoverItem) {
        old->state &= ~std::uint32_t(DeskGridItem::kStateHover);
        itemManager_->hoverItem = nullptr;
        update(old->PaintedBounds());
    }
    updateDragHint(hubCurrentDrag, hint, moveHint);
    e->accept();
}

// A drag that leaves sends no drop, so both marks are cleared here; dropEvent clears them itself
// when the drag ends on the hub.
void DVDesktopWindow::dragLeaveEvent(QDragLeaveEvent *)
{
    setOverlay(ghostBoxRect, QRect(), ghostBoxLook());
    setOverlay(dropCellRect, QRect(), dropCellLook());
}

// What files do on an item depends on its kind, tested in this order: recycle bin, program,
// folder. On another kind nothing happens. The action matters for folders alone.
void DVDesktopWindow::dropOnItem(DeskGridItem *target, const QStringList &paths, Qt::DropAction action)
{
    if (!target || paths.isEmpty()) {
        return;
    }
    if (itemManager_ && target == itemManager_->recycleBinItem) {
        // What its folder keeps is told at once; the rest goes to the Trash.
        const QStringList going = itemsThatMayGoOrSay(FileAction::Delete, paths, nullptr, SayWhen::Queued);
        if (!going.isEmpty()) {
            deleteFilesSayingWhy(going, false, this, this);
        }
    } else if (!target->programPath.isEmpty()) {
        // The files are opened with the program whatever the action is; they stay where they are.
        async::OpenWith(target->programPath, paths);
    } else if (target->IsDir() && !target->path.isEmpty()) {
        // Any action other than a move copies, a link too.
        const bool move = action == Qt::MoveAction;
        // Only a move takes the files from their place, so only then are those that may not go
        // filtered out. The rest still go; if none is left, nothing starts.
        const QStringList going = move ? itemsThatMayGoOrSay(FileAction::Move, paths, nullptr, SayWhen::Queued) : paths;
        // A folder that takes nothing new is told at once too.
        if (!going.isEmpty() && folderTakesThemOrSay(move ? FileAction::Move : FileAction::Copy, going, target->path,
                                                     nullptr, SayWhen::Queued)) {
            async::CopyFiles(going, target->path, move, nullptr);
        }
    }
}

// Sorts out the drop by origin: a box tab, the hub's own items, a box list, then other programs.
// The first three return on their own, so the end of the method serves other programs alone.
void DVDesktopWindow::dropEvent(QDropEvent *e)
{
    setOverlay(dropCellRect, QRect(), dropCellLook());
    if (hubToolboxAt(*this, e->pos())) {
        diagLog(DiagCategory::Interaction,
                QStringLiteral("[drop] ignored reason=toolbox app=%1,%2").arg(e->pos().x()).arg(e->pos().y()));
        e->ignore();
        return;
    }
    const QMimeData *mime = e->mimeData();
    if (mime->hasFormat(QLatin1String(kHubBoxTabMime))) {
        setOverlay(ghostBoxRect, QRect(), ghostBoxLook());
        QJsonObject tab;
        // With an unreadable payload box is empty and the index -1, and either one is enough to
        // skip the split.
        const QString box = hubTabPayload(mime, tab) ? tab.value(QLatin1String("box")).toString() : QString();
        const int index = tab.value(QLatin1String("index")).toInt(-1);
        if (boxManager_ && !box.isEmpty() && index >= 0) {
            // Splitting is an optional interface of the box manager; without it the drop is
            // accepted and changes nothing.
            if (auto *split = dynamic_cast<IBoxTabSplit *>(boxManager_.get())) {
                split->splitTabToNewBox(box.toStdString(), index, e->pos());
            }
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return;
    }
    if (!mime->hasUrls() || !itemManager_) {
        e->ignore();
        return;
    }
    const QPoint pos = e->pos();
    const QStringList paths = hubDropPaths(mime);
    // The item under the press that began a hub drag, which MoveSelected gets along with the drop
    // point. For drags from elsewhere it is merely logged.
    DeskGridItem *sourceItem = itemHitAt(pressPoint_);
    DeskGridItem *target = itemManager_->iconsHidden ? nullptr : itemManager_->ItemAt(pos);
    const Qt::DropAction action = desktopDropAction(e);
    const int source = hubDragSource(mime);
    // Two actions are kept apart: the event's own decides what the hub's items do on the bare
    // desktop, while action, from desktopDropAction, decides for items and box lists and between
    // copy and move for other programs.
    const Qt::DropAction eventAction = e->dropAction();
    diagLog(DiagCategory::Interaction,
            QStringLiteral("[drop] action=%1 from=%2 app=%3,%4 src='%5' dst='%6' files=%7 auto-arrange=%8")
                .arg(int(eventAction))
                .arg(source)
                .arg(pos.x())
                .arg(pos.y())
                .arg(hubItemName(sourceItem), hubItemName(target))
                .arg(paths.size())
                .arg(itemManager_->autoArrange ? 1 : 0));
    FileActionInfo announce;
    announce.notify = this;
    announce.pos = pos;
    // Shared by the three origins when a link is asked for on the bare desktop. The folder is
    // asked once, then each path gets a task of its own in the thread pool, so the drop does not
    // wait for them.
    const auto linkAll = [&]() {
        announce.single = true;
        // A Desktop that takes nothing new is said once, for all of them.
        if (!folderTakesThemOrSay(FileAction::Link, paths, desktopFolderPath(), nullptr, SayWhen::Queued)) {
            return;
        }
        for (const QString &path : paths) {
            QThreadPool::globalInstance()->start(new async::CreateLinkTask(path, desktopFolderPath(), announce));
        }
    };
    if (source == kDragFromHub) {
        // Dropping the selection on one of its own items does nothing, and returns before the save
        // timer.
        if (target && target->IsSelected()) {
            diagLog(DiagCategory::Interaction, QStringLiteral("[drop] ignored reason=dst-selected dst='%1'").arg(target->name));
            return;
        }
        if (target) {
            dropOnItem(target, paths, action);
        } else if (itemManager_->autoArrange) {
            diagLog(DiagCategory::Interaction,
                    QStringLiteral("[drop] ignored reason=auto-arrange app=%1,%2").arg(pos.x()).arg(pos.y()));
            return;
        } else if (eventAction == Qt::MoveAction) {
            // Only the icons change cells here; no file task is started. A repaint follows when
            // the call returns true.
            if (itemManager_->MoveSelected(sourceItem, pos)) {
                update();
            }
        } else if (eventAction == Qt::CopyAction) {
            itemManager_->CancelAllSelectItems();
            announce.single = true;
            QThreadPool::globalInstance()->start(new async::CopyAndRenameTask(paths, announce));
        } else if (eventAction == Qt::LinkAction) {
            itemManager_->CancelAllSelectItems();
            linkAll();
        }
        // Reached by the hub drops that were not ignored above. Starting a running QTimer again
        // restarts its 500 ms, so quick drops in a row delay the save together.
        saveTimer_->start(500);
        return;
    }
    if (source == kDragFromBoxList) {
        if (target) {
            dropOnItem(target, paths, action);
        } else {
            itemManager_->CancelAllSelectItems();
            // A move out of a box onto the bare desktop starts no file task: each path is entered
            // at the drop point, then the box manager is told that it is gone. Without the second
            // call the item would stay listed in its box too.
            if (action == Qt::MoveAction) {
                for (const QString &path : paths) {
                    itemManager_->OnFileCreated(path, pos);
                    if (boxManager_) {
                        boxManager_->OnFileDeleted(path);
                    }
                }
            } else if (action == Qt::CopyAction) {
                announce.single = true;
                QThreadPool::globalInstance()->start(new async::CopyAndRenameTask(paths, announce));
            } else {
                linkAll();
            }
            update();
        }
        saveTimer_->start(500);
        return;
    }
    // Nothing usable from the other program: return before the selection is cleared and the save
    // timer started.
    if (paths.isEmpty()) {
        return;
    }
    if (target) {
        dropOnItem(target, paths, action);
    } else {
        itemManager_->CancelAllSelectItems();
        if (eventAction == Qt::LinkAction) {
            linkAll();
        } else {
            // Into a Desktop that takes nothing new: said once the drop is over.
            const bool move = action == Qt::MoveAction;
            // As in dropOnItem, a copy takes the paths as they are, and a move leaves out those
            // that may not go.
            const QStringList going =
                move ? itemsThatMayGoOrSay(FileAction::Move, paths, nullptr, SayWhen::Queued) : paths;
            if (folderTakesThemOrSay(move ? FileAction::Move : FileAction::Copy, going, desktopFolderPath(), nullptr,
                                     SayWhen::Queued) &&
                !going.isEmpty()) {
                QThreadPool::globalInstance()->start(new async::CopyFilesTask(going, desktopFolderPath(), move, announce));
            }
        }
    }
    // Clears the selection also after a drop on an item, where the branch above has not done it.
    itemManager_->CancelAllSelectItems();
    update();
    saveTimer_->start(500);
}

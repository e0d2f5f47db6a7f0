/*
 * Handles the pointer, drag and menu input of a box's tab strip. A press notes the tab and whether
 * it may move; inside the bar QTabBar reorders it, and once the pointer leaves the bar
 * startTabDrag() packs the box id and index into a drag. The receiving bar's dropEvent() parses
 * that payload and emits tabDropped(). Closing, renaming and moving a tab between boxes are only
 * requested by signals, so the work is up to their receivers. Icon drags go to the list on the
 * current page, which relies on the parent being a QTabWidget.
 */
#include "dovrel/boxes/chrome/DVBoxTabBar.h"

#include "dovrel/boxes/chrome/DVTabBarStyle.h"
#include "platform/gui/NestedLoop.h"
#include "platform/gui/WidgetStyle.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/core/base/DropUtil.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/ui/IconTitleFont.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

// buildTabDragData() writes under this format and the drop handlers look for it.
const char kBoxTabMime[] = "application/x-dovrel-box-tab";

namespace {

int dragFrom(const QMimeData *data)
{
    // The mark is a property of the QMimeData object, not part of its data; a drag without it
    // reads as 0.
    return data ? data->property("drag-from").toInt() : 0;
}

} // namespace

// A scale of zero or below counts as 1.0, here and in setScale().
DVBoxTabBar::DVBoxTabBar(QWidget *parent, double scale) : QTabBar(parent), scale_(scale > 0 ? scale : 1.0)
{
    setAcceptDrops(true);
    setDrawBase(false);
    setMovable(true);
    setMouseTracking(true);
    font_ = iconTitleFontPx(scale_, 12);
    setFont(font_);
    // Not a child of the bar: its scroll buttons use it until they are gone.
    style_ = new DVTabBarStyle(nullptr);
    setStyleForLife(this, style_);
}

void DVBoxTabBar::setTextPalette(const BoxTextPalette &palette)
{
    style_->setTextPalette(palette);
    // The palette lives in the style, so the bar has to be told to repaint.
    update();
}

const BoxTextPalette &DVBoxTabBar::textPalette() const
{
    return style_->textPalette();
}

void DVBoxTabBar::setScale(double scale)
{
    scale_ = scale > 0 ? scale : 1.0;
    font_ = iconTitleFontPx(scale_, 12);
    setFont(font_);
    update();
}

bool DVBoxTabBar::isSystemTab(int index) const
{
    // The flag is one bit of the tab's integer data; a tab without data counts as an ordinary one.
    return index >= 0 && index < count() && (tabData(index).toInt() & kSystemTabBit) != 0;
}

QMimeData *DVBoxTabBar::buildTabDragData(int index) const
{
    // Null means that this tab cannot be dragged: no such index, a bar without a box id, or a
    // system tab. Otherwise the caller owns the result.
    if (index < 0 || index >= count() || boxId_.isEmpty() || isSystemTab(index)) {
        return nullptr;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("box"), boxId_);
    payload.insert(QStringLiteral("index"), index);
    const QWidget *tabWidget = parentWidget();
    // The box is the parent of the tab widget that holds this bar. Without it the payload carries
    // no size, which parseTabPayload() does not ask for.
    if (tabWidget && tabWidget->parentWidget()) {
        const QSize box = tabWidget->parentWidget()->size();
        payload.insert(QStringLiteral("w"), box.width());
        payload.insert(QStringLiteral("h"), box.height());
    }
    auto *data = new QMimeData;
    // Keys come out sorted: box, h, index, w.
    data->setData(QLatin1String(kBoxTabMime), QJsonDocument(payload).toJson(QJsonDocument::Compact));
    data->setProperty("drag-from", kDragFromBoxTab);
    return data;
}

void DVBoxTabBar::startTabDrag(int index)
{
    QMimeData *data = buildTabDragData(index);
    if (!data) {
        return;
    }
    // The drag takes over the mime data, and Qt disposes of the drag object after exec(), so
    // neither is deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap pixmap = grab(tabRect(index));
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    diagLog(DiagCategory::Interaction, QStringLiteral("[drag] box tab start box=%1 index=%2").arg(boxId_).arg(index));
    dragging_ = true;
    // The drop may take this bar's box away (its last tab moved out) while
    // the drag's loop still runs.
    const QPointer<DVBoxTabBar> alive(this);
    drag->exec(Qt::MoveAction);
    if (alive) {
        dragging_ = false;
    }
}

bool DVBoxTabBar::parseTabPayload(const QByteArray &bytes, QString &boxId, int &index)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Malformed JSON leaves both outputs untouched; past this point they are overwritten even when
    // the result is false. A payload with "index":"2" holds a string, so index becomes -1 and the
    // payload is refused.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    const QJsonObject object = doc.object();
    boxId = object.value(QStringLiteral("box")).toString();
    const QJsonValue at = object.value(QStringLiteral("index"));
    index = at.isDouble() ? at.toInt() : -1;
    return !boxId.isEmpty() && index >= 0;
}

int DVBoxTabBar::dropIndexAt(const QPoint &pos) const
{
    const int index = tabAt(pos);
    if (index < 0) {
        return count();
    }
    const QRect r = tabRect(index);
    // For tab 2 reaching from x 100 to 179 the middle is 139: a drop at 150 gives 3, behind it,
    // and one at 120 gives 2, in front of it. A drop beside the tabs appends.
    return (r.left() + r.right()) / 2 < pos.x() ? index + 1 : index;
}

QMenu *DVBoxTabBar::buildContextMenu(int index)
{
    if (index < 0 || index >= count() || isSystemTab(index)) {
        return nullptr;
    }
    auto *menu = new QMenu(this);
    // A locked box still answers the click, with one disabled entry that says why nothing can be
    // chosen.
    if (locked_) {
        menu->addAction(tr("盒子已锁定"))->setEnabled(false);
        return menu;
    }
    // The menu's loop lets the tabs change (another window takes one, a
    // tab is moved): a choice goes to the tab the menu was opened on, found
    // again by its page, and to none when that tab is gone.
    const auto *tabs = qobject_cast<QTabWidget *>(parentWidget());
    // The pointer turns null when the page is deleted, and indexOf() gives -1 when the page has
    // moved to another tab widget; both end in no signal.
    const QPointer<QWidget> page = tabs ? tabs->widget(index) : nullptr;
    const auto indexNow = [this, page, index] {
        // Looked up again at the time of the choice. Without a tab widget there is no page to
        // follow, so the old index is used while it is still in range.
        const auto *owner = qobject_cast<QTabWidget *>(parentWidget());
        if (!owner) {
            return index < count() ? index : -1;
        }
        return page ? owner->indexOf(page) : -1;
    };
    connect(menu->addAction(tr("解散此格子")), &QAction::triggered, this, [this, indexNow] {
        if (const int now = indexNow(); now >= 0) {
            emit closeTabRequested(now);
        }
    });
    connect(menu->addAction(tr("重命名格子")), &QAction::triggered, this, [this, indexNow] {
        if (const int now = indexNow(); now >= 0) {
            emit renameTabRequested(now);
        }
    });
    return menu;
}

void DVBoxTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressPos_ = QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
        pressedIndex_ = tabAt(pressPos_);
        // A press beside the tabs gives index -1, which is no system tab, so this can be true
        // without a tab; mouseMoveEvent() checks the index as well.
        dragAllowed_ = !(isSystemTab(pressedIndex_) || locked_);
        pressed_ = true;
    }
    QTabBar::mousePressEvent(event);
}

void DVBoxTabBar::mouseMoveEvent(QMouseEvent *event)
{
    // Returning before QTabBar sees the move is what keeps a system tab, or any tab of a locked
    // box, in its place.
    if (pressed_ && !dragAllowed_) {
        return; // no reordering either
    }
    if (pressed_) {
        // QTabBar may already have shifted the pressed tab to another slot, so the index follows
        // the pointer; between tabs the last one is kept.
        const int under = tabAt(event->pos());
        if (under >= 0) {
            pressedIndex_ = under;
        }
    }
    // Inside the bar a move only reorders. The drag needs both the platform's start distance and a
    // pointer outside the bar's rectangle.
    if (pressed_ && dragAllowed_ && !dragging_ && (event->buttons() & Qt::LeftButton) && pressedIndex_ >= 0 &&
        (event->pos() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
        !rect().contains(event->pos())) {
        // Cleared before the drag's loop runs, as no release will arrive to do it. The bar may be
        // deleted during that loop, so members are touched afterwards only if it is still alive.
        pressed_ = false;
        const QPointer<DVBoxTabBar> alive(this);
        startTabDrag(pressedIndex_);
        if (alive) {
            settleMovedTab(event->pos());
        }
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void DVBoxTabBar::settleMovedTab(const QPoint &pos)
{
    // The tab followed the pointer inside the bar until the drag took over;
    // the drag swallowed the release, so the bar ends that move itself and
    // the tab slides back into its slot, whether the drag was dropped or
    // cancelled with Escape.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Calls the base class directly, since only QTabBar's own move has to be ended.
    QTabBar::mouseReleaseEvent(&release);
}

void DVBoxTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    pressed_ = false;
    QTabBar::mouseReleaseEvent(event);
}

void DVBoxTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = tabAt(event->pos());
    if (event->button() == Qt::LeftButton && index >= 0) {
        // Swallowed: these tabs cannot be renamed, and the click is not passed on as a press
        // either.
        if (isSystemTab(index) || locked_) {
            return;
        }
        // Ends the press state, so that pointer moves during the renaming do not start a drag.
        dragging_ = false;
        pressed_ = false;
        emit renameTabRequested(index);
        event->accept();
        return;
    }
    // QWidget's default treats the double click as a press, so it comes back through
    // mousePressEvent().
    QWidget::mouseDoubleClickEvent(event);
}

QSize DVBoxTabBar::minimumTabSizeHint(int index) const
{
    const QSize hint = tabSizeHint(index);
    // The width to which a crowded bar may squeeze a tab: at scale 1.5 it is 72, while a tab that
    // wants only 60 keeps 60.
    return QSize(std::min(hint.width(), static_cast<int>(std::lround(48 * scale_))), hint.height());
}

void DVBoxTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
}

void DVBoxTabBar::contextMenuEvent(QContextMenuEvent *event)
{
    // Beside the tabs and on a system tab there is no menu.
    QMenu *menu = buildContextMenu(tabAt(event->pos()));
    if (!menu) {
        return;
    }
    diagLog(DiagCategory::Interaction, QStringLiteral("[menu] box tab box=%1").arg(boxId_));
    // A child of the bar: it goes with the bar (the box removed meanwhile).
    const auto owned = platform::LoopWindow<QMenu>::adopt(menu);
    platform::runMenu(owned.get(), event->globalPos(), this);
}

// Sorts a drag of files: 100 leads to dropFromDesktop(), 200 to dropFromSiblingList(), and 0 means
// that it is not handled as an icon drag.
int DVBoxTabBar::iconDragKind(const QDropEvent *event) const
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls()) {
        return 0;
    }
    const int from = dragFrom(data);
    if (from == 100) {
        return 100;
    }
    if (from == 200) {
        const auto *source = qobject_cast<const DeskBoxList *>(event->source());
        const auto *tabs = qobject_cast<const QTabWidget *>(parentWidget());
        const QWidget *page = tabs ? tabs->currentWidget() : nullptr;
        // Pages of one tab widget share a parent, so this accepts lists of the same box only; a
        // list from another box yields 0.
        if (source && page && source->parentWidget() == page->parentWidget()) {
            return 200;
        }
    }
    return 0;
}

void DVBoxTabBar::selectTabAt(const QPoint &pos)
{
    const int index = tabAt(pos);
    auto *tabs = qobject_cast<QTabWidget *>(parentWidget());
    if (index >= 0 && index != currentIndex()) {
        // Switching through the tab widget, since dropEvent() takes its current page as the
        // target.
        if (tabs) {
            tabs->setCurrentIndex(index);
        } else {
            setCurrentIndex(index);
        }
    }
}

// Shared by enter and move. An icon drag opens the tab under the pointer, so the user can reach a
// page that was hidden; a tab drag switches nothing.
bool DVBoxTabBar::acceptKnownDrag(QDropEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(kBoxTabMime))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return true;
    }
    const int kind = iconDragKind(event);
    if (kind == 0) {
        return false;
    }
    selectTabAt(event->pos());
    event->setDropAction(kind == 200 ? Qt::MoveAction : desktopDropAction(event));
    event->accept();
    return true;
}

void DVBoxTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    // The lock refuses foreign tabs only; icons may still be dropped on a locked box.
    if (locked_ && event->mimeData()->hasFormat(QLatin1String(kBoxTabMime))) {
        event->ignore();
        return;
    }
    if (!acceptKnownDrag(event)) {
        // Qt sends no move events after a refused enter, so an unknown drag is accepted here
        // without an action and turned down in dragMoveEvent().
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void DVBoxTabBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptKnownDrag(event)) {
        event->ignore();
    }
}

void DVBoxTabBar::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    const bool tabData = data->hasFormat(QLatin1String(kBoxTabMime));
    if (tabData && locked_) {
        event->ignore();
        return;
    }
    const int kind = iconDragKind(event);
    if (kind != 0) {
        // A desktop drop selects its tab once more, because the current page receives the files.
        // For 200 the page opened during the move stays the target.
        if (kind == 100) {
            selectTabAt(event->pos());
        }
        const auto *tabs = qobject_cast<const QTabWidget *>(parentWidget());
        if (auto *list = qobject_cast<DeskBoxList *>(tabs ? tabs->currentWidget() : nullptr)) {
            if (kind == 100) {
                QStringList paths = urlsToNativePaths(data->urls());
                // Empty entries are taken out, so the list gets only real path strings.
                paths.removeAll(QString());
                list->dropFromDesktop(paths, desktopDropAction(event), QPoint());
            } else {
                list->dropFromSiblingList(qobject_cast<DeskBoxList *>(event->source()), QPoint());
            }
        }
        // Accepted even when the current page is no DeskBoxList; nothing is transferred then.
        event->setDropAction(kind == 200 ? Qt::MoveAction : desktopDropAction(event));
        event->accept();
        return;
    }
    if (!tabData) {
        return;
    }
    QString sourceBox;
    int sourceIndex = -1;
    if (!parseTabPayload(data->data(QLatin1String(kBoxTabMime)), sourceBox, sourceIndex)) {
        event->ignore();
        return;
    }
    // An insertion position from 0 to count(), not the index of a tab. When the tab comes from
    // this same bar it is still counted, so a receiver that removes it first has to allow for the
    // shift.
    const int at = dropIndexAt(event->pos());
    diagLog(DiagCategory::Interaction, QStringLiteral("[drop] box tab from=%1:%2 to=%3:%4")
                                           .arg(sourceBox)
                                           .arg(sourceIndex)
                                           .arg(boxId_)
                                           .arg(at));
    emit tabDropped(sourceBox, sourceIndex, boxId_, at);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

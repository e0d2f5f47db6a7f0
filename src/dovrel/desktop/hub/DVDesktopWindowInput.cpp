// The hub as the desktop's icon view: hover, clicks, Ctrl and Shift
// selection, the rubber band, double-click launching and hiding, the context
// menus and the keyboard commands.
#include "dovrel/desktop/hub/DVDesktopWindow.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/startup/FakeWindow.h"
#include "dovrel/core/ui/PaintedOutline.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/verbs/DeleteFailureBox.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <chrono>

namespace {

// Milliseconds from the steady clock, which does not jump when the system time is set. The value
// has no calendar meaning; it serves to measure the gap between two calls, as mouseReleaseEvent
// does with lastDblClickTick_.
qint64 tickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString flagBit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A drag up or to the left puts the second corner before the first, which gives a negative width
// or height. normalized() swaps the edges, so the band is a proper rectangle whichever way the
// pointer went.
QRect bandBetween(const QPoint &a, const QPoint &b)
{
    return QRect(a, b).normalized();
}

bool badgeHit(const DeskGridItem *item, const QPoint &pos)
{
    return showSelectBadge() && item->badgeRect.contains(pos);
}

// Changes the state bit alone and repaints nothing: the caller has to call update() afterwards.
// The cast before ~ makes the mask a full 32-bit unsigned value, so the other state bits are kept.
void setSelected(DeskGridItem *item, bool on)
{
    if (on) {
        item->state |= DeskGridItem::kStateSelected;
    } else {
        item->state &= ~std::uint32_t(DeskGridItem::kStateSelected);
    }
}

QStringList selectedPaths(const QList<DeskGridItem *> &items)
{
    QStringList paths;
    for (const DeskGridItem *item : items) {
        // An item without a path has no file to act on, so it drops out here. A selection made up
        // of such items alone gives an empty list, which callers must expect.
        if (!item->path.isEmpty()) {
            paths << item->path;
        }
    }
    return paths;
}

} // namespace

// Tells whether a point on the screen belongs to the layer itself and not to a widget lying on it.
// A child that lets the mouse through does not count as cover, so the search goes on inside it
// until it meets a child that takes the mouse or runs out of children.
bool DVDesktopWindow::isBareLayerAt(const QPoint &global) const
{
    QWidget *child = childAt(mapFromGlobal(global));
    while (child) {
        if (!child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            return false;
        }
        child = child->childAt(child->mapFromGlobal(global));
    }
    return true;
}

// Goes from the point to the grid cell and tests that cell's item alone. A point inside the cell
// but outside the item's hitRect is empty desktop, and while the icons are hidden no item can be
// hit. The result may be null.
DeskGridItem *DVDesktopWindow::itemHitAt(const QPoint &pos) const
{
    if (!itemManager_ || itemManager_->iconsHidden) {
        return nullptr;
    }
    const DeskGridInfo *cell = itemManager_->CellAt(pos);
    DeskGridItem *item = cell ? cell->item : nullptr;
    return item && item->hitRect.contains(pos) ? item : nullptr;
}

// Builds the text for the interaction log: the widget, then the child under the point, and so on
// downwards, joined by " > ". It stops after 8 widgets, which keeps a log line short in a deep
// tree.
QString DVDesktopWindow::describeWidgetChain(QWidget *widget, const QPoint &global)
{
    QStringList parts;
    QWidget *w = widget;
    while (w && parts.size() < 8) {
        const QRect g = w->geometry();
        parts << QStringLiteral("%1(obj='%2' vis=%3 geom=%4,%5 %6x%7 transp=%8)")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), flagBit(w->isVisible()))
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(flagBit(w->testAttribute(Qt::WA_TransparentForMouseEvents)));
        QWidget *child = w->childAt(w->mapFromGlobal(global));
        if (!child || child == w) {
            break;
        }
        w = child;
    }
    return parts.join(QStringLiteral(" > "));
}

// Finds the item under the pointer and moves the hover state to it. With useItemRects the item
// manager's ItemAt decides alone; otherwise an expanded label of a selected item comes first and
// the ordinary cell hit second. At most one item is recorded in hoverItem, and leaveEvent clears
// it.
void DVDesktopWindow::updateHover(const QPoint &pos, bool useItemRects)
{
    if (!itemManager_) {
        return;
    }
    DeskGridItem *hover = nullptr;
    if (useItemRects) {
        hover = itemManager_->ItemAt(pos);
    } else if (expandSelectedLabel()) {
        // A selected item's fullHitRect is tried before the cell lookup, because itemHitAt would
        // give the point to the item of whichever cell lies there. Items without a cell are passed
        // over.
        for (DeskGridItem *item : qAsConst(itemManager_->items)) {
            if (item->cell && item->IsSelected() && item->fullHitRect.isValid() && item->fullHitRect.contains(pos)) {
                hover = item;
                break;
            }
        }
    }
    if (!hover && !useItemRects) {
        hover = itemHitAt(pos);
    }
    DeskGridItem *old = itemManager_->hoverItem;
    // The old and the new item are repainted only when the hover really changes, so moving the
    // pointer within one item costs no painting.
    if (hover != old) {
        if (old) {
            old->state &= ~std::uint32_t(DeskGridItem::kStateHover);
            update(old->PaintedBounds());
        }
        if (hover) {
            hover->state |= DeskGridItem::kStateHover;
            update(hover->PaintedBounds());
        }
        itemManager_->hoverItem = hover;
    }
    if (hover) {
        setToolTip(hover->toolTip);
    } else {
        setToolTip(QString());
        QToolTip::hideText();
    }
}

// With no button held this drives the hover. With the left button held after a press on the layer,
// the place of the press decides what the move means: on an item it is a drag, on empty desktop a
// rubber band.
void DVDesktopWindow::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->pos();
    if (e->buttons() == Qt::NoButton) {
        if (isBareLayerAt(e->globalPos())) {
            updateHover(pos, false);
        } else {
            QWidget::mouseMoveEvent(e);
        }
        return;
    }
    if (!pressOnLayer_ || !(e->buttons() & Qt::LeftButton) || !itemManager_) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    // With hidden icons the band is still drawn, but nothing is selected by it.
    if (itemManager_->iconsHidden) {
        setOverlay(rubberBand, bandBetween(pressPoint_, pos), rubberBandLook());
        return;
    }
    // The item is looked up at the press point, not under the pointer, so a fast move that has
    // already left the icon still drags it. Until the drag distance is reached the move is
    // swallowed and no band starts. With a distance of 10, a move of 6 across and 3 down does
    // nothing, while 6 and 4 starts the drag.
    if (DeskGridItem *item = itemHitAt(pressPoint_)) {
        if ((pos - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            endRubberBand();
            StartItemDrag(item);
        }
        return;
    }
    const QRect band = bandBetween(pressPoint_, pos);
    const QRect changed = itemManager_->SelectInRect(band);
    // The changed area is widened by one pixel on each side for the repaint. A null rectangle has
    // to stay null: widened the same way it would turn into a real 2 by 2 area at the origin.
    setOverlay(rubberBand, band, rubberBandLook(), changed.isNull() ? QRect() : changed.adjusted(-1, -1, 1, 1));
}

// Selects a run of cells in grid order between the pressed item and the present selection, and
// deselects everything outside it. With items 3 and 7 selected, pressing 1 gives 1 to 7, pressing
// 9 gives 3 to 9, and pressing 5 gives 5 to 7, so 3 is let go. With nothing selected, or an item
// without a cell, nothing changes.
void DVDesktopWindow::selectShiftRange(DeskGridItem *item)
{
    int first = -1;
    int last = -1;
    // The first and last selected ids are taken in the order of the walk, so cellOrder must run by
    // rising orderId for them to be the ends of the selection.
    for (const DeskGridInfo *cell : qAsConst(itemManager_->cellOrder)) {
        if (cell->item && cell->item->IsSelected()) {
            if (first < 0) {
                first = cell->orderId;
            }
            last = cell->orderId;
        }
    }
    if (first < 0 || !item->cell) {
        return;
    }
    const int c = item->cell->orderId;
    int from = 0;
    int to = 0;
    if (c < last) {
        from = c;
        to = last;
    } else if (first < c) {
        from = first;
        to = c;
    } else {
        // Reached when the pressed item is itself the whole selection, so first, last and c are
        // equal and there is nothing to extend.
        return;
    }
    for (const DeskGridInfo *cell : qAsConst(itemManager_->cellOrder)) {
        if (cell->item) {
            setSelected(cell->item, cell->orderId >= from && cell->orderId <= to);
        }
    }
}

void DVDesktopWindow::mousePressEvent(QMouseEvent *e)
{
    // Cleared before any test, so that a press which turns out to belong to a child cannot leave
    // an earlier value behind and let the next move draw a band.
    pressOnLayer_ = false;
    const QPoint pos = e->pos();
    const QPoint global = e->globalPos();
    if (!isBareLayerAt(global) || !itemManager_) {
        diagLog(DiagCategory::Interaction, QStringLiteral("[press] ignored reason=not-desktop screen=%1,%2 app=%3,%4 btn=%5 hit=%6")
                                               .arg(global.x())
                                               .arg(global.y())
                                               .arg(pos.x())
                                               .arg(pos.y())
                                               .arg(int(e->button()))
                                               .arg(describeWidgetChain(this, global)));
        QWidget::mousePressEvent(e);
        return;
    }
    pressOnLayer_ = true;
    if (itemManager_->iconsHidden) {
        if (e->buttons() & Qt::LeftButton) {
            pressPoint_ = pos;
            pressHitSelected_ = false;
            update();
        }
        QWidget::mousePressEvent(e);
        return;
    }
    DeskGridItem *item = itemHitAt(pos);
    const QString grid = item && item->cell ? QStringLiteral(" grid=%1,%2#%3")
                                                  .arg(item->cell->row)
                                                  .arg(item->cell->column)
                                                  .arg(item->cell->orderId)
                                            : QString();
    // The item's name goes in with the last call, which fills %6 to %9 in one pass. A file name
    // that contains something like "%7" is therefore logged as it is and not filled in.
    diagLog(DiagCategory::Interaction, QStringLiteral("[press] screen=%1,%2 app=%3,%4 btn=%5 item='%6'%7 hidden=%8 selected=%9")
                                           .arg(global.x())
                                           .arg(global.y())
                                           .arg(pos.x())
                                           .arg(pos.y())
                                           .arg(int(e->button()))
                                           .arg(item ? item->name : QStringLiteral("-"), grid,
                                                flagBit(itemManager_->iconsHidden), flagBit(item && item->IsSelected())));
    if (e->buttons() & Qt::LeftButton) {
        pressPoint_ = pos;
        pressHitSelected_ = false;
        if (item) {
            const bool badge = badgeHit(item, pos);
            if (item->IsSelected()) {
                // Remembers that the item was selected before this press. The release needs this
                // to tell a second click, which may rename, from the click that first selected the
                // item.
                pressHitSelected_ = true;
                // The badge of a selected item takes just that item out of the selection. The
                // release over the badge then returns early, so it does not select the item again.
                if (badge) {
                    setSelected(item, false);
                    update();
                    return;
                }
            }
            if (e->modifiers() & Qt::ShiftModifier) {
                selectShiftRange(item);
            } else if (e->modifiers() & Qt::ControlModifier) {
                // Ctrl toggles on release.
            } else if (!item->IsSelected()) {
                // A press on the badge adds the item to the selection; a press elsewhere on an
                // unselected item replaces the selection. An item already selected keeps the
                // others selected too, so they still are when a drag starts; the release narrows
                // the selection to the one.
                if (!badge) {
                    itemManager_->CancelAllSelectItems();
                }
                setSelected(item, true);
            }
        }
        // A right press on an unselected item makes it the sole selection before the menu opens;
        // one on a selected item leaves a group selection whole.
        update();
    } else if ((e->buttons() & Qt::RightButton) && item && !item->IsSelected()) {
        itemManager_->CancelAllSelectItems();
        setSelected(item, true);
        update();
    }
    QWidget::mousePressEvent(e);
}

// Finishes what the press began, in a fixed order: an open band first, then the badge, Ctrl,
// Shift, a plain click on an item and last a click on empty desktop. The first case that fits
// decides.
void DVDesktopWindow::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->pos();
    if (!isBareLayerAt(e->globalPos()) || !itemManager_) {
        // A band released over a box or a window on the layer ends there too.
        if (e->button() == Qt::LeftButton) {
            endRubberBand();
        }
        pressOnLayer_ = false;
        QWidget::mouseReleaseEvent(e);
        return;
    }
    if (itemManager_->iconsHidden) {
        if (e->button() == Qt::LeftButton) {
            pressPoint_ = QPoint();
            endRubberBand();
        }
        QWidget::mouseReleaseEvent(e);
        return;
    }
    DeskGridItem *item = itemHitAt(pos);
    if (e->button() == Qt::LeftButton) {
        pressPoint_ = QPoint();
        const Qt::KeyboardModifiers mods = e->modifiers();
        // A release that ends a band is not a click, even with an item under the pointer: the
        // selection made by the band stays.
        if (!rubberBand.isNull()) {
            endRubberBand();
        } else if (item && badgeHit(item, pos)) {
            return;
        } else if (item && (mods & Qt::ControlModifier)) {
            setSelected(item, !item->IsSelected());
        } else if (item && (mods & Qt::ShiftModifier)) {
            // The range was chosen on press.
        } else if (item) {
            const QList<DeskGridItem *> selected = itemManager_->GetSelectedItems();
            // The second click renames only if the item was selected before the press, is the sole
            // selection, may be renamed and was clicked on its label. A click on its picture does
            // not count.
            const bool secondClick = pressHitSelected_ && selected.size() == 1 && selected.front() == item &&
                                     item->labelRect.contains(pos) && (item->attributes & kAttrCanRename) != 0;
            if (secondClick) {
                // The release that follows a double click also looks like a second click. With the
                // double click at 5000 ms, a release at 5080 is only 80 ms later and opens no
                // editor.
                if (qAbs(tickMs() - lastDblClickTick_) > 200) {
                    RenameItem(item);
                }
                // The item must not be used after RenameItem, whose editor runs an event loop in
                // which the item may go.
                update();
                return;
            }
            itemManager_->CancelAllSelectItems();
            setSelected(item, true);
        } else if (!(mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))) {
            itemManager_->CancelAllSelectItems();
        }
        update();
        return;
    }
    if (e->button() == Qt::RightButton) {
        if (!item) {
            itemManager_->CancelAllSelectItems();
        }
        update();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void DVDesktopWindow::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QPoint pos = e->pos();
    DeskGridItem *item = nullptr;
    if (itemManager_ && !itemManager_->iconsHidden) {
        const DeskGridInfo *cell = itemManager_->CellAt(pos);
        if (cell && cell->item && cell->item->hitRect.contains(pos)) {
            item = cell->item;
        }
    }
    if (item) {
        // Noted before the item is opened, for the release that is still to come.
        lastDblClickTick_ = tickMs();
        OpenItem(item);
    } else if (e->button() == Qt::LeftButton && dblClickHideIcons_ && itemManager_) {
        itemManager_->iconsHidden = !itemManager_->iconsHidden;
    }
    // Qt sends the second press of a double click as this event and not as a press, so the press
    // state is set by handing it on. mousePressEvent sees the new iconsHidden value, and it looks
    // the item up afresh, as OpenItem may have run a message box meanwhile.
    mousePressEvent(e);
}

void DVDesktopWindow::OpenItem(DeskGridItem *item)
{
    QString why;
    if (!item || item->Open(quintptr(launchOwnerWindow), &why)) {
        return;
    }
    // Taken before the box's loop: the item may be gone when it returns.
    const QString name = item->name;
    // On a window marked as the desktop layer the box gets no parent; elsewhere it belongs to this
    // widget.
    QWidget *parent = window()->property("dvDesktopLayer").toBool() ? nullptr : this;
    const QString text = why.isEmpty()
                             ? tr("无法启动「%1」。\n\n可能是文件已被移动或删除，或者该程序自身启动失败。\n"
                                  "可以到文件管理器里双击同一个快捷方式确认一下。")
                                   .arg(name)
                             : tr("无法打开「%1」。\n\n%2").arg(name, why);
    hubPrompts().warn(parent, tr("打开失败"), text);
}

// The menu has no parent and is deleted when it closes, so the caller must show it and must not
// keep the pointer. Passing this as the connection's context drops the action's handler if the
// window goes first.
QMenu *DVDesktopWindow::buildHiddenIconsMenu()
{
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *show = menu->addAction(tr("显示桌面图标"));
    connect(show, &QAction::triggered, this, [this] {
        if (itemManager_) {
            itemManager_->iconsHidden = false;
        }
        update();
    });
    return menu;
}

void DVDesktopWindow::contextMenuEvent(QContextMenuEvent *e)
{
    const QPoint global = e->globalPos();
    if (!isBareLayerAt(global)) {
        diagLog(DiagCategory::Interaction, QStringLiteral("[menu] ignored child-chain at %1,%2: %3")
                                               .arg(global.x())
                                               .arg(global.y())
                                               .arg(describeWidgetChain(this, global)));
        // A child that shows no menu of its own (a box's title, an empty part
        // of its tab bar, a floating window's frame) shows none: the request
        // ends here and never reaches the host's menu.
        e->accept();
        return;
    }
    // Kept in the layer's own coordinates, while the menus are placed by the global point.
    // CreateFromTemplate and CreateNewObject read it later to place the new item where the menu
    // was opened.
    lastMenuPos_ = e->pos();
    diagLog(DiagCategory::Interaction, QStringLiteral("[menu] desktop at %1,%2 hit=%3")
                                           .arg(global.x())
                                           .arg(global.y())
                                           .arg(describeWidgetChain(this, global)));
    if (itemManager_ && itemManager_->iconsHidden) {
        platform::runMenu(buildHiddenIconsMenu(), global, this); // it deletes itself when it closes
    } else if (DeskGridItem *item = itemHitAt(e->pos())) {
        desktopMenu_->ShowItemMenu(item, global);
    } else {
        desktopMenu_->ShowDesktopContextMenu(global);
    }
}

void DVDesktopWindow::leaveEvent(QEvent *e)
{
    if (itemManager_ && itemManager_->hoverItem) {
        itemManager_->hoverItem->state &= ~std::uint32_t(DeskGridItem::kStateHover);
        itemManager_->hoverItem = nullptr;
        update();
    }
    QWidget::leaveEvent(e);
}

// Watches events and passes them on through the base class. A left release seen here ends the
// press even when another widget receives it, so later moves cannot go on with a band or a drag.
bool DVDesktopWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        pressOnLayer_ = false;
    }
    // A spontaneous hide comes from the window system, such as a minimised window, and leaves the
    // focus alone. The widget check makes the cast below valid.
    if (e->type() == QEvent::Hide && !e->spontaneous() && watched->isWidgetType()) {
        keepFocusFromHiddenWidget(static_cast<QWidget *>(watched));
    }
    return QWidget::eventFilter(watched, e);
}

void DVDesktopWindow::keepFocusFromHiddenWidget(QWidget *hidden)
{
    // A widget on the layer (a box, a widget, a note, an editor in one) that
    // goes while it has the keyboard gives it back to what holds it: its
    // nearest ancestor that takes the focus, at last the layer itself. Left
    // to itself the window would hand it on to its next widget, which may be
    // a note the user never picked, and what they type next would go there.
    QWidget *focus = QApplication::focusWidget();
    // Nothing to do unless the focus is on the hidden widget or inside it, and that widget lies on
    // this layer. isAncestorOf is false across windows, so a separate window on top is left alone.
    if (!focus || hidden == this || !isAncestorOf(hidden) || (focus != hidden && !hidden->isAncestorOf(focus))) {
        return;
    }
    for (QWidget *holder = hidden->parentWidget(); holder; holder = holder->parentWidget()) {
        // The layer is accepted without the other tests. As it is known to be an ancestor, the
        // climb ends here at the latest.
        if (holder == this || (holder->isVisible() && holder->isEnabled() && holder->focusPolicy() != Qt::NoFocus)) {
            holder->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Needs itemManager_ to be set, which keyPressEvent checks before calling. Items that must stay
// are taken out first, so the question and the deletion both work on the same reduced list.
void DVDesktopWindow::DeleteSelected(bool permanent)
{
    // What its folder keeps is told at once, before any question.
    const QStringList paths =
        itemsThatMayGoOrSay(FileAction::Delete, selectedPaths(itemManager_->GetSelectedItems()), nullptr);
    if (paths.isEmpty()) {
        return;
    }
    // Deleting for good cannot be undone: ask first. The Trash can be emptied later.
    if (permanent && !hubPrompts().confirmPermanentDelete(this, paths)) {
        return;
    }
    deleteFilesSayingWhy(paths, permanent, this, this);
}

void DVDesktopWindow::keyPressEvent(QKeyEvent *e)
{
    if (!itemManager_) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Keys on the number pad carry a modifier of their own. Without it the comparisons with
    // NoModifier below see just what the user holds down.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // Has to come before the Cut test: Shift+Delete is also a standard key for Cut on some
    // platforms, and here it means deleting for good.
    if (e->key() == Qt::Key_Delete) {
        DeleteSelected((mods & Qt::ShiftModifier) != 0);
    } else if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Copy)) {
        const bool cut = e->matches(QKeySequence::Cut);
        const QStringList selected = selectedPaths(itemManager_->GetSelectedItems());
        // A cut item is moved away by the paste: what cannot leave is told now.
        const QStringList paths = cut ? itemsThatMayGoOrSay(FileAction::Move, selected, nullptr) : selected;
        // A cut whose items must all stay leaves the clipboard as it was. If one of three must
        // stay, the other two are cut.
        if (!cut || !paths.isEmpty() || selected.isEmpty()) {
            setClipboardFiles(paths, cut);
        }
        update();
    } else if (e->matches(QKeySequence::Paste)) {
        PasteFiles();
    } else if (e->key() == Qt::Key_F2 && mods == Qt::NoModifier) {
        const QList<DeskGridItem *> selected = itemManager_->GetSelectedItems();
        if (!selected.isEmpty()) {
            // With several items selected, F2 renames the first in the order GetSelectedItems
            // gives.
            RenameItem(selected.front());
        }
    } else if (e->key() == Qt::Key_F5 && mods == Qt::NoModifier) {
        OnRefreshDesktop();
    } else if (e->key() == Qt::Key_A && (mods & Qt::ControlModifier)) {
        if (itemManager_->SelectAllItems() > 0) {
            update();
        }
        QWidget::keyPressEvent(e);
    } else if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // Escape lets go of whatever is selected.
        if (itemManager_->CancelAllSelectItems() > 0) {
            update();
        }
    } else {
        QWidget::keyPressEvent(e);
    }
}

void DVDesktopWindow::keyReleaseEvent(QKeyEvent *e)
{
    QWidget::keyReleaseEvent(e);
}

// Resizing at the box's edges and outside file drops on the box.
#include "dovrel/boxes/chrome/BoxDropOverlay.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/boxes/window/DVBoxWindow.h"
#include "dovrel/core/base/DropUtil.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/verbs/FileActionGuard.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QThreadPool>
#include <QTimer>

namespace {

// Turns mouse input at the box's rim into resizing, and files dragged in from outside into moves
// or links on the desktop. Mouse events reach handleResizeInput by two ways, the box's own
// handlers and the event filter on other widgets; edgeAt picks the edge at the press and resizeTo
// follows the pointer until the release. For a drag, dragMoveEvent shows the overlay, keeps it
// over the current page and records the half under the pointer in dropChoice_. dropEvent acts on
// that choice, so it must read it before the overlay is hidden.
Qt::CursorShape cursorForEdge(int edge)
{
    switch (edge) {
    case kEdgeTop:
    case kEdgeBottom:
        return Qt::SizeVerCursor;
    case kEdgeLeft:
    case kEdgeRight:
        return Qt::SizeHorCursor;
    case kEdgeTopLeft:
    case kEdgeBottomRight:
        return Qt::SizeFDiagCursor;
    case kEdgeTopRight:
    case kEdgeBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

int DVBoxWindow::edgeAt(const QPoint &pos) const
{
    if (isLocked() || isFolded()) {
        return kNoEdge;
    }
    // Each band is six pixels wide: in a box 800 wide, x from 0 to 5 is left and 794 to 799 is
    // right.
    const int m = kResizeMargin;
    const bool left = pos.x() <= m;
    const bool right = pos.x() >= width() - 1 - m;
    const bool top = pos.y() <= m;
    const bool bottom = pos.y() >= height() - 1 - m;
    // Corners are tested before sides, since a point in a corner also lies on two sides.
    if (top && left) {
        return kEdgeTopLeft;
    }
    if (top && right) {
        return kEdgeTopRight;
    }
    if (bottom && left) {
        return kEdgeBottomLeft;
    }
    if (bottom && right) {
        return kEdgeBottomRight;
    }
    if (top) {
        return kEdgeTop;
    }
    if (bottom) {
        return kEdgeBottom;
    }
    if (left) {
        return kEdgeLeft;
    }
    if (right) {
        return kEdgeRight;
    }
    return kNoEdge;
}

void DVBoxWindow::updateCursor(const QPoint &pos)
{
    const int edge = edgeAt(pos);
    const Qt::CursorShape shape = cursorForEdge(edge);
    // This runs on every hover move, so the cursor is set only when its shape changes.
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
    // The title bar gets the shape too, as a cursor of its own would hide the box's; away from the
    // edges it goes back to inheriting.
    if (titleBar_ && titleBar_->geometry().contains(pos)) {
        if (edge == kNoEdge) {
            titleBar_->unsetCursor();
        } else {
            titleBar_->setCursor(shape);
        }
    }
}

// Returns true when the event is used up. For a child widget the filter then withholds it; the
// box's own handlers ignore the result.
bool DVBoxWindow::handleResizeInput(QWidget *source, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) {
            return false;
        }
        // The source can be any filtered widget, so the point goes through global coordinates into
        // the box's.
        const int edge = edgeAt(mapFromGlobal(e->globalPos()));
        if (source == this) {
            pressed_ = true;
        }
        if (edge == kNoEdge) {
            return false;
        }
        resizing_ = true;
        resized_ = false;
        edge_ = edge;
        pressPos_ = e->globalPos();
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if ((e->buttons() & Qt::LeftButton) && resizing_) {
            resizeTo(e->globalPos());
            return true;
        }
        // A move with no button held ends a resize whose release never arrived.
        if (e->buttons() == Qt::NoButton) {
            resizing_ = false;
            const QPoint pos = mapFromGlobal(e->globalPos());
            updateCursor(pos);
            // At an edge the child under the pointer does not get the hover move, so it cannot
            // react where a press would resize.
            return source != this && edgeAt(pos) != kNoEdge;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) {
            return false;
        }
        const bool was = resizing_;
        resizing_ = false;
        pressed_ = false;
        // The child never saw the press that began the resize, so the release is kept from it as
        // well.
        return was && source != this;
    }
    case QEvent::Enter:
        if (source != this && !resizing_) {
            updateCursor(mapFromGlobal(QCursor::pos()));
        }
        return false;
    default:
        return false;
    }
}

// Moves the sides that belong to edge_ to the pointer. Each side is checked against the minimum on
// its own; one that would go too far stays where it was while the other can still follow.
void DVBoxWindow::resizeTo(const QPoint &globalPos)
{
    const QPoint p = parentWidget() ? parentWidget()->mapFromGlobal(globalPos) : globalPos;
    QRect r = geometry();
    const bool top = edge_ == kEdgeTop || edge_ == kEdgeTopLeft || edge_ == kEdgeTopRight;
    const bool bottom = edge_ == kEdgeBottom || edge_ == kEdgeBottomLeft || edge_ == kEdgeBottomRight;
    const bool left = edge_ == kEdgeLeft || edge_ == kEdgeTopLeft || edge_ == kEdgeBottomLeft;
    const bool right = edge_ == kEdgeRight || edge_ == kEdgeTopRight || edge_ == kEdgeBottomRight;
    int edges = 0;
    if (top && r.bottom() - p.y() >= kMinHeight) {
        r.setTop(p.y());
    }
    if (bottom && p.y() - r.top() >= kMinHeight) {
        r.setBottom(p.y());
    }
    // With the right side at 1000, a pointer at 360 leaves 640 and is taken, while 361 leaves 639
    // and is not.
    if (left && r.right() - p.x() >= kMinWidth) {
        r.setLeft(p.x());
    }
    if (right && p.x() - r.left() >= kMinWidth) {
        r.setRight(p.x());
    }
    // Tells the snapping which sides are being dragged.
    edges |= left ? SnapLeft : 0;
    edges |= right ? SnapRight : 0;
    edges |= top ? SnapTop : 0;
    edges |= bottom ? SnapBottom : 0;
    setGeometry(snapResizedRect(this, r, edges));
    resized_ = true;
}

bool DVBoxWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // The box's own events are left out here, as its mouse handlers already pass them on;
    // otherwise they would be handled twice.
    if (widget && widget != this && handleResizeInput(widget, event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DVBoxWindow::mousePressEvent(QMouseEvent *event)
{
    handleResizeInput(this, event);
    QWidget::mousePressEvent(event);
}

void DVBoxWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press, so a quick second press at an edge
    // must start a resize here.
    handleResizeInput(this, event);
    QWidget::mouseDoubleClickEvent(event);
}

void DVBoxWindow::mouseMoveEvent(QMouseEvent *event)
{
    handleResizeInput(this, event);
    QWidget::mouseMoveEvent(event);
}

void DVBoxWindow::mouseReleaseEvent(QMouseEvent *event)
{
    handleResizeInput(this, event);
    QWidget::mouseReleaseEvent(event);
}

// ---- outside file drops ----

bool DVBoxWindow::isOutsideFileDrag(const QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    // A drag without the "drag-from" property reads as 0 and so counts as coming from outside.
    return data && data->hasUrls() && data->property("drag-from").toInt() == 0;
}

// Builds the overlay and its timers at the first drag. While it is already showing, further calls
// change nothing, so the choice survives from one drag move to the next.
void DVBoxWindow::showDropOverlay()
{
    if (!dropOverlay_) {
        dropOverlay_ = new BoxDropOverlay(this);
        // The overlay only paints; the pointer input stays with the box.
        dropOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
        dropOverlay_->setFocusPolicy(Qt::NoFocus);
        dropOverlay_->hide();
        dropPoll_ = new QTimer(this);
        dropPoll_->setInterval(200);
        // Catches a drag that ended without a leave or a drop reaching the box: once the left
        // button is up, the overlay goes.
        connect(dropPoll_, &QTimer::timeout, this, [this] {
            if (!(QApplication::mouseButtons() & Qt::LeftButton)) {
                hideDropOverlay();
            }
        });
        dropLeave_ = new QTimer(this);
        dropLeave_->setSingleShot(true);
        connect(dropLeave_, &QTimer::timeout, this, &DVBoxWindow::hideDropOverlay);
    }
    if (dropOverlay_->isHidden()) {
        dropOverlay_->scale = scale_;
        dropChoice_ = -1;
        dropOverlay_->hoveredZone = -1;
        placeDropOverlay();
        dropOverlay_->show();
        dropOverlay_->raise();
        dropPoll_->start();
    }
}

void DVBoxWindow::placeDropOverlay()
{
    if (!dropOverlay_) {
        return;
    }
    dropOverlay_->scale = scale_;
    QWidget *page = tabWidget_ ? tabWidget_->currentWidget() : nullptr;
    // Covers the current page if it is visible, else the space below the tab bar inside the
    // border, else the whole box.
    if (page && page->isVisible()) {
        dropOverlay_->setGeometry(QRect(page->mapTo(this, QPoint(0, 0)), page->size()));
    } else if (tabWidget_ && tabWidget_->isVisible()) {
        const QRect bar(tabWidget_->tabBar()->mapTo(this, QPoint(0, 0)), tabWidget_->tabBar()->size());
        dropOverlay_->setGeometry(QRect(QPoint(borderWidth_, bar.bottom() + 1),
                                        QPoint(width() - 1 - borderWidth_, height() - 1 - borderWidth_)));
    } else {
        dropOverlay_->setGeometry(rect());
    }
}

void DVBoxWindow::hideDropOverlay()
{
    // Both timers are created together, so one test covers the two.
    if (dropPoll_) {
        dropPoll_->stop();
        dropLeave_->stop();
    }
    if (dropOverlay_) {
        dropOverlay_->hide();
        dropOverlay_->hoveredZone = -1;
    }
    dropChoice_ = -1;
}

// Needs the overlay to exist and be placed, since the halves are measured on it. Choice 0 links, 1
// moves.
void DVBoxWindow::updateDropChoice(const QPoint &boxPos)
{
    const int x = boxPos.x() - dropOverlay_->x();
    // The halves meet around a gap of 4 pixels, split at its middle: with a width of 404, (404 - 1
    // - 4) / 2 + 2 = 201, so x = 200 is still left and 201 is right.
    const int choice = x >= (dropOverlay_->width() - 1 - 4) / 2 + 2 ? 1 : 0;
    if (choice != dropChoice_) {
        dropChoice_ = choice;
        dropOverlay_->hoveredZone = choice;
        dropOverlay_->update();
    }
}

void DVBoxWindow::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void DVBoxWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isOutsideFileDrag(event)) {
        event->ignore();
        return;
    }
    // The drag is over the box again, so a pending hide from an earlier leave is called off.
    if (dropLeave_) {
        dropLeave_->stop();
    }
    showDropOverlay();
    QTabBar *bar = tabWidget_->tabBar();
    const int tab = bar->tabAt(bar->mapFrom(this, event->pos()));
    // Resting on another tab opens it, so that files can be dropped into a list that was not
    // showing.
    if (tab >= 0 && tab != tabWidget_->currentIndex()) {
        tabWidget_->setCurrentIndex(tab);
    }
    // The page may just have changed, and the choice is measured on the overlay, so placing comes
    // first.
    placeDropOverlay();
    updateDropChoice(event->pos());
    // Where the source does not offer the wanted action, copy is shown if offered; the choice, not
    // this action, decides what the drop does.
    const Qt::DropAction wanted = dropChoice_ == 1 ? Qt::MoveAction : Qt::LinkAction;
    if (event->possibleActions() & wanted) {
        event->setDropAction(wanted);
    } else if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
}

void DVBoxWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    // A leave can come while the pointer is still inside the box. The overlay then waits 120 ms,
    // and a drag move in that time keeps it from flickering.
    if (dropOverlay_ && dropOverlay_->isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))) {
        dropLeave_->start(120);
    } else {
        hideDropOverlay();
    }
    QWidget::dragLeaveEvent(event);
}

void DVBoxWindow::dropEvent(QDropEvent *event)
{
    if (!isOutsideFileDrag(event)) {
        event->ignore();
        return;
    }
    QStringList paths = urlsToNativePaths(event->mimeData()->urls());
    paths.removeAll(QString());
    // Read before hideDropOverlay, which resets it to -1.
    const int choice = dropChoice_;
    hideDropOverlay();
    if (choice == -1 || paths.isEmpty()) {
        event->ignore();
        return;
    }
    // The source is told copy even for a move: a source told move may delete its files itself,
    // while here the box carries the move out.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    auto *list = qobject_cast<DeskBoxList *>(tabWidget_->currentWidget());
    IBoxHub *hub = boxHub();
    if (!list || !hub) {
        return;
    }
    FileActionInfo action;
    action.notify = hub->newFileNotify();
    // The drop point is handed on in the list's coordinates, not the box's.
    action.pos = list->mapFrom(this, event->pos());
    action.setReceiver(list);
    const QString folder = desktopFolderPath();
    if (choice == 1) {
        // What its folder keeps, or a Desktop that takes nothing new, is said
        // once the drop is over; the rest moves.
        QWidget *parent = messageParentFor(list);
        const QStringList going = itemsThatMayGoOrSay(FileAction::Move, paths, parent, SayWhen::Queued);
        // The folder is asked only about the items that may leave their place, and one call then
        // moves them together.
        if (folderTakesThemOrSay(FileAction::Move, going, folder, parent, SayWhen::Queued) && !going.isEmpty()) {
            async::CopyFiles(going, folder, true, &action);
        }
    } else if (folderTakesThemOrSay(FileAction::Link, paths, folder, messageParentFor(list), SayWhen::Queued)) {
        // Each link is a task of its own on the shared pool, so they need not finish in the order
        // of the paths.
        for (const QString &path : paths) {
            QThreadPool::globalInstance()->start(new async::CreateLinkTask(path, folder, action));
        }
    }
}

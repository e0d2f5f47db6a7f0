// The tab's own mouse and key handling: a second click on a selected item's
// label renames it, a double click opens it, and the delete, copy and cut
// keys act on the selected files. Everything else is the list's standard
// behaviour.
#include "dovrel/boxes/list/DeskBoxList.h"

#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/verbs/DeleteFailureBox.h"
#include "dovrel/items/verbs/FileActionGuard.h"

#include <QPointer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace {

// Turns mouse and key events into renames, launches, deletes and clipboard changes. A press
// records whether the item under it was already selected, and the release reads that to tell a
// rename click from a first click, so the press must run its check before the base class moves the
// selection. Keys gather the selected paths, drop the empty ones and ask which files may go before
// acting. Events not consumed here go on to QListWidget.
QPoint roundedPos(const QMouseEvent *event)
{
    return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

QStringList nonEmpty(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths) {
        if (!path.isEmpty()) {
            out << path;
        }
    }
    return out;
}

} // namespace

void DeskBoxList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressPoint_ = roundedPos(event);
        const QListWidgetItem *it = itemAt(pressPoint_);
        // Read before the base class call below, which may select the item: read afterwards, a
        // first click on a label would already count as one on a selected item.
        pressOnSelected_ = it && it->isSelected();
        diagLog(DiagCategory::Interaction, QStringLiteral("[press] box item='%1' viewport=%2,%3 selected=%4")
                                               .arg(it ? it->text() : QStringLiteral("-"))
                                               .arg(pressPoint_.x())
                                               .arg(pressPoint_.y())
                                               .arg(it && it->isSelected() ? 1 : 0));
    }
    QListWidget::mousePressEvent(event);
    // Lets the press travel on to the parent widget after the list has handled it.
    event->ignore();
}

void DeskBoxList::mouseMoveEvent(QMouseEvent *event)
{
    QListWidget::mouseMoveEvent(event);
}

QRect DeskBoxList::renameHitBox(const QListWidgetItem *it, const BoxGridItem &record) const
{
    const QRect r = visualItemRect(it);
    // Outside the small view the record holds its label rectangle relative to the item's corner,
    // so it only has to be moved to where the row stands now, scrolling included.
    if (viewType_ != kBoxSmallView) {
        return record.renameRect.translated(r.topLeft());
    }
    const int iconWidth = iconSize_.width();
    const QRect area(QPoint(r.left() + iconWidth + 5, r.top()), QPoint(r.right() - 1, r.bottom() - 1));
    const QRect measured = fontMetrics().boundingRect(area, Qt::TextSingleLine, record.name);
    const int w = measured.width();
    const int h = measured.height();
    // In the small view the box is measured from the text. With a row at 0,0 that is 24 high, a 16
    // wide icon and text of 50 by 15, it starts at x 21, y (24 - 15 - 3) / 2 = 3, and is 60 by 17.
    return QRect(r.left() + iconWidth + 5, r.top() + (r.height() - h - 3) / 2, w + 10, h + 2);
}

void DeskBoxList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = roundedPos(event);
        QListWidgetItem *it = itemAt(p);
        const BoxGridItem *record = recordOf(it);
        // All must hold: selected before the press and still selected now, with a record, and the
        // release inside the label. A release on the icon falls through to the base class.
        if (it && it->isSelected() && pressOnSelected_ && record && renameHitBox(it, *record).contains(p)) {
            renameItem(it);
            return;
        }
    }
    QListWidget::mouseReleaseEvent(event);
    event->ignore();
}

void DeskBoxList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = roundedPos(event);
    QListWidgetItem *it = itemFromIndex(indexAt(p));
    if (!it) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // From here the base class is not called, so its doubleClicked and activated signals do not
    // follow from this event.
    BoxGridItem *record = recordOf(it);
    if (!record) {
        return;
    }
    platform::Error error = platform::kOk;
    QString why;
    // A launch that was cancelled is not reported as a failure.
    if (!launchBoxItem(*record, error, &why) && error != platform::kCancelled) {
        showLaunchFailure(this, record->name, why);
    }
}

void DeskBoxList::onItemActivated(QListWidgetItem *it)
{
    BoxGridItem *record = recordOf(it);
    if (!record) {
        return;
    }
    platform::Error error = platform::kOk;
    QString why;
    if (!launchBoxItem(*record, error, &why)) {
        showLaunchFailure(this, record->name, why);
    }
}

void DeskBoxList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        // What its folder keeps is told at once, before any question.
        const QStringList paths =
            itemsThatMayGoOrSay(FileAction::Delete, nonEmpty(selectedPaths()), messageParentFor(this));
        const bool permanent = (event->modifiers() & Qt::ShiftModifier) != 0;
        // The question waits in a loop of its own: a list gone meanwhile (its
        // box or tab closed) deletes nothing.
        const QPointer<DeskBoxList> alive(this);
        // An empty list ends the test before any question. Without Shift the delete goes ahead
        // unasked; with Shift it needs the confirmation.
        const bool go = !paths.isEmpty() && (!permanent || confirmPermanentDelete(messageParentFor(this), paths));
        if (!alive) {
            return;
        }
        if (go) {
            deleteFilesSayingWhy(paths, permanent, this, messageParentFor(this));
        }
        setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool cut = event->matches(QKeySequence::Cut);
    if (cut || event->matches(QKeySequence::Copy)) {
        const QStringList selected = nonEmpty(selectedPaths());
        // A cut item is moved away by the paste: what cannot leave is told now.
        const QStringList paths =
            cut ? itemsThatMayGoOrSay(FileAction::Move, selected, messageParentFor(this)) : selected;
        // A copy sets the clipboard whatever is selected. A cut of three files of which one may
        // leave puts that one there; if none may, the clipboard keeps what it had.
        if (!cut || !paths.isEmpty() || selected.isEmpty()) {
            setClipboardFiles(paths, cut);
        }
        viewport()->update();
        return;
    }
    // Consumed without the base class, so the key is not handled as a paste anywhere further up.
    if (event->matches(QKeySequence::Paste)) {
        return; // a box tab does not paste
    }
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        const QList<QListWidgetItem *> selected = selectedItems();
        if (!selected.isEmpty()) {
            // With several items selected only the first one in selectedItems() is renamed.
            renameItem(selected.first());
        }
        return;
    }
    // With nothing selected, Escape goes to the base class instead.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !selectedItems().isEmpty()) {
        // Escape lets go of whatever is selected.
        clearSelection();
        return;
    }
    QListWidget::keyPressEvent(event);
}

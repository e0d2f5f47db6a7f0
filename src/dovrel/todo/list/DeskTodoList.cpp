// The task list's construction, mouse and key handling, inline title editor,
// tool tips and empty state.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/list/TodoItemDelegate.h"
#include "dovrel/todo/list/TodoRowZones.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>


namespace {

// The zones of the row at `index`, from the data it was built with.
TodoRowZones zonesOfRow(const DeskTodoList *list, const QModelIndex &index)
{
    // Mouse presses, double clicks and the placing of the title editor all take their zones from
    // here, so they agree with each other. A progress text that is not empty is the sign that the
    // task has subtasks.
    TodoRowFlags flags;
    flags.hasChildren = !index.data(ProgressRole).toString().isEmpty();
    flags.hasRepeat = index.data(RepeatRuleRole).toInt() != 0;
    flags.hasFile = !index.data(FilePathRole).toString().isEmpty();
    flags.dueRoom = todoDueRoom(list->font(), list->scale);
    // visualRect is in viewport coordinates, the same as the positions in the mouse events, so the
    // zones can be compared with them directly.
    return todoRowZones(list->visualRect(index), list->scale, index.data(DepthRole).toInt(), flags);
}

QRect grown(const QRect &rect, int by)
{
    return rect.adjusted(-by, -by, by, by);
}

// The expander zone as clicks see it: 1 px wider on each side, 2 px taller.
QRect expanderHitRect(const QRect &expander)
{
    return expander.adjusted(-1, -2, 1, 2);
}

} // namespace

DeskTodoList::DeskTodoList(QWidget *parent, DVTodoManager *manager_, double scale_)
    : QListWidget(parent), manager(manager_), scale(scale_)
{
    // The style sheet below selects by this name; with another name its rules would not apply.
    setObjectName(QStringLiteral("DeskTodoList"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // The font also decides the width kept for the due time in zonesOfRow, so it affects where
    // clicks land.
    setFont(iconTitleFontPx(scale, 12));
    setStyleSheet(
        QStringLiteral(
            "QListWidget#DeskTodoList{border:0px;background:rgba(0,0,0,0);color:rgb(238,238,238);}"
            "QListWidget#DeskTodoList::item:selected{background:rgba(120,180,240,60);border:0px;}"
            "QScrollBar:vertical{width:%1px;background:rgba(0,0,0,40);margin:0px;}"
            "QScrollBar::handle:vertical{width:%2px;background:rgba(255,255,255,60);min-height:%3px;}"
            "QScrollBar::handle:vertical:hover{background:rgba(255,255,255,110);}"
            "QScrollBar::add-line:vertical{height:0px;width:0px;}"
            "QScrollBar::sub-line:vertical{height:0px;width:0px;}"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background:rgba(245,245,245,0);}")
            .arg(todoScaled(8, scale))
            .arg(todoScaled(4, scale))
            .arg(todoScaled(24, scale)));
    // setItemDelegate does not take ownership; the parent given here deletes the delegate together
    // with the list.
    delegate = new TodoItemDelegate(this);
    delegate->scale = scale;
    delegate->rowHeight = todoScaled(30, scale);
    setItemDelegate(delegate);
    // The manager may be null, which is why the handlers test it before each use. With `this` as
    // context the connection ends when the list is destroyed.
    if (manager) {
        // The program's end (or a save before a logout) takes the title being typed.
        connect(manager, &DVTodoManager::sigSavingAll, this, [this] { endTitleEdit(true); });
    }
}

void DeskTodoList::setStatusFilter(int filter)
{
    // As in the two setters below, setting the current value again does nothing and spares a
    // rebuild.
    if (filter != statusFilter) {
        statusFilter = filter;
        rebuild();
    }
}

void DeskTodoList::setSearchText(const QString &text)
{
    if (text != searchText) {
        searchText = text;
        rebuild();
    }
}

void DeskTodoList::setTagFilter(const std::set<std::string> &tagIds)
{
    if (tagIds != tagFilter) {
        tagFilter = tagIds;
        rebuild();
    }
}

void DeskTodoList::setLocked(bool locked_)
{
    locked = locked_;
    // The delegate holds its own copy of the flag, so both must be set together.
    delegate->locked = locked_;
}

void DeskTodoList::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    QModelIndex index = indexAt(p);
    if (!index.isValid()) {
        // A left press on empty space starts dragging the window, also while the list is locked.
        // The base class still gets the press for its own selection handling.
        if (event->button() == Qt::LeftButton) {
            draggingWindow = true;
            emit sigDragBegin(event->globalPos());
        }
        QListWidget::mousePressEvent(event);
        return;
    }
    // A press elsewhere first saves the open title. That can rebuild the rows, so the index from
    // before is looked up again and may no longer hit a row.
    if (titleEditor && !titleEditor->geometry().contains(p)) {
        endTitleEdit(true);
        index = indexAt(p);
        if (!index.isValid()) {
            event->accept();
            return;
        }
    }
    // The id is copied out because the actions below can rebuild the list, after which the index
    // must not be used.
    const QString id = index.data(TodoIdRole).toString();
    const bool hasChildren = !index.data(ProgressRole).toString().isEmpty();
    const bool repeating = index.data(RepeatRuleRole).toInt() != 0;
    const TodoRowZones z = zonesOfRow(this, index);
    // The zones are tested in a fixed order, and where enlarged zones overlap the first match
    // wins.
    if (!locked && hasChildren && expanderHitRect(z.expander).contains(p)) {
        const std::string key = id.toStdString();
        // erase returns 0 when the id was not in the set, so each click switches between collapsed
        // and expanded.
        if (!collapsedIds.erase(key)) {
            collapsedIds.insert(key);
        }
        rebuild();
        event->accept();
        return;
    }
    if (!locked && repeating && grown(z.repeat, 2).contains(p)) {
        editRepeat(id);
        event->accept();
        return;
    }
    // In a locked list the press reaches only the base class, and none of the task actions below
    // can run.
    if (locked) {
        QListWidget::mousePressEvent(event);
        return;
    }
    // The note zone reacts only when there is a note; otherwise the press goes on to the other
    // zones.
    if (!index.data(NoteRole).toString().isEmpty() && grown(z.note, 3).contains(p)) {
        editNote(id);
    } else if (z.priority.contains(p)) {
        if (manager) {
            // Steps through 0, 1, 2, 3 and back to 0: from 3, (3 + 1) % 4 is 0.
            manager->SetTodoPriority(id.toStdString(), (taskPriority(id) + 1) % 4);
        }
    } else if (grown(z.check, 3).contains(p)) {
        if (manager && findTask(id)) {
            manager->SetTodoDone(id.toStdString(), !isTaskDone(id), true);
        }
    } else if (grown(z.remove, 3).contains(p)) {
        if (manager) {
            manager->DeleteTodo(id.toStdString(), true);
        }
    } else if (z.due.contains(p)) {
        showDueMenu(id, event->globalPos());
    } else {
        // Presses outside the controls, including those on the file zone, go to the base class for
        // selection. The file opens on a double click.
        QListWidget::mousePressEvent(event);
        return;
    }
    event->accept();
}

void DeskTodoList::mouseMoveEvent(QMouseEvent *event)
{
    if (draggingWindow) {
        // Global positions are sent because the list may move with the window during the drag,
        // which would shift local ones.
        emit sigDragMove(event->globalPos());
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void DeskTodoList::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of any button ends the drag, and the base class does not see that release.
    if (draggingWindow) {
        draggingWindow = false;
        emit sigDragEnd();
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void DeskTodoList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    const QModelIndex index = indexAt(p);
    if (!index.isValid()) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Accepted before the lock is tested, so a double click on a row of a locked list is consumed
    // without effect.
    event->accept();
    if (locked) {
        return;
    }
    const QString id = index.data(TodoIdRole).toString();
    const TodoRowZones z = zonesOfRow(this, index);
    if (!index.data(FilePathRole).toString().isEmpty() && grown(z.file, 3).contains(p)) {
        openTaskFile(id);
        return;
    }
    // Qt delivers press, release, double click, so the first press has already worked the control.
    // The second click must neither repeat that nor open the editor. The repeat and expander zones
    // count only when the row has them.
    const bool inZone = grown(z.check, 3).contains(p) || grown(z.remove, 3).contains(p) ||
                        grown(z.file, 3).contains(p) || z.due.contains(p) || z.priority.contains(p) ||
                        grown(z.note, 3).contains(p) ||
                        (index.data(RepeatRuleRole).toInt() != 0 && grown(z.repeat, 2).contains(p)) ||
                        (!index.data(ProgressRole).toString().isEmpty() && expanderHitRect(z.expander).contains(p));
    if (!inZone) {
        beginTitleEdit(index);
    }
}

void DeskTodoList::keyPressEvent(QKeyEvent *event)
{
    // While a title is being edited, Delete, F2 and Return have no task meaning here, so a key
    // that reaches the list cannot delete the selected tasks.
    if (titleEditor) {
        QListWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        if (!locked && manager) {
            // The ids are collected before anything is deleted, since a deletion can rebuild the
            // list and leave the selected items' pointers dangling.
            QStringList ids;
            for (const QListWidgetItem *item : selectedItems()) {
                ids << item->data(TodoIdRole).toString();
            }
            for (const QString &id : ids) {
                manager->DeleteTodo(id.toStdString(), true);
            }
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F2 || (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)) {
        if (!locked && currentIndex().isValid()) {
            beginTitleEdit(currentIndex());
        }
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DeskTodoList::beginTitleEdit(const QModelIndex &index)
{
    if (!index.isValid() || !manager) {
        return;
    }
    // Drops an edit still open without saving it. It must come before the next line because it
    // clears editingId.
    closeTitleEditor();
    editingId = index.data(TodoIdRole).toString();
    // A child of the viewport, so the title zone can be used as its geometry unchanged.
    titleEditor = new QLineEdit(viewport());
    titleEditor->setText(index.data(Qt::DisplayRole).toString());
    titleEditor->selectAll();
    titleEditor->setStyleSheet(QStringLiteral(
        "QLineEdit{background:rgba(255,255,255,235);color:rgb(30,30,30);border:1px solid rgba(120,180,240,200);}"));
    titleEditor->setGeometry(zonesOfRow(this, index).title);
    titleEditor->show();
    titleEditor->setFocus(Qt::OtherFocusReason);
    // From here on eventFilter sees the editor's keys and its loss of focus, which end the edit.
    titleEditor->installEventFilter(this);
}

void DeskTodoList::closeTitleEditor()
{
    if (titleEditor) {
        // Hiding a focused editor makes it lose focus. With the filter still installed, that would
        // call endTitleEdit again in the middle of closing.
        titleEditor->removeEventFilter(this);
        titleEditor->hide();
        // Deleted later because this can run inside the editor's own key or focus event, when the
        // object is still in use.
        titleEditor->deleteLater();
        titleEditor = nullptr;
    }
    editingId.clear();
}

void DeskTodoList::endTitleEdit(bool commit)
{
    // Makes the call harmless when nothing is being edited, as when sigSavingAll arrives without
    // an open editor.
    if (!titleEditor) {
        return;
    }
    // Text and id are taken before the editor is closed, since closing clears both.
    const QString text = titleEditor->text().trimmed();
    const QString id = editingId;
    closeTitleEditor();
    // An empty or blank title is not saved, and the task keeps its old one. The manager is called
    // last, when the editor is already gone, because the change can rebuild the rows.
    if (commit && !text.isEmpty() && manager) {
        manager->SetTodoTitle(id.toStdString(), text);
    }
}

bool DeskTodoList::eventFilter(QObject *watched, QEvent *event)
{
    if (titleEditor && watched == titleEditor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                endTitleEdit(true);
                // Returning true keeps the key from the line edit, which has just been closed.
                return true;
            }
            if (key == Qt::Key_Escape) {
                endTitleEdit(false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the editor saves, unlike Escape. False lets the editor still handle its own
            // focus event; it exists until the deferred deletion.
            endTitleEdit(true);
            return false;
        }
    }
    return QListWidget::eventFilter(watched, event);
}

void DeskTodoList::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    // The hint is drawn only when there are no rows, over what the base class has painted.
    if (count() > 0) {
        return;
    }
    QString text;
    // A search text takes precedence over the status filter, so an empty search result is not
    // reported as a lack of open or finished tasks.
    if (!searchText.trimmed().isEmpty()) {
        text = tr("没有匹配的任务");
    } else if (statusFilter == 1) {
        text = tr("没有未完成的任务");
    } else if (statusFilter == 2) {
        text = tr("没有已完成的任务");
    } else {
        text = tr("还没有任务，在下面输入框添加");
    }
    // In a scroll area the paint event belongs to the viewport, so the painter must be opened on
    // it and not on the list itself.
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(QColor(140, 140, 145));
    const QRect area(0, viewport()->height() / 4, viewport()->width(), 30);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, text);
}

void DeskTodoList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        const QString id = index.data(TodoIdRole).toString();
        // A row without an id stands for no task and gets the base class's handling. On a task's
        // row of a locked list no menu appears.
        if (id.isEmpty()) {
            QListWidget::contextMenuEvent(event);
        } else if (!locked) {
            showTaskMenu(id, event->globalPos());
        }
        return;
    }
    // Beside the rows there is a menu only while something is selected.
    if (!selectedItems().isEmpty()) {
        showArchiveMenu(event->globalPos());
    }
}

bool DeskTodoList::viewportEvent(QEvent *event)
{
    // Help events for the rows arrive at the viewport, with positions that indexAt can use
    // directly.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            QString text = index.data(Qt::ToolTipRole).toString();
            const QStringList names = index.data(TagNamesRole).toStringList();
            if (!names.isEmpty()) {
                const QString joined = names.join(QStringLiteral(", "));
                // The tag names are added only if the tip lacks them in this joined form: with
                // tags "a" and "b", a tip already containing "a, b" stays as it is.
                if (!text.contains(joined)) {
                    if (!text.isEmpty()) {
                        text += QLatin1Char('\n');
                    }
                    text += tr("标签：%1").arg(joined);
                }
            }
            if (!text.isEmpty()) {
                // Titles, notes and tag names are plain text: shown escaped, never as markup.
                QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpacePre),
                                   viewport());
                // Stops here so that the base class does not show its own tip for the row. Without
                // any text the event goes on to it.
                return true;
            }
        }
    }
    return QListWidget::viewportEvent(event);
}

#pragma once
// The task list of one to-do list inside the to-do window: one row per shown
// task in tree order, indented by depth, filtered by status, search text and
// tags, with collapsible subtasks, click zones on each row, an inline title
// editor, and a press on empty space that drags the window. It reads task
// copies from the manager and calls its operations; the window rebuilds it
// when the manager reports a change. GUI thread only.
#include <QListWidget>

#include <cstdint>
#include <set>
#include <string>

class DVTodoManager;
class QDateTime;
class QLineEdit;
class TodoItemDelegate;
struct JSTodoNode;
class QDate;

// The text under the repeat dialog's fields.
QString repeatDescriptionText(int rule, int interval, int endType, int count, std::int64_t endDate);

// The first Monday after `today` (a week on when today is a Monday).
QDate nextMondayAfter(const QDate &today);

class DeskTodoList : public QListWidget {
    Q_OBJECT
public:
    DeskTodoList(QWidget *parent, DVTodoManager *manager, double scale);

    void rebuild();
    void setStatusFilter(int filter);
    void setSearchText(const QString &text);
    void setTagFilter(const std::set<std::string> &tagIds);
    void setLocked(bool locked);

    // Row commands (due and repeat, task menu, tags, subtasks, note, linked
    // file, archive).
    virtual void showDueMenu(const QString &id, const QPoint &globalPos);
    virtual bool editRepeat(const QString &id);
    virtual void showTaskMenu(const QString &id, const QPoint &globalPos);
    virtual void showArchiveMenu(const QPoint &globalPos);
    virtual void showTagMenu(const QString &id, const QPoint &globalPos);
    virtual void addSubtask(const QString &id);
    virtual void editNote(const QString &id);
    virtual void openTaskFile(const QString &id);
    virtual void linkFile(const QString &id);

    // Task look-ups by id: the empty value when no task has it.
    QString taskFilePath(const QString &id) const;
    int taskPriority(const QString &id) const;
    bool isTaskDone(const QString &id) const;

    // The due date-time dialog: true and the chosen value on OK.
    bool askDueDateTime(QDateTime &value);

    // The parent of this list's dialogs: none on the desktop layer.
    QWidget *dialogParent();

    void beginTitleEdit(const QModelIndex &index);
    void endTitleEdit(bool commit);

    DVTodoManager *manager = nullptr;
    std::string listId;
    int statusFilter = 0; // 0 all, 1 open, 2 done
    QString searchText;
    std::set<std::string> tagFilter;
    std::set<std::string> collapsedIds;
    TodoItemDelegate *delegate = nullptr;
    QLineEdit *titleEditor = nullptr;
    QString editingId;
    bool locked = false;
    bool draggingWindow = false;
    const double scale;

signals:
    void sigDragBegin(const QPoint &globalPos);
    void sigDragMove(const QPoint &globalPos);
    void sigDragEnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void addTaskRows(const JSTodoNode &task, int depth);
    void addTaskRow(const JSTodoNode &task, int depth);
    bool hasMatchingDescendant(const JSTodoNode &task, int level) const;
    bool matchesFilter(const JSTodoNode &task) const;
    QString taskToolTip(const JSTodoNode &task) const;
    QStringList tagColors(const JSTodoNode &task) const;
    QStringList tagNames(const JSTodoNode &task) const;
    const JSTodoNode *findTask(const QString &id) const;
    void closeTitleEditor();
    int directSubtaskCount(const std::string &todoId) const;
};

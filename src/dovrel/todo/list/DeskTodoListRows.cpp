// Building the rows of the task list: filters, row data, tool tips, look-ups
// and the row commands.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/core/desktop/BoxManager.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/list/TodoItemDelegate.h"
#include "dovrel/todo/manager/TodoRepeatText.h"
#include "platform/gui/NestedLoop.h"

#include <QDateTime>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <QFileInfo>

namespace {

// Fallback colours for tags that have no colour of their own. tagColors picks one by the tag's
// position in the manager's tag vector modulo 8, so the number of entries here and that 8 have to
// change together.
const char *const kTagPalette[] = {"#e05252", "#e08a3c", "#d8c23c", "#5cb85c",
                                   "#3cb0a8", "#4a90d9", "#8a6fd0", "#b0b0b0"};

// Values outside 1 to 3, zero and negatives included, fall through to the default word, so a task
// without a priority still gets a readable tool tip line.
QString priorityWord(int priority)
{
    switch (priority) {
    case 1:
        return DeskTodoList::tr("低");
    case 2:
        return DeskTodoList::tr("中");
    case 3:
        return DeskTodoList::tr("高");
    default:
        return DeskTodoList::tr("普通");
    }
}

} // namespace

// Throws away the rows and builds them anew from the manager. The loop starts from tasks without a
// parent; subtasks are reached through addTaskRows. With no manager the list simply stays empty.
void DeskTodoList::rebuild()
{
    clear();
    if (!manager) {
        return;
    }
    const std::vector<JSTodoNode> tasks = manager->GetTodosOfList(listId);
    // Ids of tags that no longer exist leave the filter first. A filter holding nothing but such
    // an id would otherwise fail each task in matchesFilter and empty the list. erase returns the
    // next iterator, which keeps the loop valid while it removes.
    for (auto it = tagFilter.begin(); it != tagFilter.end();) {
        it = manager->FindTag(*it) ? std::next(it) : tagFilter.erase(it);
    }
    for (const JSTodoNode &task : tasks) {
        if (task.parent_id.empty()) {
            addTaskRows(task, 0);
        }
    }
}

// Adds rows depth first, a parent directly before its children. A task that fails the filter still
// gets a row when something below it matches, so the match keeps its place in the tree. Each child
// is tested again in its own call, so siblings that do not match stay out.
void DeskTodoList::addTaskRows(const JSTodoNode &task, int depth)
{
    if (!matchesFilter(task) && !hasMatchingDescendant(task, 0)) {
        return;
    }
    addTaskRow(task, depth);
    // A collapsed task keeps its own row; only the walk into its children is skipped.
    if (collapsedIds.count(task.todo_id)) {
        return;
    }
    for (const JSTodoNode &child : manager->GetChildren(task.todo_id)) {
        addTaskRows(child, depth + 1);
    }
}

// Stops at the first match. The level starts at 0 and the search gives up above 32, so it looks at
// most 33 generations down and the recursion ends even if parent links form a loop.
bool DeskTodoList::hasMatchingDescendant(const JSTodoNode &task, int level) const
{
    if (!manager || level > 32) {
        return false;
    }
    for (const JSTodoNode &child : manager->GetChildren(task.todo_id)) {
        if (matchesFilter(child) || hasMatchingDescendant(child, level + 1)) {
            return true;
        }
    }
    return false;
}

// The status, search and tag filters must all let the task pass. Status 1 hides done tasks, 2
// hides open ones, and other values hide neither. The search text may occur in the title or in the
// linked file path, in either case of letters.
bool DeskTodoList::matchesFilter(const JSTodoNode &task) const
{
    if ((statusFilter == 1 && task.is_done) || (statusFilter == 2 && !task.is_done)) {
        return false;
    }
    const QString search = searchText.trimmed();
    if (!search.isEmpty() && !task.title.contains(search, Qt::CaseInsensitive) &&
        !QString::fromStdString(task.file_path).contains(search, Qt::CaseInsensitive)) {
        return false;
    }
    // One shared tag is enough. Under a tag filter a task without tags is hidden, while an empty
    // filter puts no condition on tags.
    if (!tagFilter.empty()) {
        for (const std::string &tagId : task.tag_ids) {
            if (tagFilter.count(tagId)) {
                return true;
            }
        }
        return false;
    }
    return true;
}

// Copies what painting needs into the item's roles, so the delegate has no need of the manager.
// There is no null check here because rebuild returns early without a manager.
void DeskTodoList::addTaskRow(const JSTodoNode &task, int depth)
{
    auto *item = new QListWidgetItem(task.title);
    const std::int64_t due = manager->EffectiveDueTime(task.todo_id);
    const QString filePath = QString::fromStdString(task.file_path);
    const bool hasChildren = manager->HasChildren(task.todo_id);
    item->setData(Qt::ToolTipRole, taskToolTip(task));
    item->setData(TodoIdRole, QString::fromStdString(task.todo_id));
    item->setData(DoneRole, task.is_done);
    // A task without a due time gets an invalid QDateTime, which paintDue recognises and leaves
    // blank.
    item->setData(DueRole, due > 0 ? QDateTime::fromSecsSinceEpoch(due, Qt::LocalTime) : QDateTime());
    item->setData(FilePathRole, filePath);
    // Decided here, once per rebuild: painting must never wait on a file system.
    item->setData(FileExistsRole, !filePath.isEmpty() && QFileInfo::exists(filePath));
    item->setData(PriorityRole, task.priority);
    item->setData(NoteRole, task.note);
    item->setData(RepeatRuleRole, task.repeat_rule);
    item->setData(TagColorsRole, tagColors(task));
    item->setData(DepthRole, depth);
    const int leaves = manager->LeafCount(task.todo_id);
    // The delegate takes a non-empty progress text as the sign that the row has subtasks, so this
    // role stays unset on leaf rows. With 2 of 5 leaves done the text is "2/5".
    if (leaves > 0) {
        item->setData(ProgressRole, QStringLiteral("%1/%2").arg(manager->DoneLeafCount(task.todo_id)).arg(leaves));
        item->setData(ExpandedRole, collapsedIds.count(task.todo_id) == 0);
    }
    item->setData(TagNamesRole, tagNames(task));
    // Marks a leaf task whose own due time is unset while the effective one is not. Rows with
    // subtasks never carry the mark.
    item->setData(DueInheritedRole, !hasChildren && due > 0 && task.due_time <= 0);
    // From here on the list widget owns the item; clear() in the next rebuild deletes it.
    addItem(item);
}

// Colours follow the order of the task's tag ids, and an id that matches no tag adds nothing. The
// index loop is used instead of FindTag because the palette choice needs the tag's position.
QStringList DeskTodoList::tagColors(const JSTodoNode &task) const
{
    QStringList colors;
    const std::vector<JSTodoTag> &tags = manager->Tags();
    for (const std::string &tagId : task.tag_ids) {
        for (size_t i = 0; i < tags.size(); ++i) {
            if (tags[i].tag_id == tagId) {
                // A tag without a colour at position 9 takes entry 9 % 8 = 1, "#e08a3c".
                colors << (tags[i].color.isEmpty() ? QString::fromLatin1(kTagPalette[i % 8]) : tags[i].color);
                break;
            }
        }
    }
    return colors;
}

QStringList DeskTodoList::tagNames(const JSTodoNode &task) const
{
    QStringList names;
    for (const std::string &tagId : task.tag_ids) {
        JSTodoTag tag;
        if (manager->FindTag(tagId, &tag)) {
            names << tag.name;
        }
    }
    return names;
}

// The due line appears only when an effective due time exists; the other lines are always present
// and show a placeholder word for empty tags, file or note.
QString DeskTodoList::taskToolTip(const JSTodoNode &task) const
{
    const QString none = tr("无");
    QString text = task.title;
    text += QLatin1Char('\n') + tr("优先级：%1").arg(priorityWord(task.priority));
    text += QLatin1Char('\n') + tr("重复：%1").arg(repeatSummaryText(task.repeat_rule, task.repeat_interval,
                                                                     task.repeat_end_type, task.repeat_end_value));
    const std::int64_t due = manager->EffectiveDueTime(task.todo_id);
    if (due > 0) {
        text += QLatin1Char('\n') +
                tr("截止：%1").arg(QDateTime::fromSecsSinceEpoch(due, Qt::LocalTime)
                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // The time shown came from an ancestor, since the task has none of its own. Unlike
        // DueInheritedRole this note is also given to tasks with subtasks.
        if (task.due_time <= 0) {
            text += tr("（继承自父任务）");
        }
    }
    const QStringList names = tagNames(task);
    text += QLatin1Char('\n') + tr("标签：%1").arg(names.isEmpty() ? none : names.join(QStringLiteral(", ")));
    text += QLatin1Char('\n') +
            tr("关联文件：%1").arg(task.file_path.empty() ? none : QString::fromStdString(task.file_path));
    text += QLatin1Char('\n') + tr("备注：%1").arg(task.note.isEmpty() ? none : task.note);
    return text;
}

// Returns a pointer into the manager's own tasks, or null for an empty or unknown id. It must not
// be kept across a change to the tasks; the accessors below copy one field and drop it.
const JSTodoNode *DeskTodoList::findTask(const QString &id) const
{
    if (!manager || id.isEmpty()) {
        return nullptr;
    }
    const std::string key = id.toStdString();
    for (const JSTodoNode &task : manager->Todos()) {
        if (task.todo_id == key) {
            return &task;
        }
    }
    return nullptr;
}

QString DeskTodoList::taskFilePath(const QString &id) const
{
    const JSTodoNode *task = findTask(id);
    return task ? QString::fromStdString(task->file_path) : QString();
}

// An unknown id gives 0, the same answer as a task with no priority.
int DeskTodoList::taskPriority(const QString &id) const
{
    const JSTodoNode *task = findTask(id);
    return task ? task->priority : 0;
}

bool DeskTodoList::isTaskDone(const QString &id) const
{
    const JSTodoNode *task = findTask(id);
    return task && task->is_done;
}

// On the desktop layer dialogs get no parent and open as top-level windows; otherwise this list is
// the parent.
QWidget *DeskTodoList::dialogParent()
{
    return isOnDesktopLayer(this) ? nullptr : this;
}

// Offers to archive the selected tasks: their linked files go into the box tied to this list and
// the tasks are marked done. Without a known list, a tied box or a desktop window no menu appears.
void DeskTodoList::showArchiveMenu(const QPoint &globalPos)
{
    if (!manager)
        return;
    const int listIndex = manager->FindListIndex(listId);
    if (listIndex < 0)
        return;
    const std::string boxId = manager->Lists()[size_t(listIndex)].box_id;
    IDesktopWindow *desk = hostWindow() ? desktopWindow() : nullptr;
    if (boxId.empty() || !desk)
        return;
    const QString label = desk->BoxLabelForName(boxId);
    // The menu waits in a loop of its own: the tasks are read again by their
    // ids afterwards, the box found again by its id.
    platform::LoopWindow<QMenu> menu(dialogParent());
    QAction *archive = menu->addAction(tr("归档到盒子「%1」").arg(label.isEmpty() ? tr("格子") : label));
    if (platform::runMenu(menu.get(), globalPos, this) != archive || !manager)
        return;
    // Fetched again because the window may have changed while the menu was open.
    desk = hostWindow() ? desktopWindow() : nullptr;
    if (!desk)
        return;
    // Ids and paths are gathered before anything changes, so the later steps no longer depend on
    // the list items or the selection.
    std::vector<std::string> ids;
    QStringList paths;
    for (QListWidgetItem *item : selectedItems()) {
        const std::string id = item->data(TodoIdRole).toString().toStdString();
        JSTodoNode task;
        if (id.empty() || !manager->FindTodo(id, &task))
            continue;
        ids.push_back(id);
        if (!task.file_path.empty())
            paths << QString::fromStdString(task.file_path);
    }
    if (ids.empty())
        return;
    // Stays 0 when no task has a file, when there is no box manager or when the box is gone. The
    // tasks are marked done even then.
    int placed = 0;
    IBoxManager *boxes = desk->boxManager();
    if (!paths.isEmpty() && boxes) {
        const std::vector<std::string> known = boxes->boxIds();
        if (std::find(known.begin(), known.end(), boxId) != known.end())
            placed = boxes->addFilesToBox(boxId, paths);
    }
    for (const std::string &id : ids)
        manager->SetTodoDone(id, true, false); // archiving spawns no next occurrence
    platform::box::information(dialogParent(), tr("批量归档"),
                               tr("已归档 %1 条任务，其中 %2 个文件放进盒子。").arg(int(ids.size())).arg(placed));
}


// The task tree of the to-do manager: adding, moving, deleting and editing
// tasks, the done state of parents, and the counting queries.
#include "dovrel/todo/manager/DVTodoManager.h"

#include "dovrel/todo/data/TodoStore.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// Deepest level AddSubtask creates: a top task is level 1, its subtask 2, the subtask of that 3.
constexpr int kMaxLevel = 3;
// Bound for the walks up the parent chain, so that a ring in the stored parent ids cannot keep
// them running.
constexpr int kMaxParentSteps = 64;
// Recursion bound of LatestDueInSubtree, which starts counting at 0.
constexpr int kMaxDueLevel = 32;

} // namespace

// ---- orders -------------------------------------------------------------------

std::vector<JSTodoNode> DVTodoManager::GetTodosOfList(const std::string &listId) const
{
    std::vector<JSTodoNode> result;
    for (const JSTodoNode &todo : todos_) {
        if (todo.list_id == listId) {
            result.push_back(todo);
        }
    }
    // A subtask starts with the sort_order of its parent, so equal numbers are common and the
    // creation time then decides.
    std::sort(result.begin(), result.end(), [](const JSTodoNode &a, const JSTodoNode &b) {
        return a.sort_order != b.sort_order ? a.sort_order < b.sort_order : a.create_time < b.create_time;
    });
    return result;
}

std::vector<JSTodoNode> DVTodoManager::GetChildren(const std::string &todoId) const
{
    std::vector<JSTodoNode> result;
    for (const JSTodoNode &todo : todos_) {
        if (todo.parent_id == todoId) {
            result.push_back(todo);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const JSTodoNode &a, const JSTodoNode &b) { return a.create_time < b.create_time; });
    return result;
}

std::vector<JSTodoNode> DVTodoManager::GetTodosInTreeOrder(const std::string &listId) const
{
    std::vector<JSTodoNode> result;
    // Walks depth first and sets the depth on the copies only. A top task A with child A1,
    // followed by B, gives A (0), A1 (1), B (0). Since the walk begins at tasks without a parent,
    // a task whose parent id leads nowhere is not reached.
    std::function<void(const JSTodoNode &, int)> append = [&](const JSTodoNode &todo, int depth) {
        result.push_back(todo);
        result.back().depth = depth;
        for (const JSTodoNode &child : GetChildren(todo.todo_id)) {
            append(child, depth + 1);
        }
    };
    for (const JSTodoNode &todo : GetTodosOfList(listId)) {
        if (todo.parent_id.empty()) {
            append(todo, 0);
        }
    }
    return result;
}

// ---- adding -------------------------------------------------------------------

std::string DVTodoManager::AddTodo(const std::string &listId, const QString &title, const std::string &filePath)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || FindListIndex(listId) < 0) {
        return std::string();
    }
    JSTodoNode todo;
    todo.todo_id = newTodoId();
    todo.list_id = listId;
    todo.title = trimmed;
    todo.file_path = filePath;
    // The count includes subtasks. After RenumberTodos four tasks hold 0 to 3, so the next one
    // gets 4 and sorts last.
    todo.sort_order = int(std::count_if(todos_.begin(), todos_.end(),
                                        [&](const JSTodoNode &t) { return t.list_id == listId; }));
    todo.create_time = todo.update_time = now();
    todos_.push_back(todo);
    markTodo(todo.todo_id);
    emit sigDataChanged();
    return todo.todo_id;
}

int DVTodoManager::AddFileTodos(const QStringList &paths, const std::string &listId)
{
    if (paths.isEmpty()) {
        return 0;
    }
    // An empty list id stands for the current list.
    const std::string target = listId.empty() ? CurrentListId() : listId;
    if (target.empty() || FindListIndex(target) < 0) {
        return 0;
    }
    int added = 0;
    for (const QString &path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        const QFileInfo info(path);
        // The name without its last suffix: "plan.v2.txt" gives "plan.v2". For ".profile" that
        // part is empty, so the full file name is used. A path that ends in a slash has neither,
        // and AddTodo then refuses it and it is not counted.
        const QString title = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
        if (!AddTodo(target, title, path.toUtf8().toStdString()).empty()) {
            ++added;
        }
    }
    return added;
}

// Checks run from the cheapest to the tree walks, and the first that fails decides the code.
// `error` may be null; the empty id alone also tells of a refusal.
std::string DVTodoManager::AddSubtask(const std::string &parentId, const QString &title, int *error)
{
    auto refuse = [error](int code) {
        if (error) {
            *error = code;
        }
        return std::string();
    };
    if (error) {
        *error = kAddSubtaskOk;
    }
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) {
        return refuse(kAddSubtaskEmptyTitle);
    }
    const JSTodoNode *parent = todoById(parentId);
    if (!parent) {
        return refuse(kAddSubtaskNoParent);
    }
    // A parent on level 2 passes (3 > 3 is false), one on level 3 is refused (4 > 3).
    if (TodoLevel(parentId) + 1 > kMaxLevel) {
        return refuse(kAddSubtaskTooDeep);
    }
    // Direct children only; tasks further down do not use up the limit.
    if (ChildCount(parentId) >= kMaxSubtasks) {
        return refuse(kAddSubtaskTooMany);
    }
    JSTodoNode todo;
    todo.todo_id = newTodoId();
    todo.list_id = parent->list_id;
    todo.parent_id = parentId;
    todo.title = trimmed;
    todo.sort_order = parent->sort_order;
    todo.create_time = todo.update_time = now();
    todos_.push_back(todo);
    // The new child changes the sum over the children: a parent that was done because all its
    // former children were is judged again, and so are the tasks above it.
    SyncAncestorsDone(parentId);
    markTodo(todo.todo_id);
    emit sigDataChanged();
    return todo.todo_id;
}

// ---- deleting -----------------------------------------------------------------

bool DVTodoManager::DeleteTodo(const std::string &todoId, bool alsoSpawned)
{
    const auto it = std::find_if(todos_.begin(), todos_.end(), [&](const JSTodoNode &t) { return t.todo_id == todoId; });
    if (it == todos_.end()) {
        return false;
    }
    // Copied because the iterator is of no use after the erase.
    const std::string listId = it->list_id;
    const std::string parentId = it->parent_id;
    todos_.erase(it);
    std::vector<std::string> dependents;
    for (const JSTodoNode &todo : todos_) {
        if (todo.parent_id == todoId || (alsoSpawned && todo.repeat_src == todoId)) {
            dependents.push_back(todo.todo_id);
        }
    }
    for (const std::string &id : dependents) {
        // An id may already be gone here, for instance removed as the child of another dependent;
        // the call then just returns false.
        DeleteTodo(id, alsoSpawned);
    }
    // For a task deleted by the recursion the parent is no longer there, and this returns at once.
    // For the task first asked for, the parent is judged by the children it has left.
    if (!parentId.empty()) {
        SyncAncestorsDone(parentId);
    }
    RenumberTodos(listId);
    dirtyTodoIds_.erase(todoId);
    // The row is removed right away, not at the next save. If that fails the error is shown, but
    // the task stays deleted in memory and the result is still true.
    if (storeOpen_) {
        QString error;
        if (!deleteTodo(todoId, &error)) {
            ShowSaveError(error);
        }
    }
    emit sigDataChanged();
    return true;
}

void DVTodoManager::RenumberTodos(const std::string &listId)
{
    // A number that changes is written too: the store keeps the order shown,
    // and a task added later (numbered by the count) does not sort before
    // tasks whose old numbers were left higher.
    const std::vector<JSTodoNode> ordered = GetTodosOfList(listId);
    // Numbers become 0, 1, 2 and so on in the present order. From 0, 1, 3 only the last is changed
    // and marked. `ordered` is a copy, so writing new numbers does not disturb the loop.
    for (size_t i = 0; i < ordered.size(); ++i) {
        JSTodoNode *todo = todoById(ordered[i].todo_id);
        if (todo && todo->sort_order != int(i)) {
            todo->sort_order = int(i);
            markTodo(todo->todo_id);
        }
    }
}

// ---- setters --------------------------------------------------------------------

template <typename T>
bool DVTodoManager::changeTodoField(const std::string &todoId, T JSTodoNode::*field, const T &value)
{
    // The result tells whether the task exists, not whether it changed. Setting the value it
    // already has returns true without touchTodo and without a signal.
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return false;
    }
    if (todo->*field != value) {
        todo->*field = value;
        touchTodo(*todo);
        emit sigDataChanged();
    }
    return true;
}

bool DVTodoManager::SetTodoTitle(const std::string &todoId, const QString &title)
{
    return changeTodoField(todoId, &JSTodoNode::title, title);
}

bool DVTodoManager::SetTodoFile(const std::string &todoId, const std::string &filePath)
{
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return false;
    }
    // No comparison here: giving the same path again still touches the task and signals.
    todo->file_path = filePath;
    touchTodo(*todo);
    emit sigDataChanged();
    return true;
}

bool DVTodoManager::SetTodoDue(const std::string &todoId, std::int64_t dueTime)
{
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return false;
    }
    todo->due_time = dueTime;
    // The old remind_time went with the old due time, so it is dropped even if the new time is the
    // same.
    todo->remind_time = 0;
    // A repeating task starts its series again from the new due time, with this task as number 1.
    // Clearing the due time (0) leaves anchor and count as they were.
    if (todo->repeat_rule != kRepeatNone && dueTime > 0) {
        todo->repeat_anchor = dueTime;
        todo->repeat_count = 1;
    }
    touchTodo(*todo);
    emit sigDataChanged();
    return true;
}

bool DVTodoManager::SetTodoPriority(const std::string &todoId, int priority)
{
    // One comparison covers both ends of 0 to 3: as unsigned, -1 becomes 4294967295 and is
    // refused.
    return unsigned(priority) <= 3 && changeTodoField(todoId, &JSTodoNode::priority, priority);
}

bool DVTodoManager::SetTodoNote(const std::string &todoId, const QString &note)
{
    return changeTodoField(todoId, &JSTodoNode::note, note);
}

bool DVTodoManager::SetTodoTags(const std::string &todoId, const std::vector<std::string> &tagIds)
{
    return changeTodoField(todoId, &JSTodoNode::tag_ids, tagIds);
}

bool DVTodoManager::SetTodoParent(const std::string &todoId, const std::string &parentId)
{
    if (!parentId.empty()) {
        if (parentId == todoId) {
            return false;
        }
        // Walks up from the new parent; meeting the task itself means it would become its own
        // ancestor. With A over B over C, moving A under C visits C, B, A and is refused. An empty
        // parentId skips this and makes a top task.
        std::string step = parentId;
        for (int i = 0; i < kMaxParentSteps && !step.empty(); ++i) {
            if (step == todoId) {
                return false;
            }
            const JSTodoNode *ancestor = todoById(step);
            step = ancestor ? ancestor->parent_id : std::string();
        }
    }
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return false;
    }
    if (todo->parent_id == parentId) {
        return true;
    }
    // Kept as a copy because the field is overwritten next, and both branches need a new look: the
    // old parent may be done now that an open child has left it, the new one may have to open
    // again.
    const std::string oldParent = todo->parent_id;
    todo->parent_id = parentId;
    touchTodo(*todo);
    if (!oldParent.empty()) {
        SyncAncestorsDone(oldParent);
    }
    if (!parentId.empty()) {
        SyncAncestorsDone(parentId);
    }
    emit sigDataChanged();
    return true;
}

// ---- done state of parents ----------------------------------------------------------

void DVTodoManager::SetDoneFlag(const std::string &todoId, bool done)
{
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return;
    }
    // Sets this one task. Parents are not adjusted and no signal is sent, so the caller has to see
    // to both.
    todo->is_done = done;
    todo->completed_time = done ? now() : 0;
    touchTodo(*todo);
}

// Takes the parent whose children changed, not the child, and goes up from there. A task with
// children is done exactly when all of them are: two done and one open make it open. Lower levels
// are settled first, so each step up reads states already corrected.
void DVTodoManager::SyncAncestorsDone(const std::string &todoId)
{
    std::string current = todoId;
    for (int step = 0; step < kMaxParentSteps && !current.empty(); ++step) {
        JSTodoNode *todo = todoById(current);
        if (!todo) {
            return;
        }
        bool hasChildren = false;
        bool allDone = true;
        for (const JSTodoNode &child : todos_) {
            if (child.parent_id == current) {
                hasChildren = true;
                allDone = allDone && child.is_done;
            }
        }
        // A task without children keeps the state it has, so losing its last subtask changes
        // nothing.
        if (hasChildren && todo->is_done != allDone) {
            todo->is_done = allDone;
            todo->completed_time = allDone ? now() : 0;
            touchTodo(*todo);
        }
        current = todo->parent_id;
    }
}

void DVTodoManager::SyncParentsDone()
{
    std::map<std::string, std::pair<int, int>> counts; // parent id -> (children, done children)
    for (const JSTodoNode &todo : todos_) {
        if (!todo.parent_id.empty()) {
            auto &count = counts[todo.parent_id];
            ++count.first;
            count.second += todo.is_done ? 1 : 0;
        }
    }
    for (JSTodoNode &todo : todos_) {
        const auto found = counts.find(todo.todo_id);
        if (found == counts.end()) {
            continue;
        }
        // Counts of (3, 3) mean done, (3, 2) mean open. Tasks without children have no entry and
        // were skipped above.
        const bool allDone = found->second.first == found->second.second;
        if (todo.is_done != allDone) {
            todo.is_done = allDone;
            // Opening a parent clears its completion time; marking it done leaves the field as it
            // was, so no time is made up here.
            if (!allDone) {
                todo.completed_time = 0;
            }
            touchTodo(todo);
        }
    }
}

// ---- queries --------------------------------------------------------------------------

std::set<std::string> DVTodoManager::parentIds() const
{
    std::set<std::string> parents;
    for (const JSTodoNode &todo : todos_) {
        if (!todo.parent_id.empty()) {
            parents.insert(todo.parent_id);
        }
    }
    return parents;
}

bool DVTodoManager::HasChildren(const std::string &todoId) const
{
    return std::any_of(todos_.begin(), todos_.end(), [&](const JSTodoNode &t) { return t.parent_id == todoId; });
}

int DVTodoManager::ChildCount(const std::string &todoId) const
{
    return int(std::count_if(todos_.begin(), todos_.end(), [&](const JSTodoNode &t) { return t.parent_id == todoId; }));
}

int DVTodoManager::countLeaves(const std::string &todoId, bool doneOnly) const
{
    std::vector<std::string> below;
    CollectDescendants(todoId, below);
    const std::set<std::string> parents = parentIds();
    int count = 0;
    for (const std::string &id : below) {
        const JSTodoNode *todo = todoById(id);
        // Only tasks that are nobody's parent count, so a middle level adds nothing itself. A task
        // with one plain child and one child that has three of its own gives 1 + 3 = 4.
        if (todo && !parents.count(id) && (!doneOnly || todo->is_done)) {
            ++count;
        }
    }
    return count;
}

// A top task without children is a leaf too: one such task and a parent with two subtasks make 3.
int DVTodoManager::countListLeaves(const std::string &listId, bool doneOnly) const
{
    const std::set<std::string> parents = parentIds();
    return int(std::count_if(todos_.begin(), todos_.end(), [&](const JSTodoNode &t) {
        return t.list_id == listId && !parents.count(t.todo_id) && (!doneOnly || t.is_done);
    }));
}

int DVTodoManager::LeafCount(const std::string &todoId) const
{
    return countLeaves(todoId, false);
}

int DVTodoManager::DoneLeafCount(const std::string &todoId) const
{
    return countLeaves(todoId, true);
}

int DVTodoManager::ListLeafCount(const std::string &listId) const
{
    return countListLeaves(listId, false);
}

int DVTodoManager::ListDoneLeafCount(const std::string &listId) const
{
    return countListLeaves(listId, true);
}

int DVTodoManager::TodoLevel(const std::string &todoId) const
{
    // A top task is level 1, and so is an id that is not found.
    int level = 1;
    const JSTodoNode *todo = todoById(todoId);
    for (int step = 0; todo && !todo->parent_id.empty() && step < kMaxParentSteps; ++step) {
        ++level;
        todo = todoById(todo->parent_id);
    }
    return level;
}

std::int64_t DVTodoManager::LatestDueInSubtree(const std::string &todoId, int level) const
{
    // An empty id must stop here: it would match the empty parent_id of all top tasks and search
    // the whole tree. The level bound ends the recursion if parent ids form a ring.
    if (todoId.empty() || level > kMaxDueLevel) {
        return 0;
    }
    const JSTodoNode *self = todoById(todoId);
    // 0 stands for no due time and loses against any real one: a task without its own, with
    // children due at 100 and 250, gives 250.
    std::int64_t latest = self ? self->due_time : 0;
    for (const JSTodoNode &todo : todos_) {
        if (todo.parent_id == todoId) {
            latest = std::max(latest, LatestDueInSubtree(todo.todo_id, level + 1));
        }
    }
    return latest;
}

// The task's own subtree comes first, then that of each ancestor, the nearest first. An ancestor's
// subtree includes the task's siblings: with the parent due at 500 and a sibling at 800, a task
// without a due time gets 800.
std::int64_t DVTodoManager::EffectiveDueTime(const std::string &todoId) const
{
    const std::int64_t own = LatestDueInSubtree(todoId, 0);
    if (own > 0) {
        return own;
    }
    const JSTodoNode *todo = todoById(todoId);
    for (int step = 0; todo && !todo->parent_id.empty() && step < kMaxParentSteps; ++step) {
        const std::int64_t due = LatestDueInSubtree(todo->parent_id, 0);
        if (due > 0) {
            return due;
        }
        todo = todoById(todo->parent_id);
    }
    return 0;
}

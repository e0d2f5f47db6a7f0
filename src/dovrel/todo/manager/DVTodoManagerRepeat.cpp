// Completing tasks, repeating series and due reminders of the to-do manager.
#include "dovrel/todo/manager/DVTodoManager.h"

#include "dovrel/core/data/DataConfig.h"

#include <QTimer>

#include <algorithm>
#include <set>

namespace {

// Upper end of the occurrence numbers that NextOccurrenceAfter searches. Halving this range takes
// at most 17 probes.
constexpr int kMaxOccurrenceSearch = 100000;
// Longest chain of repeat_src links that PruneRepeatHistory follows in one call. It also ends the
// walk if the links form a loop.
constexpr int kMaxHistoryLinks = 64;

} // namespace

// ---- completion -----------------------------------------------------------------

bool DVTodoManager::SetTodoDone(const std::string &todoId, bool done, bool spawnNext)
{
    const JSTodoNode *found = todoById(todoId);
    if (!found) {
        return false;
    }
    const JSTodoNode snapshot = *found;
    const bool hasChildren = HasChildren(todoId);
    // Completing or reopening a group sets the same state on everything below it.
    if (hasChildren) {
        std::vector<std::string> below;
        CollectDescendants(todoId, below);
        for (const std::string &id : below) {
            SetDoneFlag(id, done);
        }
    }
    SetDoneFlag(todoId, done);
    SyncAncestorsDone(todoId);
    // Only a task that was open spawns: completing a done task again must
    // not add a second occurrence.
    if (done && !snapshot.is_done && snapshot.repeat_rule != kRepeatNone && spawnNext && !hasChildren) {
        SpawnNextOccurrence(snapshot);
    }
    if (!done) {
        std::vector<std::string> spawned;
        for (const JSTodoNode &todo : todos_) {
            if (todo.repeat_src == todoId) {
                spawned.push_back(todo.todo_id);
            }
        }
        for (const std::string &id : spawned) {
            DeleteTodo(id, true);
        }
    }
    emit sigDataChanged();
    return true;
}

std::int64_t DVTodoManager::NextOccurrenceAfter(const JSTodoNode &snapshot, std::int64_t current) const
{
    // Occurrences are counted from a fixed anchor, not from the previous task: the stored anchor,
    // else the due time, else the current time.
    const std::int64_t anchor =
        snapshot.repeat_anchor > 0 ? snapshot.repeat_anchor : snapshot.due_time > 0 ? snapshot.due_time : current;
    // The result must lie after both now and the old due time. With occurrences at 100, 200, 300
    // and 400 and a due time of 100, completing at 50 gives 200, and completing at 350 gives 400,
    // skipping the missed ones.
    const std::int64_t bound = std::max(current, snapshot.due_time);
    int lo = 1;
    int hi = kMaxOccurrenceSearch;
    int best = 0;
    // Binary search for the smallest number whose time is past the bound. It relies on times
    // growing with the number, and on unusable results (0 or less) lying only at the high end.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::int64_t t = snapshot.NthOccurrence(anchor, mid);
        if (t <= 0) {
            hi = mid - 1;
        } else if (t > bound) {
            best = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return best > 0 ? snapshot.NthOccurrence(anchor, best) : 0;
}

void DVTodoManager::SpawnNextOccurrence(const JSTodoNode &snapshot)
{
    const std::int64_t current = now();
    const std::int64_t occurrence = NextOccurrenceAfter(snapshot, current);
    bool goesOn = occurrence > 0;
    // repeat_count is the task's position in the series. With an end value of 3, tasks 1 and 2
    // spawn a successor and task 3 does not.
    if (snapshot.repeat_end_type == kRepeatEndCount) {
        goesOn = goesOn && snapshot.repeat_count < snapshot.repeat_end_value;
    } else if (snapshot.repeat_end_type == kRepeatEndDate) {
        // The end date is inclusive: an occurrence exactly on it is still created.
        goesOn = goesOn && occurrence <= snapshot.repeat_end_value;
    }
    if (!goesOn) {
        return;
    }
    JSTodoNode copy = snapshot;
    copy.todo_id = newTodoId();
    copy.is_done = false;
    copy.completed_time = 0;
    // Zero means not yet reminded, so CheckReminders can report the new occurrence.
    copy.remind_time = 0;
    copy.due_time = occurrence;
    copy.repeat_anchor = snapshot.repeat_anchor > 0 ? snapshot.repeat_anchor : snapshot.due_time;
    copy.repeat_count = snapshot.repeat_count > 0 ? snapshot.repeat_count + 1 : 1;
    // This link back lets SetTodoDone remove the copy when its source is reopened, and lets
    // PruneRepeatHistory walk to older occurrences.
    copy.repeat_src = snapshot.todo_id;
    copy.depth = 0;
    copy.create_time = copy.update_time = current;
    InsertRepeatCopy(snapshot, copy);
    // The new open occurrence reopens a parent that its completion closed.
    SyncAncestorsDone(copy.todo_id);
}

void DVTodoManager::InsertRepeatCopy(const JSTodoNode &source, const JSTodoNode &copy)
{
    // Makes room directly after the source. With orders 1, 2, 3 and source 2, the task at 3 moves
    // to 4 and the copy gets 3.
    for (JSTodoNode &todo : todos_) {
        if (todo.list_id == copy.list_id && todo.sort_order > source.sort_order) {
            ++todo.sort_order;
            markTodo(todo.todo_id);
        }
    }
    JSTodoNode inserted = copy;
    inserted.sort_order = source.sort_order + 1;
    todos_.push_back(inserted);
    markTodo(inserted.todo_id);
}

bool DVTodoManager::SetTodoRepeat(const std::string &todoId, int rule, int interval)
{
    // The unsigned cast turns negative rules into huge values, so one comparison rejects both
    // ends. Groups cannot repeat, but a rule can still be cleared on them.
    if (unsigned(rule) > kRepeatYearly || (rule != kRepeatNone && HasChildren(todoId))) {
        return false;
    }
    const int effectiveInterval = interval < 2 ? 1 : interval;
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return false;
    }
    if (todo->repeat_rule == rule && todo->repeat_interval == effectiveInterval) {
        return true;
    }
    todo->repeat_rule = rule;
    todo->repeat_interval = effectiveInterval;
    todo->update_time = now();
    // A changed rule or interval restarts the series: new anchor, count back to 1. The end
    // condition is kept.
    if (rule != kRepeatNone) {
        std::int64_t anchor = EffectiveDueTime(todoId);
        if (anchor < 1) {
            anchor = now();
        }
        todo->repeat_anchor = anchor;
        todo->repeat_count = 1;
        // A task without its own due time takes the first occurrence and becomes eligible for a
        // reminder again.
        if (todo->due_time < 1) {
            const std::int64_t first = todo->NthOccurrence(anchor, 1);
            if (first > 0) {
                todo->due_time = first;
                todo->remind_time = 0;
            }
        }
    } else {
        todo->repeat_anchor = 0;
        todo->repeat_end_type = kRepeatEndNever;
        todo->repeat_end_value = 0;
        todo->repeat_count = 0;
    }
    markTodo(todoId);
    emit sigDataChanged();
    return true;
}

bool DVTodoManager::SetTodoRepeatEnd(const std::string &todoId, int endType, std::int64_t value)
{
    if (unsigned(endType) > kRepeatEndDate) {
        return false;
    }
    // Values are normalised before the comparison below, so equivalent input counts as unchanged:
    // a count of 0 becomes 1, and a date below 1 becomes "never" with value 0.
    if (endType == kRepeatEndCount) {
        value = std::max<std::int64_t>(value, 1);
    } else if (endType == kRepeatEndDate && value < 1) {
        endType = kRepeatEndNever;
    }
    if (endType == kRepeatEndNever) {
        value = 0;
    }
    JSTodoNode *todo = todoById(todoId);
    if (!todo) {
        return false;
    }
    if (todo->repeat_end_type == endType && todo->repeat_end_value == value) {
        return true;
    }
    todo->repeat_end_type = endType;
    todo->repeat_end_value = value;
    touchTodo(*todo);
    emit sigDataChanged();
    return true;
}

void DVTodoManager::CollectDescendants(const std::string &todoId, std::vector<std::string> &out) const
{
    // Walks with an explicit stack, and `seen` keeps a loop in the parent links from running
    // forever. Parents precede their children, but branches mix: A with children B and C, where B
    // holds D and C holds E, gives B, C, E, D.
    std::vector<std::string> stack {todoId};
    std::set<std::string> seen;
    while (!stack.empty()) {
        const std::string current = stack.back();
        stack.pop_back();
        for (const JSTodoNode &todo : todos_) {
            if (todo.parent_id == current && seen.insert(todo.todo_id).second) {
                out.push_back(todo.todo_id);
                stack.push_back(todo.todo_id);
            }
        }
    }
}

// ---- history ----------------------------------------------------------------------

void DVTodoManager::PruneRepeatHistory(const std::string &todoId)
{
    std::vector<std::string> chain;
    std::string current = todoId;
    // Collects the ids of older occurrences, newest first, before anything is deleted. For C
    // spawned from B and B from A, pruning C collects B, then A.
    for (int link = 0; link < kMaxHistoryLinks; ++link) {
        const JSTodoNode *todo = todoById(current);
        if (!todo || todo->repeat_src.empty()) {
            break;
        }
        current = todo->repeat_src;
        chain.push_back(current);
    }
    for (const std::string &id : chain) {
        // False leaves the spawned tasks alone; otherwise deleting an old occurrence could take
        // the live one with it.
        DeleteTodo(id, false);
    }
    JSTodoNode *live = todoById(todoId);
    if (live && !live->repeat_src.empty()) {
        live->repeat_src.clear();
        touchTodo(*live);
    }
}

void DVTodoManager::PruneAllRepeatHistory()
{
    // Ids that have a successor. A done task in this set is history itself, so pruning starts only
    // from open tasks and from done ones at the end of a series.
    std::set<std::string> sources;
    for (const JSTodoNode &todo : todos_) {
        if (!todo.repeat_src.empty()) {
            sources.insert(todo.repeat_src);
        }
    }
    std::vector<std::string> live;
    for (const JSTodoNode &todo : todos_) {
        // A task without a source has no history behind it: nothing to prune.
        if (todo.repeat_rule != kRepeatNone && !todo.repeat_src.empty() &&
            (!todo.is_done || !sources.count(todo.todo_id))) {
            live.push_back(todo.todo_id);
        }
    }
    for (const std::string &id : live) {
        PruneRepeatHistory(id);
    }
}

// ---- reminders ----------------------------------------------------------------------

void DVTodoManager::CheckReminders()
{
    // Leaves remind_time untouched, so tasks that fall due meanwhile can still be reported later.
    if (!dataConfig()->GetTodoReminderEnabled() || !storeOpen_) {
        return;
    }
    const std::int64_t current = now();
    const std::set<std::string> parents = parentIds();
    QStringList due;
    for (JSTodoNode &todo : todos_) {
        if (parents.count(todo.todo_id) || todo.is_done || todo.remind_time != 0) {
            continue;
        }
        // A task without subtasks is its own subtree; only one without a due
        // time looks up to its group.
        const std::int64_t effective = todo.due_time > 0      ? todo.due_time
                                       : todo.parent_id.empty() ? 0
                                                                : EffectiveDueTime(todo.todo_id);
        if (effective <= 0 || current < effective) {
            continue;
        }
        // The stamp keeps later checks from reporting the task again.
        todo.remind_time = current;
        todo.update_time = current;
        dirtyTodoIds_.insert(todo.todo_id);
        due << QString::fromStdString(todo.todo_id);
    }
    if (due.isEmpty()) {
        return;
    }
    startDebounce();
    // Replaces the earlier pending list, and does so before the signal so that receivers can
    // already read it.
    pendingReminderIds_ = due;
    emit sigRemind(due);
    int count = 0;
    QString firstTitle;
    for (const QString &id : due) {
        // Looked up again because a receiver of sigRemind may have changed the tasks. Only those
        // still present are counted.
        if (const JSTodoNode *todo = todoById(id.toStdString())) {
            ++count;
            if (firstTitle.isEmpty() && !todo->title.isEmpty()) {
                firstTitle = todo->title;
            }
        }
    }
    // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
    emit sigNotify(tr("待办清单"), tr("有 %1 个任务已到期：%2").arg(count).arg(firstTitle));
}

// The task list's task menu, tag menu and adding subtasks.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/todo/manager/DVTodoManager.h"
#include "platform/gui/NestedLoop.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace {

// The deepest level a subtask may be on, with the top-level task counted as level 1. Under a task
// on level 2 the new one would be on 3 and is allowed; under one on level 3 it would be on 4 and
// is refused.
constexpr int kMaxSubtaskLevel = 3;
// From this many direct subtasks on, addSubtask asks before adding another: with 19 it adds
// without asking, with 20 it asks.
constexpr int kAskFromSubtasks = 20;

} // namespace

int DeskTodoList::directSubtaskCount(const std::string &todoId) const
{
    return static_cast<int>(std::count_if(manager->Todos().begin(), manager->Todos().end(),
                                          [&](const JSTodoNode &t) { return t.parent_id == todoId; }));
}

void DeskTodoList::showTaskMenu(const QString &id, const QPoint &globalPos)
{
    const JSTodoNode *found = findTask(id);
    if (!found || locked) {
        return;
    }
    // The entries are built from this copy; once the menu has closed, the task is looked up
    // afresh.
    const JSTodoNode task = *found;
    // The menu waits in a loop of its own: the task may be deleted or changed
    // (another window, a reminder, a repeat), this list rebuilt or closed.
    // A choice acts on the task by its id, as it is then.
    platform::LoopWindow<QMenu> owned(dialogParent());
    QMenu &menu = *owned.get();
    QAction *mark = menu.addAction(task.is_done ? tr("标记为未完成") : tr("标记为已完成"));
    QAction *due = menu.addAction(tr("截止日期"));
    QMenu *priorityMenu = menu.addMenu(tr("优先级"));
    auto *group = new QActionGroup(priorityMenu);
    group->setExclusive(true);
    // The order is the meaning: a label's position is the priority number, compared with the
    // task's priority for the check mark and stored as the entry's data for the choice below.
    const char *const priorities[] = {QT_TR_NOOP("普通"), QT_TR_NOOP("低"), QT_TR_NOOP("中"), QT_TR_NOOP("高")};
    for (int i = 0; i < 4; ++i) {
        QAction *entry = priorityMenu->addAction(tr(priorities[i]));
        entry->setCheckable(true);
        entry->setChecked(task.priority == i);
        entry->setData(i);
        group->addAction(entry);
    }
    // An entry that is not offered leaves its pointer null. `chosen` is not null by the time it is
    // compared, so a missing entry matches no branch; the same holds for `subtask`.
    QAction *openFile = nullptr;
    QAction *unlinkFile = nullptr;
    QAction *linkAction = nullptr;
    if (!task.file_path.empty()) {
        openFile = menu.addAction(tr("打开文件"));
        menu.addSeparator();
        unlinkFile = menu.addAction(tr("取消关联文件"));
    } else {
        linkAction = menu.addAction(tr("关联文件..."));
    }
    QAction *repeat = menu.addAction(tr("重复..."));
    QAction *tags = menu.addAction(tr("标签..."));
    QAction *subtask = nullptr;
    // Depth is tested before number, so a task at both limits shows the depth reason. A disabled
    // entry tells why no subtask can be added and cannot be chosen.
    if (manager->TodoLevel(task.todo_id) + 1 > kMaxSubtaskLevel) {
        menu.addAction(tr("添加子任务（已达 %1 层上限）").arg(kMaxSubtaskLevel))->setEnabled(false);
    } else if (directSubtaskCount(task.todo_id) < kMaxSubtasks) {
        subtask = menu.addAction(tr("添加子任务"));
    } else {
        menu.addAction(tr("添加子任务（已达 %1 个上限）").arg(kMaxSubtasks))->setEnabled(false);
    }
    QAction *note = menu.addAction(tr("备注..."));
    menu.addSeparator();
    QAction *remove = menu.addAction(tr("删除任务"));

    QAction *chosen = platform::runMenu(owned.get(), globalPos, this);
    if (!chosen || !manager) {
        return;
    }
    const std::string todoId = task.todo_id;
    // Looked up again by id, as `found` may have gone stale during the menu's loop.
    const JSTodoNode *now = findTask(id);
    if (!now) {
        return; // deleted while the menu was open
    }
    if (chosen == mark) {
        manager->SetTodoDone(todoId, !now->is_done, true);
    } else if (chosen == due) {
        showDueMenu(id, globalPos);
    } else if (chosen->actionGroup() == group) {
        // The data is the loop index set above, 0 to 3, which is the priority itself.
        manager->SetTodoPriority(todoId, chosen->data().toInt());
    } else if (chosen == repeat) {
        editRepeat(id);
    } else if (chosen == tags) {
        showTagMenu(id, globalPos);
    } else if (chosen == subtask) {
        addSubtask(id);
    } else if (chosen == openFile) {
        openTaskFile(id);
    } else if (chosen == linkAction) {
        linkFile(id);
    } else if (chosen == unlinkFile) {
        // An empty path means no linked file, the same test that decides which file entries the
        // menu shows.
        manager->SetTodoFile(todoId, std::string());
    } else if (chosen == note) {
        editNote(id);
    } else if (chosen == remove) {
        manager->DeleteTodo(todoId, true);
    }
}

void DeskTodoList::showTagMenu(const QString &id, const QPoint &globalPos)
{
    if (!manager) {
        return;
    }
    const JSTodoNode *found = findTask(id);
    // Used only for the check marks. Without a task of this id the menu still opens with no tag
    // checked, and tags can still be created and deleted from it.
    std::vector<std::string> taskTags = found ? found->tag_ids : std::vector<std::string>();
    const std::string todoId = id.toStdString();
    // The menu and the questions after it wait in loops of their own: the
    // task's tags are read again afterwards, and a tag another window
    // deleted meanwhile is not given back to the task.
    const auto tagsNow = [this, &id]() -> std::optional<std::vector<std::string>> {
        // Empty when the task is gone, which is different from a task that has no tags. It reads
        // this list, so after a dialog it may be called only once `alive` has been checked.
        const JSTodoNode *task = findTask(id);
        return task ? std::optional<std::vector<std::string>>(task->tag_ids) : std::nullopt;
    };
    platform::LoopWindow<QMenu> owned(dialogParent());
    QMenu &menu = *owned.get();
    QStringList deletable;
    for (const JSTodoTag &tag : manager->Tags()) {
        QAction *entry = menu.addAction(tag.name);
        entry->setCheckable(true);
        entry->setChecked(std::find(taskTags.begin(), taskTags.end(), tag.tag_id) != taskTags.end());
        entry->setData(QString::fromStdString(tag.tag_id));
        if (!tag.is_builtin) {
            deletable << tag.name;
        }
    }
    menu.addSeparator();
    QAction *newTag = menu.addAction(tr("新建标签..."));
    QAction *clearTags = menu.addAction(tr("清除标签"));
    // Offered only when there is a tag that is not built in; otherwise the pointer stays null and
    // the branch below is skipped.
    QAction *deleteTag = deletable.isEmpty() ? nullptr : menu.addAction(tr("删除标签..."));
    QAction *chosen = platform::runMenu(owned.get(), globalPos, this);
    if (!chosen || !manager) {
        return;
    }
    // Guards the two input dialogs below: closing the list while one is open destroys this object,
    // and no member may be touched after that.
    const QPointer<DeskTodoList> alive(this);
    if (chosen == newTag) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(dialogParent(), tr("新建标签"), tr("标签名称"), QLineEdit::Normal, QString(), &ok)
                .trimmed();
        if (!alive || platform::programEnding() || !ok || name.isEmpty()) {
            return;
        }
        const std::string tagId = manager->AddTag(name, QString(), false);
        std::optional<std::vector<std::string>> current = tagsNow();
        // The new tag is added to the tags the task has now, so changes made while the name was
        // typed are kept. If the task is gone, the tag itself still exists but is given to
        // nothing.
        if (!tagId.empty() && current) {
            current->push_back(tagId);
            manager->SetTodoTags(todoId, *current);
        }
    } else if (chosen == clearTags) {
        manager->SetTodoTags(todoId, {});
    } else if (deleteTag && chosen == deleteTag) {
        bool ok = false;
        const QString choice =
            QInputDialog::getItem(dialogParent(), tr("删除标签"), tr("要删除的标签"), deletable, 0, false, &ok);
        if (!alive || platform::programEnding() || !ok || choice.isEmpty()) {
            return;
        }
        // By its name as the tags are now: one deleted meanwhile is gone already.
        for (const JSTodoTag &tag : manager->Tags()) {
            if (tag.name == choice) {
                // The choice list held no built-in names, so this is reached only when the name
                // now leads to a built-in tag first.
                if (tag.is_builtin) {
                    platform::box::information(dialogParent(), tr("删除标签"),
                                               tr("「%1」是内置标签，不能删除。").arg(tag.name));
                } else {
                    manager->DeleteTag(tag.tag_id);
                }
                // Leaving at once keeps the loop from going on over tags that DeleteTag has just
                // changed, and limits the deletion to one tag.
                break;
            }
        }
    } else if (chosen->data().isValid()) {
        // Only the tag entries carry data, so valid data means a tag was picked.
        const std::string tagId = chosen->data().toString().toStdString();
        const std::vector<JSTodoTag> &tags = manager->Tags();
        const bool tagThere = std::any_of(tags.begin(), tags.end(), [&](const JSTodoTag &t) { return t.tag_id == tagId; });
        std::optional<std::vector<std::string>> current = tagsNow();
        if (!current) {
            return; // the task was deleted meanwhile
        }
        const auto it = std::find(current->begin(), current->end(), tagId);
        // Picking a tag toggles it: with tags a and b, picking b leaves a, and picking c gives a,
        // b and c. Removal comes first because it needs no existing tag, while adding does.
        if (it != current->end()) {
            current->erase(it);
        } else if (tagThere) {
            current->push_back(tagId);
        } else {
            return; // the tag was deleted meanwhile: nothing to give
        }
        manager->SetTodoTags(todoId, *current);
    }
}

void DeskTodoList::addSubtask(const QString &id)
{
    if (!findTask(id)) {
        return;
    }
    const std::string todoId = id.toStdString();
    const QString title = tr("添加子任务");
    // The limits are tested here too, not just in the task menu, because this method can be called
    // without that menu.
    if (manager->TodoLevel(todoId) + 1 > kMaxSubtaskLevel) {
        platform::box::warning(dialogParent(), title,
                             tr("最多支持 %1 层子任务（顶层任务算第 1 层）。\n\n再深下去缩进太深，标题都被挤没了。")
                                 .arg(kMaxSubtaskLevel));
        return;
    }
    const int n = directSubtaskCount(todoId);
    if (n >= kMaxSubtasks) {
        platform::box::warning(dialogParent(), title,
                             tr("这个任务已经有 %1 个子任务了，最多 %2 个。\n\n再多的话列表会被撑爆，要不拆成几个顶层任务？")
                                 .arg(n)
                                 .arg(kMaxSubtasks));
        return;
    }
    bool ok = false;
    // The questions wait in loops of their own: a list closed meanwhile adds
    // nothing; a parent task deleted meanwhile is refused by the manager.
    const QPointer<DeskTodoList> alive(this);
    const QString text =
        QInputDialog::getText(dialogParent(), title, tr("子任务标题"), QLineEdit::Normal, QString(), &ok).trimmed();
    if (!alive || platform::programEnding() || !ok || text.isEmpty()) {
        return;
    }
    // `n` was counted before the title was asked for, so it only decides whether to ask. The last
    // word on the limits is the manager's, through `error` below.
    if (n >= kAskFromSubtasks &&
        platform::box::question(dialogParent(), title, tr("这个任务已经有 %1 个子任务了，还要继续加吗？").arg(n),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // The question ran a loop of its own after the first check, so the list has to be checked
    // again before its members are used.
    if (!alive) {
        return;
    }
    int error = 0;
    if (!manager->AddSubtask(todoId, text, &error).empty()) {
        // The parent is unfolded so that the rebuilt list shows the new subtask, which would
        // otherwise stay hidden under a collapsed row.
        collapsedIds.erase(todoId);
        rebuild();
    } else if (error == kAddSubtaskTooMany) {
        // Reached when the limit was hit while the dialogs were open. A refusal for a reason other
        // than these two, such as a deleted parent, shows no message.
        platform::box::warning(dialogParent(), title, tr("子任务数量已达上限（%1 个）。").arg(kMaxSubtasks));
    } else if (error == kAddSubtaskTooDeep) {
        platform::box::warning(dialogParent(), title, tr("最多支持 %1 层子任务。").arg(kMaxSubtaskLevel));
    }
}

// The task list's task menu, tag menu and adding subtasks.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/todo/manager/DVTodoManager.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>

namespace {

constexpr int kMaxSubtaskLevel = 3;
constexpr int kMaxSubtasks = 50;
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
    const JSTodoNode task = *found;
    QMenu menu(dialogParent());
    QAction *mark = menu.addAction(task.is_done ? tr("标记为未完成") : tr("标记为已完成"));
    QAction *due = menu.addAction(tr("截止日期"));
    QMenu *priorityMenu = menu.addMenu(tr("优先级"));
    auto *group = new QActionGroup(priorityMenu);
    group->setExclusive(true);
    const char *const priorities[] = {QT_TR_NOOP("普通"), QT_TR_NOOP("低"), QT_TR_NOOP("中"), QT_TR_NOOP("高")};
    for (int i = 0; i < 4; ++i) {
        QAction *entry = priorityMenu->addAction(tr(priorities[i]));
        entry->setCheckable(true);
        entry->setChecked(task.priority == i);
        entry->setData(i);
        group->addAction(entry);
    }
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

    QAction *chosen = menu.exec(globalPos);
    if (!chosen || !manager) {
        return;
    }
    const std::string todoId = task.todo_id;
    if (chosen == mark) {
        manager->SetTodoDone(todoId, !task.is_done, true);
    } else if (chosen == due) {
        showDueMenu(id, globalPos);
    } else if (chosen->actionGroup() == group) {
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
    std::vector<std::string> taskTags = found ? found->tag_ids : std::vector<std::string>();
    const std::string todoId = id.toStdString();
    QMenu menu(dialogParent());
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
    QAction *deleteTag = deletable.isEmpty() ? nullptr : menu.addAction(tr("删除标签..."));
    QAction *chosen = menu.exec(globalPos);
    if (!chosen) {
        return;
    }
    if (chosen == newTag) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(dialogParent(), tr("新建标签"), tr("标签名称"), QLineEdit::Normal, QString(), &ok)
                .trimmed();
        if (ok && !name.isEmpty()) {
            const std::string tagId = manager->AddTag(name, QString(), false);
            if (!tagId.empty()) {
                taskTags.push_back(tagId);
                manager->SetTodoTags(todoId, taskTags);
            }
        }
    } else if (chosen == clearTags) {
        manager->SetTodoTags(todoId, {});
    } else if (deleteTag && chosen == deleteTag) {
        bool ok = false;
        const QString choice =
            QInputDialog::getItem(dialogParent(), tr("删除标签"), tr("要删除的标签"), deletable, 0, false, &ok);
        if (!ok || choice.isEmpty()) {
            return;
        }
        for (const JSTodoTag &tag : manager->Tags()) {
            if (tag.name == choice) {
                if (tag.is_builtin) {
                    QMessageBox::information(dialogParent(), tr("删除标签"),
                                             tr("「%1」是内置标签，不能删除。").arg(tag.name));
                } else {
                    manager->DeleteTag(tag.tag_id);
                }
                break;
            }
        }
    } else if (chosen->data().isValid()) {
        const std::string tagId = chosen->data().toString().toStdString();
        const auto it = std::find(taskTags.begin(), taskTags.end(), tagId);
        if (it != taskTags.end()) {
            taskTags.erase(it);
        } else {
            taskTags.push_back(tagId);
        }
        manager->SetTodoTags(todoId, taskTags);
    }
}

void DeskTodoList::addSubtask(const QString &id)
{
    if (!findTask(id)) {
        return;
    }
    const std::string todoId = id.toStdString();
    const QString title = tr("添加子任务");
    if (manager->TodoLevel(todoId) + 1 > kMaxSubtaskLevel) {
        QMessageBox::warning(dialogParent(), title,
                             tr("最多支持 %1 层子任务（顶层任务算第 1 层）。\n\n再深下去缩进太深，标题都被挤没了。")
                                 .arg(kMaxSubtaskLevel));
        return;
    }
    const int n = directSubtaskCount(todoId);
    if (n >= kMaxSubtasks) {
        QMessageBox::warning(dialogParent(), title,
                             tr("这个任务已经有 %1 个子任务了，最多 %2 个。\n\n再多的话列表会被撑爆，要不拆成几个顶层任务？")
                                 .arg(n)
                                 .arg(kMaxSubtasks));
        return;
    }
    bool ok = false;
    const QString text =
        QInputDialog::getText(dialogParent(), title, tr("子任务标题"), QLineEdit::Normal, QString(), &ok).trimmed();
    if (!ok || text.isEmpty()) {
        return;
    }
    if (n >= kAskFromSubtasks &&
        QMessageBox::question(dialogParent(), title, tr("这个任务已经有 %1 个子任务了，还要继续加吗？").arg(n),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    int error = 0;
    if (!manager->AddSubtask(todoId, text, &error).empty()) {
        collapsedIds.erase(todoId);
        rebuild();
    } else if (error == kAddSubtaskTooMany) {
        QMessageBox::warning(dialogParent(), title, tr("子任务数量已达上限（%1 个）。").arg(kMaxSubtasks));
    } else if (error == kAddSubtaskTooDeep) {
        QMessageBox::warning(dialogParent(), title, tr("最多支持 %1 层子任务。").arg(kMaxSubtaskLevel));
    }
}

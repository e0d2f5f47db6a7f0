// The to-do manager's side that faces the store: the debounced save of the
// changed records, the periodic and bulk saves, save errors, and the stored
// window state.
#include "dovrel/todo/manager/DVTodoManager.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/todo/data/TodoStore.h"
#include "platform/gui/NestedLoop.h"

#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Shared by every manager of the process.
int g_periodicTicks = 0;
// Texts that have had their box. An entry stays for the life of the process, so a fault that comes
// back on later saves interrupts the user once.
std::set<QString> g_shownErrors;

constexpr int kBulkEveryTicks = 6;

// Writes each id of `dirty` (emptied first); the ids whose write failed go back.
void saveEach(std::set<std::string> &dirty, const std::function<bool(const std::string &)> &write)
{
    std::set<std::string> failed;
    // The set is emptied before the first write, so an id marked dirty while a write runs lands in
    // the fresh set and is kept beside the failed ones.
    for (const std::string &id : std::exchange(dirty, {})) {
        if (!write(id)) {
            failed.insert(id);
        }
    }
    dirty.insert(failed.begin(), failed.end());
}

void logSaveFailure(const QString &text)
{
    diagLog(DiagCategory::App, QStringLiteral("[todo] save failed: ") + text);
}

} // namespace

void DVTodoManager::resetSaveStateForTest()
{
    g_periodicTicks = 0;
    g_shownErrors.clear();
}

bool DVTodoManager::hasDirtyRecords() const
{
    // Deleted tags count as unsaved because their rows are still in the store. Deleted tasks have
    // no such set: DeleteTodo removes their rows at once.
    return !dirtyListIds_.empty() || !dirtyTodoIds_.empty() || !dirtyTagIds_.empty() || !deletedTagIds_.empty() ||
           windowStateDirty_;
}

void DVTodoManager::ShowSaveError(const QString &text)
{
    logSaveFailure(text);
    // The text has been logged above in either case; `second` is false when it was already in the
    // set, and then no further box appears.
    if (!g_shownErrors.insert(text).second) {
        return;
    }
    const QString message = tr("待办保存失败：%1\n\n请检查磁盘空间与 data 目录权限。").arg(text);
    if (deferUserNotice(message)) { // at session end it is only logged
        return;
    }
    platform::box::warning(nullptr, productDisplayName(), message);
}

bool DVTodoManager::SaveList(const JSTodoList &list)
{
    // Not reported as an error. Called from SaveDirty, the false result keeps the list's id in its
    // dirty set.
    if (!storeOpen_) {
        return false;
    }
    if (list.list_id.empty()) {
        ShowSaveError(tr("待办清单 id 为空"));
        return false;
    }
    QString error;
    // The manager's flag and the store's own state are separate, so a store that is not open at
    // this moment is opened on demand.
    if (!todoStoreIsOpen() && !openTodoStore(&error)) {
        ShowSaveError(error);
        return false;
    }
    if (!upsertTodoList(list, &error)) {
        ShowSaveError(error);
        return false;
    }
    return true;
}

// A write that fails puts its record back into its dirty set, so that the
// next periodic tick tries it again even without a further change.
void DVTodoManager::SaveDirty()
{
    saveEach(dirtyListIds_, [this](const std::string &id) {
        const int index = FindListIndex(id);
        // A list that is gone counts as written; otherwise its id would be tried again on each
        // save.
        return index < 0 || SaveList(lists_[size_t(index)]);
    });
    saveEach(dirtyTodoIds_, [this](const std::string &id) {
        const JSTodoNode *todo = todoById(id);
        if (!todo || !storeOpen_) {
            return true;
        }
        QString error;
        if (todo->todo_id.empty()) {
            ShowSaveError(tr("待办任务 id 为空"));
            // Another try could not help a task without an id, so it is dropped from the set.
            return true;
        }
        if ((!todoStoreIsOpen() && !openTodoStore(&error)) || !upsertTodo(*todo, &error)) {
            ShowSaveError(error);
            return false;
        }
        return true;
    });
    // Removals go before the tag writes, so a tag whose id stands in both sets ends up stored.
    saveEach(deletedTagIds_, [this](const std::string &id) {
        QString error;
        if (!deleteTodoTag(id, &error)) {
            ShowSaveError(error);
            return false;
        }
        return true;
    });
    saveEach(dirtyTagIds_, [this](const std::string &id) {
        JSTodoTag tag;
        if (!FindTag(id, &tag) || !storeOpen_) {
            return true;
        }
        QString error;
        if (!upsertTodoTag(tag, &error)) {
            ShowSaveError(error);
            return false;
        }
        return true;
    });
    if (windowStateDirty_) {
        windowStateDirty_ = false;
        QString error;
        if (storeOpen_ && !saveTodoWindow(WindowStateForStore(), &error)) {
            ShowSaveError(error);
            windowStateDirty_ = true;
        }
    }
}

void DVTodoManager::SaveAll()
{
    if (!storeOpen_) {
        return;
    }
    // Sent before anything is read, so a change made by a directly connected slot still gets into
    // this write.
    emit sigSavingAll();
    QString error;
    if (!saveTodoStoreWhole(lists_, todos_, deletedTagIds_, tags_, WindowStateForStore(), &error)) {
        ShowSaveError(error);
        return;
    }
    diagLog(DiagCategory::App, QStringLiteral("[todo] DVTodoManager::SaveAll lists=%1 tasks=%2 tags=%3")
                                   .arg(lists_.size())
                                   .arg(todos_.size())
                                   .arg(tags_.size()));
    // The whole store has been written, so nothing is pending. A failed write returned above and
    // left the sets for the next save.
    dirtyListIds_.clear();
    dirtyTodoIds_.clear();
    dirtyTagIds_.clear();
    deletedTagIds_.clear();
    windowStateDirty_ = false;
}

void DVTodoManager::OnPeriodicSave()
{
    ++g_periodicTicks;
    // Ticks 1 to 5 write just the changes, tick 6 writes everything, and so on at 12 and 18.
    if (g_periodicTicks % kBulkEveryTicks == 0) {
        SaveAll();
    } else {
        SaveDirty();
    }
}

JSTodoWindowState DVTodoManager::WindowStateForStore() const
{
    JSTodoWindowState state = windowState_;
    // The stored row holds screen coordinates, the manager's state those of the desktop window.
    // With a virtual origin of x = -1920, x = 2000 is stored as 80. A null rectangle must stay
    // null, so it is not shifted.
    if (state.geometry.isValid()) {
        state.geometry.translate(ScreenList::instance().virtualOrigin());
    }
    return state;
}


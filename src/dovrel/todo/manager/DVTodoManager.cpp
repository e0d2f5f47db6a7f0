/*
 * Keeps the to-do lists, tasks, tags and window state in memory and carries changes over to the
 * store. Most changes pass through the touch and mark functions, which collect dirty ids and
 * restart a short timer that ends in SaveDirty; removing a list and merging tags write to the
 * store at once. While the store is not open nothing is marked, so changes live in memory only.
 * Many of the changing methods emit sigDataChanged once the data is consistent again. The internal
 * lookups return pointers into the vectors, which adding or erasing an entry can invalidate.
 */
#include "dovrel/todo/manager/DVTodoManager.h"

#include "dovrel/todo/window/DVTodoWindow.h"

#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/todo/data/TodoStore.h"
#include "platform/gui/NestedLoop.h"

#include <QFileDialog>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <map>

namespace {

// Milliseconds: 1.5 seconds of quiet before a save, 5 minutes between periodic saves and 30
// seconds between reminder checks.
constexpr int kDebounceMs = 1500;
constexpr int kPeriodicMs = 300000;
constexpr int kReminderMs = 30000;

// The form in which tag names are compared: " Work " and "work" give the same key.
QString trimmedKey(const QString &name)
{
    return name.trimmed().toLower();
}

} // namespace

// Init comes last because it already needs the timers: creating the default tags marks them dirty,
// which starts the debounce timer.
DVTodoManager::DVTodoManager(QObject *owner)
    : QObject(owner)
    , owner_(owner)
{
    debounceTimer_ = new QTimer(this);
    debounceTimer_->setSingleShot(true);
    debounceTimer_->setTimerType(Qt::PreciseTimer);
    periodicTimer_ = new QTimer(this);
    reminderTimer_ = new QTimer(this);
    connect(debounceTimer_, &QTimer::timeout, this, &DVTodoManager::SaveDirty);
    connect(periodicTimer_, &QTimer::timeout, this, &DVTodoManager::OnPeriodicSave);
    connect(reminderTimer_, &QTimer::timeout, this, &DVTodoManager::CheckReminders);
    periodicTimer_->start(kPeriodicMs);
    reminderTimer_->start(kReminderMs);
    Init();
}

// The order matters. The timers stop first so that none fires during the teardown. The window is
// deleted while the manager's data still exists, and SaveAll follows so that changes made as it
// closes are included. The store is closed last because saving needs it.
DVTodoManager::~DVTodoManager()
{
    periodicTimer_->stop();
    reminderTimer_->stop();
    debounceTimer_->stop();
    delete window_.data();
    SaveAll();
    closeTodoStore();
}

std::int64_t DVTodoManager::now()
{
    return wallClockSeconds();
}

// ---- start-up ---------------------------------------------------------------

void DVTodoManager::Init()
{
    QString error;
    QString legacyError;
    if (!openTodoStore(&error, &legacyError)) {
        // With this false the mark functions do nothing. The program goes on with empty data, and
        // no default list or tags are created.
        storeOpen_ = false;
        diagLog(DiagCategory::App, QStringLiteral("[todo] store failed to open: ") + error);
        if (!userDatabaseProblemTold()) { // else the user heard why already
            showWarningBox(nullptr, tr("待办数据无法打开：%1\n\n本次新建/修改的待办在退出后不会保留，请检查 data 目录权限。")
                                        .arg(error));
        }
        return;
    }
    // A failed import of older data is only logged; the store itself is open and start-up
    // continues.
    if (!legacyError.isEmpty()) {
        diagLog(DiagCategory::App, QStringLiteral("[todo] legacy import failed: ") + legacyError);
    }
    storeOpen_ = true;
    // A failed read of the lists or tasks returns before the default list and tags are made, so no
    // defaults are written beside data that could not be read.
    if (!loadTodoLists(&lists_, &error)) {
        diagLog(DiagCategory::App, QStringLiteral("[todo] lists failed to load: ") + error);
        showWarningBox(nullptr, tr("待办清单读取失败：%1").arg(error));
        return;
    }
    if (!loadTodos(&todos_, &error)) {
        diagLog(DiagCategory::App, QStringLiteral("[todo] tasks failed to load: ") + error);
        showWarningBox(nullptr, tr("待办任务读取失败：%1").arg(error));
        return;
    }
    // Failures are not looked at for tags and window state, and start-up goes on without them.
    loadTodoTags(&tags_, nullptr);
    loadTodoWindow(&windowState_, nullptr);
    MergeDuplicateTags();
    if (windowState_.geometry.isValid()) {
        // Shifts the stored geometry into coordinates that start at the virtual desktop's origin.
        // With an origin of (-1920, 0), a stored x of -1900 becomes 20.
        windowState_.geometry.translate(-ScreenList::instance().virtualOrigin());
    }
    EnsureDefaultList();
    EnsureDefaultTags();
    SyncParentsDone();
    PruneAllRepeatHistory();
}

// Makes sure there is at least one list. DeleteList refuses to remove the last one, so this holds
// for the rest of the run. It has to run after loading, or an existing user would get an extra
// list.
void DVTodoManager::EnsureDefaultList()
{
    if (!lists_.empty()) {
        return;
    }
    JSTodoList list;
    list.list_id = newTodoId();
    list.name = tr("待办");
    list.create_time = list.update_time = now();
    lists_.push_back(list);
    SaveList(list);
}

// Runs its additions once per configuration, guarded by the stored flag. AddTag returns an
// existing tag of the same name, so a user's own tag is neither doubled nor changed.
void DVTodoManager::EnsureDefaultTags()
{
    const QString key = QStringLiteral("settings/todo_default_tags_created");
    CDataConfig *config = dataConfig();
    if (config->value(key, false).toBool()) {
        return;
    }
    // Written first: a built-in tag the user deletes later never comes back.
    config->setValue(key, true);
    config->sync();
    static const struct {
        const char *name;
        const char *color;
    } kBuiltins[] = {{"工作", "#4a90d9"}, {"生活", "#5cb85c"}, {"学习", "#8a6fd0"},
                     {"想法", "#3cb0a8"}, {"待确认", "#b0b0b0"}, {"其他", "#e08a3c"}};
    for (const auto &tag : kBuiltins) {
        AddTag(QString::fromUtf8(tag.name), QString::fromLatin1(tag.color), true);
    }
}

// Tags whose names differ only in case or outer spaces are joined into the first one. With a
// "Work" and b "work ", b is dropped and a task tagged b, c ends up with a, c.
void DVTodoManager::MergeDuplicateTags()
{
    if (tags_.size() < 2) {
        return;
    }
    std::map<QString, std::string> survivorByKey;
    std::map<std::string, std::string> replacement; // dropped id -> surviving id
    std::vector<JSTodoTag> kept;
    for (const JSTodoTag &tag : tags_) {
        const QString key = trimmedKey(tag.name);
        // Tags with a blank name are all kept, since a shared empty key says nothing about them
        // being the same.
        if (key.isEmpty()) {
            kept.push_back(tag);
            continue;
        }
        const auto found = survivorByKey.find(key);
        if (found == survivorByKey.end()) {
            survivorByKey.emplace(key, tag.tag_id);
            kept.push_back(tag);
        } else {
            replacement.emplace(tag.tag_id, found->second);
        }
    }
    if (replacement.empty()) {
        return;
    }
    tags_ = std::move(kept);
    for (JSTodoNode &todo : todos_) {
        std::vector<std::string> fixed;
        bool changed = false;
        for (const std::string &id : todo.tag_ids) {
            const auto swap = replacement.find(id);
            const std::string &wanted = swap == replacement.end() ? id : swap->second;
            changed = changed || swap != replacement.end();
            // A task that held both duplicates would now name the survivor twice, so repeats are
            // dropped. That counts as a change too, and the task is written.
            if (std::find(fixed.begin(), fixed.end(), wanted) == fixed.end()) {
                fixed.push_back(wanted);
            } else {
                changed = true;
            }
        }
        if (changed) {
            todo.tag_ids = fixed;
            if (!todo.todo_id.empty()) {
                upsertTodo(todo, nullptr);
            }
        }
    }
    // The dropped tags are deleted only after the tasks have been rewritten. If the program stops
    // in between, the stored tasks already point to the survivors and the next start can merge the
    // rest.
    for (const auto &pair : replacement) {
        deleteTodoTag(pair.first, nullptr);
    }
    qInfo().noquote() << QStringLiteral("todo: merged duplicate tags, removed %1").arg(replacement.size());
}

// ---- the change rule ----------------------------------------------------------

void DVTodoManager::startDebounce()
{
    // Starting a running timer restarts it, so a burst of edits leads to one save, 1.5 seconds
    // after the last of them.
    debounceTimer_->start(kDebounceMs);
}

void DVTodoManager::markTodo(const std::string &todoId)
{
    if (storeOpen_) {
        dirtyTodoIds_.insert(todoId);
        startDebounce();
    }
}

void DVTodoManager::markList(const std::string &listId)
{
    if (storeOpen_) {
        dirtyListIds_.insert(listId);
        startDebounce();
    }
}

void DVTodoManager::markWindowState()
{
    if (storeOpen_) {
        windowStateDirty_ = true;
        startDebounce();
    }
}

// To be called on the stored task, not on a copy, because the new time is written through the
// reference.
void DVTodoManager::touchTodo(JSTodoNode &todo)
{
    todo.update_time = now();
    markTodo(todo.todo_id);
}

void DVTodoManager::renumberLists()
{
    // Each list's number is its place; one that changes is written too, so
    // that the store keeps the order shown.
    for (size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i].sort_order != int(i)) {
            lists_[i].sort_order = int(i);
            markList(lists_[i].list_id);
        }
    }
}

// Unlike markList this also moves the update time. renumberLists uses markList alone, so a list
// that merely shifts its place does not count as edited.
void DVTodoManager::touchList(JSTodoList &list)
{
    list.update_time = now();
    markList(list.list_id);
}

// Tags have no mark function of their own, so the check for an open store is made here.
void DVTodoManager::touchTag(JSTodoTag &tag)
{
    tag.update_time = now();
    if (storeOpen_) {
        dirtyTagIds_.insert(tag.tag_id);
        startDebounce();
    }
}

// ---- lookups ------------------------------------------------------------------

JSTodoNode *DVTodoManager::todoById(const std::string &todoId)
{
    // A linear search. The pointer refers to the vector's own element and is valid only until
    // tasks are added or removed.
    const auto it = std::find_if(todos_.begin(), todos_.end(),
                                 [&](const JSTodoNode &t) { return t.todo_id == todoId; });
    return it == todos_.end() ? nullptr : &*it;
}

const JSTodoNode *DVTodoManager::todoById(const std::string &todoId) const
{
    // Reuses the search above; nothing is modified and the result is const again.
    return const_cast<DVTodoManager *>(this)->todoById(todoId);
}

JSTodoList *DVTodoManager::listById(const std::string &listId)
{
    const int index = FindListIndex(listId);
    return index < 0 ? nullptr : &lists_[size_t(index)];
}

// Hands out a copy, which later changes to the tasks do not affect. out may be null for a mere
// existence test, and it is left untouched when the id is unknown.
bool DVTodoManager::FindTodo(const std::string &todoId, JSTodoNode *out) const
{
    const JSTodoNode *todo = todoById(todoId);
    if (todo && out) {
        *out = *todo;
    }
    return todo != nullptr;
}

// ---- lists --------------------------------------------------------------------

template <typename T>
bool DVTodoManager::changeListField(const std::string &listId, T JSTodoList::*field, const T &value, bool notify)
{
    // True means that the list exists, not that something changed. Setting the value it already
    // has neither moves the update time nor emits a signal, so views are not rebuilt for nothing.
    JSTodoList *list = listById(listId);
    if (!list) {
        return false;
    }
    if (list->*field != value) {
        list->*field = value;
        touchList(*list);
        if (notify) {
            emit sigDataChanged();
        }
    }
    return true;
}

int DVTodoManager::FindListIndex(const std::string &listId) const
{
    for (size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i].list_id == listId) {
            return int(i);
        }
    }
    return -1;
}

// A blank name is replaced by a default one. The new id is returned so that the caller can select
// the list.
std::string DVTodoManager::AddList(const QString &name)
{
    JSTodoList list;
    list.list_id = newTodoId();
    list.name = name.trimmed().isEmpty() ? tr("新建清单") : name.trimmed();
    list.sort_order = int(lists_.size());
    list.create_time = list.update_time = now();
    lists_.push_back(list);
    renumberLists();
    // Needed on its own: the new list already has the right number, for example 3 behind lists 0
    // to 2, so renumberLists passes over it without marking it.
    markList(list.list_id);
    emit sigDataChanged();
    return list.list_id;
}

// Removes a list together with its tasks; an unknown list or the last remaining one is refused.
// The store is changed at once and not through the timer. If that fails the user is told, but the
// list stays gone from memory and the result is still true.
bool DVTodoManager::DeleteList(const std::string &listId)
{
    const int index = FindListIndex(listId);
    if (index < 0 || lists_.size() <= 1) {
        return false;
    }
    lists_.erase(lists_.begin() + index);
    todos_.erase(std::remove_if(todos_.begin(), todos_.end(), [&](const JSTodoNode &t) { return t.list_id == listId; }),
                 todos_.end());
    renumberLists();
    if (storeOpen_) {
        QString error;
        if (!deleteTodoList(listId, &error)) {
            ShowSaveError(error);
        }
    }
    // Clearing the remembered list makes CurrentListId fall back to the first one.
    if (windowState_.current_list == QString::fromStdString(listId)) {
        windowState_.current_list.clear();
        markWindowState();
    }
    emit sigDataChanged();
    return true;
}

// The named lists come first in the given order; unknown and repeated ids are skipped, and lists
// not named follow in their old order. From a, b, c the request c, x, c gives c, a, b. No signal
// is emitted, so the caller has to refresh its view itself.
void DVTodoManager::ReorderLists(const std::vector<std::string> &listIds)
{
    std::vector<JSTodoList> ordered;
    // Indexed by the old positions, which stay valid because lists_ is replaced only after both
    // loops.
    std::vector<bool> taken(lists_.size(), false);
    for (const std::string &id : listIds) {
        const int index = FindListIndex(id);
        if (index >= 0 && !taken[size_t(index)]) {
            taken[size_t(index)] = true;
            ordered.push_back(lists_[size_t(index)]);
        }
    }
    for (size_t i = 0; i < lists_.size(); ++i) {
        if (!taken[i]) {
            ordered.push_back(lists_[i]);
        }
    }
    lists_ = std::move(ordered);
    for (size_t i = 0; i < lists_.size(); ++i) {
        lists_[i].sort_order = int(i);
        markList(lists_[i].list_id);
    }
}

// An empty boxId unties the list: CountBoxTodos and the archive menu both treat it as no box.
bool DVTodoManager::SetListBox(const std::string &listId, const std::string &boxId)
{
    return changeListField(listId, &JSTodoList::box_id, boxId, true);
}

std::vector<std::pair<std::string, QString>> DVTodoManager::ListNames() const
{
    std::vector<std::pair<std::string, QString>> out;
    out.reserve(lists_.size());
    for (const JSTodoList &list : lists_) {
        out.emplace_back(list.list_id, list.name);
    }
    return out;
}

bool DVTodoManager::RenameList(const std::string &listId, const QString &name)
{
    return changeListField(listId, &JSTodoList::name, name, true);
}

bool DVTodoManager::SetListColor(const std::string &listId, const QString &color)
{
    return changeListField(listId, &JSTodoList::color, color, true);
}

// Stored without sigDataChanged, unlike the name, colour and box.
bool DVTodoManager::SetListFilter(const std::string &listId, int filter)
{
    return changeListField(listId, &JSTodoList::filter, filter, false);
}

// Counts the open tasks of the lists tied to a box, leaving out tasks that have subtasks so that
// work is not counted twice. A parent with three subtasks, one of them done, adds 2.
int DVTodoManager::CountBoxTodos(const std::string &boxId) const
{
    // Without this check an empty id would match the lists that are tied to no box.
    if (boxId.empty()) {
        return 0;
    }
    std::set<std::string> listIds;
    for (const JSTodoList &list : lists_) {
        if (list.box_id == boxId) {
            listIds.insert(list.list_id);
        }
    }
    const std::set<std::string> parents = parentIds();
    return int(std::count_if(todos_.begin(), todos_.end(), [&](const JSTodoNode &t) {
        return !t.is_done && listIds.count(t.list_id) && !parents.count(t.todo_id);
    }));
}

// The remembered id may be empty or name a deleted list; then the first list is used. The result
// is empty only when there are no lists.
std::string DVTodoManager::CurrentListId() const
{
    const std::string current = windowState_.current_list.toStdString();
    if (FindListIndex(current) >= 0) {
        return current;
    }
    return lists_.empty() ? std::string() : lists_.front().list_id;
}

// ---- window state ---------------------------------------------------------------

void DVTodoManager::SetWindowState(const JSTodoWindowState &state)
{
    // Replaces the whole state, the current list included, so a caller that changes one part must
    // pass on the others as they were.
    windowState_ = state;
    markWindowState();
}

void DVTodoManager::SetCurrentList(const QString &listId)
{
    windowState_.current_list = listId;
    markWindowState();
}

// The swap hands the ids over and empties the store of them in one step, so a reminder is taken
// once.
QStringList DVTodoManager::TakePendingReminderIds()
{
    QStringList ids;
    ids.swap(pendingReminderIds_);
    return ids;
}

// ---- tags -------------------------------------------------------------------------

bool DVTodoManager::FindTag(const std::string &tagId, JSTodoTag *out) const
{
    for (const JSTodoTag &tag : tags_) {
        if (tag.tag_id == tagId) {
            if (out) {
                *out = tag;
            }
            return true;
        }
    }
    return false;
}

// Returns the id of the tag with this name, creating it if needed. A blank name gives an empty id.
// A match by the same key as in MergeDuplicateTags returns the existing tag, whose colour and
// built-in mark stay as they are.
std::string DVTodoManager::AddTag(const QString &name, const QString &color, bool builtin)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::string();
    }
    for (const JSTodoTag &tag : tags_) {
        if (trimmedKey(tag.name) == trimmed.toLower()) {
            return tag.tag_id;
        }
    }
    JSTodoTag tag;
    tag.tag_id = newTodoId();
    tag.name = trimmed;
    tag.color = color;
    tag.is_builtin = builtin;
    tag.sort_order = int(tags_.size());
    tag.create_time = tag.update_time = now();
    tags_.push_back(tag);
    touchTag(tags_.back());
    emit sigDataChanged();
    return tag.tag_id;
}

bool DVTodoManager::DeleteTag(const std::string &tagIdRef)
{
    // Callers may pass the id of a tag straight out of Tags(): the erase below
    // frees or overwrites that string, so the id is copied first.
    const std::string tagId = tagIdRef;
    const auto it = std::find_if(tags_.begin(), tags_.end(), [&](const JSTodoTag &t) { return t.tag_id == tagId; });
    // Built-in tags cannot be removed and are reported like unknown ones.
    if (it == tags_.end() || it->is_builtin) {
        return false;
    }
    tags_.erase(it);
    for (JSTodoNode &todo : todos_) {
        // The search comes first so that only tasks that carried the tag get a new update time and
        // are saved again.
        const auto found = std::find(todo.tag_ids.begin(), todo.tag_ids.end(), tagId);
        if (found != todo.tag_ids.end()) {
            todo.tag_ids.erase(std::remove(todo.tag_ids.begin(), todo.tag_ids.end(), tagId), todo.tag_ids.end());
            touchTodo(todo);
        }
    }
    if (storeOpen_) {
        // A pending write of the tag is cancelled, or the next save could bring it back. The
        // deletion itself waits for the timer.
        dirtyTagIds_.erase(tagId);
        deletedTagIds_.insert(tagId);
        startDebounce();
    }
    emit sigDataChanged();
    return true;
}

// ---- file dialog ---------------------------------------------------------------------

QString getOpenFileNameFromDesktopLayer(QWidget *parent, const QString &caption, const QString &directory,
                                        const QString &filter)
{
    // A parent on the desktop layer is not used as the dialog's parent, but the original one is
    // still passed on to execDialogFromDesktopLayer below.
    QWidget *dialogParent = (!parent || isOnDesktopLayer(parent)) ? nullptr : parent;
    // A parent deleted while the dialog waits takes it along.
    const platform::LoopWindow<QFileDialog> dialog(dialogParent, caption, userFilesStartPath(directory), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling returns an empty string and leaves the remembered folder unchanged.
    if (execDialogFromDesktopLayer(dialog.get(), parent) != QDialog::Accepted) {
        return QString();
    }
    const QStringList files = dialog->selectedFiles();
    const QString chosen = files.isEmpty() ? QString() : files.front();
    rememberUserFilesFolder(chosen);
    return chosen;
}

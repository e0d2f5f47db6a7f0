#pragma once
// The to-do manager: every list, task and tag of the user in memory, with
// the state of the one to-do window. It keeps the task tree consistent,
// records what changed and writes the changes to the to-do store 1500 ms
// after the last change, every five minutes (everything every sixth time)
// and when it is destroyed. With a store that did not open at start it
// works in memory only. GUI thread only.
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/todo/data/TodoRecords.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class DVTodoWindow;
class QTimer;
class QWidget;

// The most direct subtasks a task holds.
constexpr int kMaxSubtasks = 50;

// Why AddSubtask gave no task.
enum AddSubtaskError : int {
    kAddSubtaskOk = 0,
    kAddSubtaskEmptyTitle = 1,
    kAddSubtaskNoParent = 2,
    kAddSubtaskTooMany = 3, // the parent has 50 subtasks
    kAddSubtaskTooDeep = 4, // the subtask would sit below level 3
};

class DVTodoManager : public QObject, public ITodoManager {
    Q_OBJECT
public:
    // Creates the timers and loads everything; `owner` (the desktop window)
    // becomes the parent.
    explicit DVTodoManager(QObject *owner);
    // Saves everything and gives the store back.
    ~DVTodoManager() override;

    // ---- lists ----
    const std::vector<JSTodoList> &Lists() const { return lists_; }
    int FindListIndex(const std::string &listId) const;
    std::string AddList(const QString &name);
    bool DeleteList(const std::string &listId);
    void ReorderLists(const std::vector<std::string> &listIds);
    bool SetListBox(const std::string &listId, const std::string &boxId) override;
    std::vector<std::pair<std::string, QString>> ListNames() const override;
    int CountBoxTodos(const std::string &boxId) const override;
    std::string CurrentListId() const;
    bool RenameList(const std::string &listId, const QString &name);
    bool SetListColor(const std::string &listId, const QString &color);
    bool SetListFilter(const std::string &listId, int filter);

    // ---- tasks ----
    const std::vector<JSTodoNode> &Todos() const { return todos_; }
    bool FindTodo(const std::string &todoId, JSTodoNode *out = nullptr) const;
    std::vector<JSTodoNode> GetTodosOfList(const std::string &listId) const;
    std::vector<JSTodoNode> GetChildren(const std::string &todoId) const;
    std::vector<JSTodoNode> GetTodosInTreeOrder(const std::string &listId) const;
    std::string AddTodo(const std::string &listId, const QString &title, const std::string &filePath);
    int AddFileTodos(const QStringList &paths, const std::string &listId) override;
    std::string AddSubtask(const std::string &parentId, const QString &title, int *error = nullptr);
    bool DeleteTodo(const std::string &todoId, bool alsoSpawned);
    bool SetTodoTitle(const std::string &todoId, const QString &title);
    bool SetTodoFile(const std::string &todoId, const std::string &filePath);
    bool SetTodoDue(const std::string &todoId, std::int64_t dueTime);
    bool SetTodoPriority(const std::string &todoId, int priority);
    bool SetTodoNote(const std::string &todoId, const QString &note);
    bool SetTodoTags(const std::string &todoId, const std::vector<std::string> &tagIds);
    bool SetTodoParent(const std::string &todoId, const std::string &parentId);

    // ---- completion and repetition ----
    bool SetTodoDone(const std::string &todoId, bool done, bool spawnNext);
    bool SetTodoRepeat(const std::string &todoId, int rule, int interval);
    bool SetTodoRepeatEnd(const std::string &todoId, int endType, std::int64_t value);
    void CollectDescendants(const std::string &todoId, std::vector<std::string> &out) const;
    void PruneRepeatHistory(const std::string &todoId);
    void PruneAllRepeatHistory();

    // ---- tags ----
    const std::vector<JSTodoTag> &Tags() const { return tags_; }
    bool FindTag(const std::string &tagId, JSTodoTag *out = nullptr) const;
    std::string AddTag(const QString &name, const QString &color, bool builtin);
    bool DeleteTag(const std::string &tagId);

    // ---- queries ----
    bool HasChildren(const std::string &todoId) const;
    int ChildCount(const std::string &todoId) const;
    int LeafCount(const std::string &todoId) const;
    int DoneLeafCount(const std::string &todoId) const;
    int ListLeafCount(const std::string &listId) const;
    int ListDoneLeafCount(const std::string &listId) const;
    int TodoLevel(const std::string &todoId) const;
    std::int64_t LatestDueInSubtree(const std::string &todoId, int level) const;
    std::int64_t EffectiveDueTime(const std::string &todoId) const;

    // ---- window state ----
    const JSTodoWindowState &WindowState() const { return windowState_; }
    void SetWindowState(const JSTodoWindowState &state);
    void SetCurrentList(const QString &listId);
    bool IsWindowOpen() const override { return windowState_.is_open; }
    void ShowTodoWindow() override;
    void KeepWindowOnScreen() override;
    // The to-do window; null until first shown.
    DVTodoWindow *Window() const;

    // ---- reminders ----
    void CheckReminders();
    QStringList TakePendingReminderIds();
    const QStringList &PendingReminderIds() const { return pendingReminderIds_; }

    // ---- saving ----
    void SaveDirty();
    // Every record, after the open editors have given in what they hold
    // (sigSavingAll), so that no typed text waits outside the records.
    void SaveAll() override;
    void OnPeriodicSave();
    bool SaveList(const JSTodoList &list);
    JSTodoWindowState WindowStateForStore() const;
    void ShowSaveError(const QString &text);
    bool storeOpen() const { return storeOpen_; }
    bool hasDirtyRecords() const;

    // Forgets the process-wide periodic tick count and the error texts
    // already shown. Tests only.
    static void resetSaveStateForTest();

signals:
    void sigRemind(const QStringList &todo_ids);
    void sigNotify(const QString &title, const QString &text);
    void sigDataChanged();
    // SaveAll is about to write: a title being typed goes into its task now.
    void sigSavingAll();

private:
    void Init();
    void EnsureDefaultList();
    void EnsureDefaultTags();
    void MergeDuplicateTags();
    void SyncParentsDone();
    void SyncAncestorsDone(const std::string &todoId);
    void SetDoneFlag(const std::string &todoId, bool done);
    void RenumberTodos(const std::string &listId);
    void SpawnNextOccurrence(const JSTodoNode &snapshot);
    void InsertRepeatCopy(const JSTodoNode &source, const JSTodoNode &copy);
    std::int64_t NextOccurrenceAfter(const JSTodoNode &snapshot, std::int64_t now) const;

    JSTodoNode *todoById(const std::string &todoId);
    const JSTodoNode *todoById(const std::string &todoId) const;
    JSTodoList *listById(const std::string &listId);
    std::set<std::string> parentIds() const;
    int countLeaves(const std::string &todoId, bool doneOnly) const;
    int countListLeaves(const std::string &listId, bool doneOnly) const;

    // The change rule without the signal: update time, dirty mark, debounce.
    // Sets one field and follows the change rule when the value differs.
    template <typename T>
    bool changeTodoField(const std::string &todoId, T JSTodoNode::*field, const T &value);
    template <typename T>
    bool changeListField(const std::string &listId, T JSTodoList::*field, const T &value, bool notify);
    void touchTodo(JSTodoNode &todo);
    void touchList(JSTodoList &list);
    void touchTag(JSTodoTag &tag);
    void markTodo(const std::string &todoId);
    void markList(const std::string &listId);
    void renumberLists();
    void markWindowState();
    void startDebounce();
    static std::int64_t now();

    void onWindowClosed();
    void onWindowScaleChanged();

    QObject *owner_ = nullptr;
    QPointer<DVTodoWindow> window_;
    std::vector<JSTodoList> lists_;
    std::vector<JSTodoNode> todos_;
    std::vector<JSTodoTag> tags_;
    JSTodoWindowState windowState_;
    QTimer *debounceTimer_ = nullptr;
    QTimer *periodicTimer_ = nullptr;
    QTimer *reminderTimer_ = nullptr;
    std::set<std::string> dirtyListIds_;
    std::set<std::string> dirtyTodoIds_;
    std::set<std::string> dirtyTagIds_;
    std::set<std::string> deletedTagIds_;
    bool windowStateDirty_ = false;
    bool storeOpen_ = false;
    QStringList pendingReminderIds_;
};

// The subsystem's open-file dialog: one existing file, opened from `parent`
// (no parent on the desktop layer). The chosen file, or "" when cancelled.
QString getOpenFileNameFromDesktopLayer(QWidget *parent, const QString &caption, const QString &directory,
                                        const QString &filter);

#pragma once
// The to-do records in four tables of the shared user database "dovrel.db":
// `todo_list`, `todo_window`, `todo`, `todo_tag`. Free functions over one
// module-wide reference to the shared connection, used from the GUI thread.
//
// Every operation returns true on success; on failure it fills the optional
// error text with SQLite's message, or with the operation's own text when
// SQLite has none. Nothing is shown or logged here.
#include "dovrel/todo/data/TodoRecords.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

// Takes a reference on the shared connection, creates and upgrades the
// tables, then imports the legacy file "todos.db" of the data folder once.
// True once the tables are usable, also when the import failed: that error
// goes to `legacyError` (the file stays for the next start; one that SQLite
// finds corrupt or not a database is set aside as ".corrupt"). A second call
// while open returns true at once.
bool openTodoStore(QString *error = nullptr, QString *legacyError = nullptr);
// Runs the creation script and the column upgrade. False when not open.
bool ensureTodoSchema(QString *error = nullptr);
// Gives the reference back; the next open starts over.
void closeTodoStore();
bool todoStoreIsOpen();

// Whole-table loads in display order. Each empties its output first; a load
// that fails part way returns false and an empty vector.
bool loadTodoLists(std::vector<JSTodoList> *lists, QString *error = nullptr);
bool loadTodos(std::vector<JSTodoNode> *todos, QString *error = nullptr);
bool loadTodoTags(std::vector<JSTodoTag> *tags, QString *error = nullptr);
// Leaves `state` as it was (and succeeds) when no row is stored.
bool loadTodoWindow(JSTodoWindowState *state, QString *error = nullptr);

// Inserts or updates one row. The tag keeps its stored create_time; the
// others replace it.
bool upsertTodoList(const JSTodoList &list, QString *error = nullptr);
bool upsertTodo(const JSTodoNode &todo, QString *error = nullptr);
bool upsertTodoTag(const JSTodoTag &tag, QString *error = nullptr);
bool saveTodoWindow(const JSTodoWindowState &state, QString *error = nullptr);

// Every record with an id, in one transaction: all or nothing. Records
// without an id are skipped; rows missing from the vector stay.
bool saveTodoLists(const std::vector<JSTodoList> &lists, QString *error = nullptr);
bool saveTodos(const std::vector<JSTodoNode> &todos, QString *error = nullptr);
bool saveTodoTags(const std::vector<JSTodoTag> &tags, QString *error = nullptr);

// Everything the to-do window holds, in one transaction: all or nothing, and
// one wait for the disk. The lists, tasks and tags as the three calls above
// write them (in that order, the tags named in `removedTagIds` removed before
// the tags are written; a removal that fails leaves its tag) and the window's
// state as saveTodoWindow writes it.
bool saveTodoStoreWhole(const std::vector<JSTodoList> &lists, const std::vector<JSTodoNode> &todos,
                        const std::set<std::string> &removedTagIds, const std::vector<JSTodoTag> &tags,
                        const JSTodoWindowState &window, QString *error = nullptr);

// Deleting an id without a row succeeds. A list takes its tasks with it; a
// task's subtasks and the tasks naming a tag stay as they are.
bool deleteTodoTag(const std::string &tagId, QString *error = nullptr);
bool deleteTodoList(const std::string &listId, QString *error = nullptr);
bool deleteTodo(const std::string &todoId, QString *error = nullptr);

// The stored form of tag ids: joined by single commas, empty ids left out;
// reading splits at commas, trims and drops empty pieces.
std::string joinTodoTagIds(const std::vector<std::string> &ids);
std::vector<std::string> splitTodoTagIds(const std::string &text);

// The legacy to-do database: the user data folder + "/todos.db".
QString legacyTodoDatabasePath();

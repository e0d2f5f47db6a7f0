#pragma once
// The plain-text form of a to-do list: a heading, one check-box line per task
// indented by tree depth, and attribute lines under each task. Export and
// import are pure functions; rebuilding tasks from imported records goes
// through the to-do manager.
#include "dovrel/todo/data/TodoRecords.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DVTodoManager;

// One task as read from a text file.
struct JSTodoImportItem {
    QString title;
    bool is_done = false;
    std::int64_t due_time = 0;
    std::string file_path;
    QString note;
    int repeat_rule = kRepeatNone;
    int repeat_interval = 1;
    int repeat_end_type = kRepeatEndNever;
    std::int64_t repeat_end_value = 0;
    std::vector<QString> tag_names;
    int priority = 0;
    int depth = 0;
};

using TodoTagNameFunction = std::function<QString(const std::string &tagId)>;

// The whole text of `list` with `tasks` in tree order (depth set). Without a
// tag-name function no tag lines are written.
QString exportTodoList(const JSTodoList &list, const std::vector<JSTodoNode> &tasks,
                       const TodoTagNameFunction &tagName);

// The task records of `text`, in the order of their task lines; never fails.
// A short due form without a year is placed relative to `today`.
std::vector<JSTodoImportItem> importTodoList(const QString &text, const QDate &today);
std::vector<JSTodoImportItem> importTodoList(const QString &text);

// What a rebuild made of the records.
struct TodoImportResult {
    int made = 0;
    int skipped = 0; // past the subtask count or level limit, or refused
    int refused = 0; // repeat rules refused on tasks that got subtasks
    QString summary; // the message shown to the user
};

// Makes tasks from `records` in the list `listId`: the tree from the depths
// (within the level and subtask limits), then done states, due times, files,
// notes, priorities, repeat rules and tags.
TodoImportResult rebuildTodosFromImport(DVTodoManager &manager, const std::string &listId,
                                        const std::vector<JSTodoImportItem> &records);

#pragma once
// The plain value records of the to-do list: a list, a task, a tag and the
// state of the one to-do window. Each mirrors one row of the user database;
// relations between records go through ids. Times are Unix seconds (UTC),
// 0 meaning not set.
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Repeat rules of a task.
enum TodoRepeatRule : int {
    kRepeatNone = 0,
    kRepeatDaily = 1,
    kRepeatWeekdays = 2, // Monday to Friday
    kRepeatWeekly = 3,
    kRepeatMonthly = 4,
    kRepeatYearly = 5,
};

// How a repeating series ends.
enum TodoRepeatEnd : int {
    kRepeatEndNever = 0,
    kRepeatEndCount = 1, // repeat_end_value: the number of tasks in the series
    kRepeatEndDate = 2,  // repeat_end_value: the last allowed due time
};

struct JSTodoNode {
    std::string todo_id;
    std::string list_id;
    QString title;
    std::string file_path;
    int priority = 0; // 0 none, 1 low, 2 medium, 3 high
    QString note;
    int repeat_rule = kRepeatNone;
    int repeat_interval = 1; // values below 1 count as 1
    std::int64_t repeat_anchor = 0;
    int repeat_end_type = kRepeatEndNever;
    std::int64_t repeat_end_value = 0;
    int repeat_count = 0;
    std::string repeat_src;
    std::vector<std::string> tag_ids;
    std::string parent_id;
    int depth = 0; // only set in tree-ordered copies; never stored
    bool is_done = false;
    int sort_order = 0;
    std::int64_t due_time = 0;
    std::int64_t remind_time = 0;
    std::int64_t create_time = 0;
    std::int64_t update_time = 0;
    std::int64_t completed_time = 0;

    // The time of the n-th occurrence (n from 1) after `anchor` under this
    // task's rule and interval, at the anchor's local time of day; 0 for none
    // (no rule, n below 1, or a date outside the calendar).
    std::int64_t NthOccurrence(std::int64_t anchor, int n) const;
};

struct JSTodoList {
    std::string list_id;
    QString name;
    int sort_order = 0;
    int filter = 0; // 0 all, 1 open, 2 done
    std::string box_id;
    QString color;
    std::int64_t create_time = 0;
    std::int64_t update_time = 0;
};

struct JSTodoTag {
    std::string tag_id;
    QString name;
    QString color;
    int sort_order = 0;
    bool is_builtin = false;
    std::int64_t create_time = 0;
    std::int64_t update_time = 0;
};

struct JSTodoWindowState {
    QRect geometry; // null: no position stored yet
    bool is_top = false;
    bool is_locked = false;
    bool is_open = false;
    bool is_collapsed = false;
    QString current_list;
    std::int64_t update_time = 0;
};

// A new random (version 4) UUID as 36 lowercase characters without braces.
std::string newTodoId();

// The plain-text form of a to-do list a person imports: the task records,
// with a fixed "today" for the short due forms. What it promises: the text
// the export writes for the tasks read reads back as the same tasks (title,
// state, due time, file, note, repeat rule, tags, priority and depth), and
// no line of a note is lost on reading: the lines of the tasks' notes are the
// input's "@note:" lines, empty ones aside, but for those before the first
// task (which belong to none). And each task read is what the input's lines
// say of it, read here apart from the reader (expectedTasks): its title, check
// box, depth and due time, and the attribute lines up to the next task.
#include "FuzzSupport.h"

#include "dovrel/todo/data/TodoTextFormat.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <utility>

namespace todo_text_target {

namespace {

const QDate kToday(2026, 2, 28);

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("todo_text", what);
    }
}

// The same task as far as the export writes it: a repeat's interval and end
// only with a repeat rule (a task is made with them only then), and an end
// only when it has a value past 0.
bool sameItem(const JSTodoImportItem &a, const JSTodoImportItem &b)
{
    const auto repeatEnd = [](const JSTodoImportItem &item) {
        const bool kept = item.repeat_rule != kRepeatNone && item.repeat_end_value > 0;
        return std::make_pair(kept ? item.repeat_end_type : kRepeatEndNever, kept ? item.repeat_end_value : 0);
    };
    const bool repeats = a.repeat_rule != kRepeatNone;
    return a.title == b.title && a.is_done == b.is_done && a.due_time == b.due_time && a.file_path == b.file_path &&
           a.note == b.note && a.repeat_rule == b.repeat_rule &&
           (!repeats || a.repeat_interval == b.repeat_interval) && repeatEnd(a) == repeatEnd(b) &&
           a.tag_names == b.tag_names && a.priority == b.priority && a.depth == b.depth;
}

// The non-empty lines of "@note:" attributes in `text`, in order.
QStringList noteLinesOfText(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QString rest = line.trimmed();
        if (rest.startsWith(QLatin1String("@note:")) && rest.size() > 6) {
            lines << rest.mid(6);
        }
    }
    return lines;
}

QStringList noteLinesOfItems(const std::vector<JSTodoImportItem> &items)
{
    QStringList lines;
    for (const JSTodoImportItem &item : items) {
        for (const QString &line : item.note.split(QLatin1Char('\n'))) {
            if (!line.isEmpty()) {
                lines << line;
            }
        }
    }
    return lines;
}

// One task as the input's lines say it.
struct ExpectedTask {
    QString text; // the task line past its check box
    bool done = false;
    int depth = 0;
    std::string file;
    QString note;
    int priority = 0;
    int repeatRule = kRepeatNone;
    int repeatInterval = 1;
    int repeatEndType = kRepeatEndNever;
    std::int64_t repeatEndValue = 0;
    std::vector<QString> tags;
};

// A whole number of at least 1: the text's decimal value when it is more than 1.
std::int64_t atLeastOne(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    return ok && value > 1 ? value : 1;
}

// The tasks of the text: a line (its blanks, a "- " or "* " and a check box
// "[ ]", "[x]" or "[X]" aside) that keeps some text and is no heading ("#")
// or attribute line; the attribute lines after it, up to the next task, are
// its: the last non-empty "@file:", every "@note:" (as written) and non-empty
// "@tag:", the last "@priority:" (low, medium or high), the last non-empty
// "@repeat:" (a rule name and its interval after ":"), and each non-empty
// "@repeat-end:" that is "count:<n>" or "date:<yyyy-MM-dd>" in turn.
std::vector<ExpectedTask> expectedTasks(QString text)
{
    static const char *const rules[] = {"daily", "weekdays", "weekly", "monthly", "yearly"};
    static const char *const priorities[] = {"low", "medium", "high"};
    std::vector<ExpectedTask> tasks;
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        int blanks = 0;
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' ')) {
            ++blanks;
        }
        const QString rest = line.trimmed();
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const auto attribute = [&rest](const char *key, QString &value) {
            if (!rest.startsWith(QLatin1String(key))) {
                return false;
            }
            value = rest.mid(int(qstrlen(key)));
            return true;
        };
        QString raw;
        ExpectedTask *task = tasks.empty() ? nullptr : &tasks.back();
        if (attribute("@file:", raw)) {
            if (task && !raw.trimmed().isEmpty()) {
                task->file = raw.trimmed().toStdString();
            }
        } else if (attribute("@note:", raw)) {
            if (task) {
                task->note = task->note.isEmpty() ? raw : task->note + QLatin1Char('\n') + raw;
            }
        } else if (attribute("@priority:", raw)) {
            if (task) {
                task->priority = 0;
                for (int p = 0; p < 3; ++p) {
                    if (raw.trimmed().toLower() == QLatin1String(priorities[p])) {
                        task->priority = p + 1;
                    }
                }
            }
        } else if (attribute("@repeat-end:", raw)) {
            const QStringList parts = raw.trimmed().split(QLatin1Char(':'));
            if (task && parts.size() >= 2 && parts.at(0).trimmed() == QLatin1String("count")) {
                task->repeatEndType = kRepeatEndCount;
                task->repeatEndValue = atLeastOne(parts.at(1));
            } else if (task && parts.size() >= 2 && parts.at(0).trimmed() == QLatin1String("date")) {
                const QDate date = QDate::fromString(parts.at(1).trimmed(), QStringLiteral("yyyy-MM-dd"));
                if (date.isValid()) {
                    task->repeatEndType = kRepeatEndDate;
                    task->repeatEndValue = QDateTime(date, QTime(23, 59, 59)).toSecsSinceEpoch();
                }
            }
        } else if (attribute("@repeat:", raw)) {
            if (task && !raw.trimmed().isEmpty()) {
                const QStringList parts = raw.trimmed().split(QLatin1Char(':'));
                task->repeatRule = kRepeatNone;
                for (int r = 0; r < 5; ++r) {
                    if (parts.at(0).trimmed() == QLatin1String(rules[r])) {
                        task->repeatRule = kRepeatDaily + r;
                    }
                }
                task->repeatInterval =
                    parts.size() < 2 ? 1 : int(std::min<std::int64_t>(atLeastOne(parts.at(1)), INT_MAX));
            }
        } else if (attribute("@tag:", raw)) {
            if (task && !raw.trimmed().isEmpty()) {
                task->tags.push_back(raw.trimmed());
            }
        } else {
            QString words = rest;
            if (words.startsWith(QLatin1String("- ")) || words.startsWith(QLatin1String("* "))) {
                words = words.mid(2).trimmed();
            }
            ExpectedTask next;
            if (words.startsWith(QLatin1String("[ ]")) || words.startsWith(QLatin1String("[x]")) ||
                words.startsWith(QLatin1String("[X]"))) {
                next.done = words.at(1) != QLatin1Char(' ');
                words = words.mid(3).trimmed();
            }
            if (!words.isEmpty()) {
                next.text = words;
                next.depth = blanks / 2;
                tasks.push_back(next);
            }
        }
    }
    return tasks;
}

// The first day from today (today included) of that month and day, the
// 28th of February standing for the 29th in a year that has none.
QDate firstSuchDay(int month, int day)
{
    for (QDate date = kToday; date <= kToday.addYears(5); date = date.addDays(1)) {
        const bool standsFor = month == 2 && day == 29 && date.day() == 28 && !QDate::isLeapYear(date.year());
        if (date.month() == month && (date.day() == day || standsFor)) {
            return date;
        }
    }
    return QDate();
}

// The title and due time of a task line's text: a due time in brackets at
// its end ("(yyyy-MM-dd HH:mm)", or "(MM-dd HH:mm)" on the first such day
// from today) is cut off the title.
void checkTitleAndDue(const ExpectedTask &task, const JSTodoImportItem &item, const std::string &where)
{
    const QString &text = task.text;
    const int open = text.lastIndexOf(QLatin1Char('('));
    const std::int64_t due = item.due_time > 0 ? item.due_time : 0;
    if (open <= 0 || !text.endsWith(QLatin1Char(')'))) {
        check(item.title == text && due == 0, where + "title or due time read otherwise");
        return;
    }
    const QString inner = text.mid(open + 1, text.size() - open - 2).trimmed();
    const QString before = text.left(open).trimmed();
    const QDateTime full = QDateTime::fromString(inner, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (full.isValid()) {
        const std::int64_t secs = full.toSecsSinceEpoch();
        check(secs > 0 ? item.title == before && due == secs : item.title == text && due == 0,
              where + "title or full due time read otherwise");
        return;
    }
    // The short form: "MM-dd HH:mm" in ASCII digits.
    bool shortForm = inner.size() == 11 && inner.at(2) == QLatin1Char('-') && inner.at(5) == QLatin1Char(' ') &&
                     inner.at(8) == QLatin1Char(':');
    for (int i = 0; shortForm && i < inner.size(); ++i) {
        shortForm = i == 2 || i == 5 || i == 8 || (inner.at(i) >= QLatin1Char('0') && inner.at(i) <= QLatin1Char('9'));
    }
    if (due == 0) {
        // A short form names no day of the calendar (13-01 10:00), or there is none.
        const QDateTime any = QDateTime::fromString(QStringLiteral("2000-") + inner, QStringLiteral("yyyy-MM-dd HH:mm"));
        check(item.title == text && (!shortForm || !any.isValid()), where + "a short due time is not read");
        return;
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(due);
    check(item.title == before && at.toString(QStringLiteral("HH:mm")) == inner.right(5) &&
              at.date() == firstSuchDay(inner.left(2).toInt(), inner.mid(3, 2).toInt()) && shortForm,
          where + "a short due time read otherwise");
}

void checkTasks(const QString &text, const std::vector<JSTodoImportItem> &items)
{
    const std::vector<ExpectedTask> tasks = expectedTasks(text);
    check(tasks.size() == items.size(), "another count of tasks than the text's task lines");
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const ExpectedTask &task = tasks[i];
        const JSTodoImportItem &item = items[i];
        const std::string where = "task " + std::to_string(i) + ": ";
        checkTitleAndDue(task, item, where);
        check(item.is_done == task.done, where + "check box read otherwise");
        check(item.depth == task.depth, where + "depth read otherwise");
        check(item.file_path == task.file, where + "file read otherwise");
        check(item.note == task.note, where + "note read otherwise");
        check(item.priority == task.priority, where + "priority read otherwise");
        check(item.repeat_rule == task.repeatRule && item.repeat_interval == task.repeatInterval,
              where + "repeat rule read otherwise");
        check(item.repeat_end_type == task.repeatEndType && item.repeat_end_value == task.repeatEndValue,
              where + "repeat end read otherwise");
        check(item.tag_names == task.tags, where + "tags read otherwise");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const std::vector<JSTodoImportItem> items = importTodoList(text, kToday);
    checkTasks(text, items);
    const QStringList given = noteLinesOfText(text);
    const QStringList kept = noteLinesOfItems(items);
    check(kept.size() <= given.size() && given.mid(given.size() - kept.size()) == kept,
          "the tasks' notes are not the note lines of the text");
    JSTodoList list;
    list.list_id = "l";
    list.name = QStringLiteral("List");
    std::vector<JSTodoNode> tasks;
    std::vector<QString> tagNames;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JSTodoImportItem &item = items[i];
        JSTodoNode task;
        task.todo_id = "t" + std::to_string(i);
        task.list_id = list.list_id;
        task.title = item.title;
        task.is_done = item.is_done;
        task.due_time = item.due_time;
        task.file_path = item.file_path;
        task.note = item.note;
        task.repeat_rule = item.repeat_rule;
        task.repeat_interval = item.repeat_interval;
        task.repeat_end_type = item.repeat_end_type;
        task.repeat_end_value = item.repeat_end_value;
        task.priority = item.priority;
        task.depth = item.depth;
        for (const QString &name : item.tag_names) {
            task.tag_ids.push_back(std::to_string(tagNames.size()));
            tagNames.push_back(name);
        }
        tasks.push_back(task);
    }
    const QString exported = exportTodoList(list, tasks, [&tagNames](const std::string &id) {
        return tagNames.at(std::stoul(id));
    });
    const std::vector<JSTodoImportItem> again = importTodoList(exported, kToday);
    check(again.size() == items.size(), "the exported text reads back as another count of tasks");
    for (std::size_t i = 0; i < items.size(); ++i) {
        check(sameItem(items[i], again[i]), "a task reads back otherwise from the exported text");
    }
    return 0;
}

} // namespace todo_text_target

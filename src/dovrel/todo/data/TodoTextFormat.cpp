/*
 * Turns a to-do list into plain text, reads such text back into records, and makes tasks from
 * those records through the manager. Export and import share two spaces per depth and the same
 * attribute keys, so a change to one side needs the same change on the other. Import goes line by
 * line: a task line appends a record, and an attribute line changes the record appended last. The
 * rebuild makes two passes, first the tree and then the other properties, because a repeat rule
 * can be refused on a task that has subtasks.
 */
#include "dovrel/todo/data/TodoTextFormat.h"

#include "dovrel/todo/manager/DVTodoManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <map>

namespace {

// Indexed by the repeat rule's value, for writing in exportTodoList and for reading in readRepeat.
// The order must therefore follow the kRepeat constants.
const char *const kRepeatNames[] = {"", "daily", "weekdays", "weekly", "monthly", "yearly"};
const char *const kPriorityNames[] = {"", "low", "medium", "high"};
constexpr int kMaxImportLevel = 3;
constexpr int kMaxImportChildren = 50;

// A path's UTF-8 as text: a byte-order mark at its start is a character of
// the name, which QString::fromUtf8 would drop.
QString pathText(const std::string &path)
{
    static const char kMark[] = "\xEF\xBB\xBF";
    // Each leading mark is turned into U+FEFF and the rest is converted again, so several marks in
    // a row all survive. Comparing from position 0 is also valid for an empty or shorter path.
    if (path.compare(0, 3, kMark) == 0)
        return QChar(0xFEFF) + pathText(path.substr(3));
    return QString::fromStdString(path);
}

QString localText(std::int64_t secs, const QString &format)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(format);
}

std::int64_t endOfLocalDay(const QDate &date)
{
    // The last second of the day, so the named day still belongs to the range. Export formats the
    // value as a local date again and gets the same day back.
    return QDateTime(date, QTime(23, 59, 59)).toSecsSinceEpoch();
}

// A decimal integer, 0 when the text is not one, raised to at least 1.
std::int64_t atLeastOne(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    // "7" gives 7; "0", "-4", "abc" and a number too large for 64 bits all give 1.
    return (ok && value > 1) ? value : 1;
}

// "MM-dd HH:mm" placed in the year of `today`, or the next one when past.
std::int64_t shortDueTime(const QString &text, const QDate &today)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return 0;
    const int month = m.captured(1).toInt(), day = m.captured(2).toInt();
    const QTime time(m.captured(3).toInt(), m.captured(4).toInt());
    // A failed check returns 0, which the caller takes as "no due time" and leaves the bracketed
    // text in the title.
    if (!time.isValid() || !QDate::isValid(2000, month, day)) // 2000 has 29 February
        return 0;
    const int year = today.year();
    // Only 29 February can pass the check above and still be missing in this year, hence the fixed
    // 28.
    QDate date = QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate(year, month, 28);
    // Whole days are compared, so a time earlier today stays in this year. With today 2023-12-20,
    // "01-05 09:00" becomes 2024-01-05.
    if (date < today) {
        date = QDate(year + 1, month, 1);
        // The day is limited to the month's length in the new year. With today 2023-03-10, "02-29"
        // is first 2023-02-28, which is past, and then becomes 2024-02-29.
        date.setDate(year + 1, month, qMin(day, date.daysInMonth()));
    }
    return QDateTime(date, time).toSecsSinceEpoch();
}

void readTaskLine(QString text, int depth, const QDate &today, std::vector<JSTodoImportItem> &out)
{
    if (text.startsWith(QLatin1String("- ")) || text.startsWith(QLatin1String("* ")))
        text = text.mid(2).trimmed();
    bool done = false;
    if (text.startsWith(QLatin1String("[ ]")) || text.startsWith(QLatin1String("[x]")) ||
        text.startsWith(QLatin1String("[X]"))) {
        done = text.at(1) != QLatin1Char(' ');
        text = text.mid(3).trimmed();
    }
    std::int64_t due = 0;
    const int p = text.lastIndexOf(QLatin1Char('('));
    // Requiring p > 0 keeps a line that is nothing but a bracketed text as a title.
    if (p > 0 && text.endsWith(QLatin1Char(')'))) {
        // For "Pay (05-01 09:00)" p is 4 and the size 17, so 11 characters from position 5 are
        // taken: "05-01 09:00".
        const QString inner = text.mid(p + 1, text.size() - p - 2).trimmed();
        const QDateTime full = QDateTime::fromString(inner, QStringLiteral("yyyy-MM-dd HH:mm"));
        due = full.isValid() ? full.toSecsSinceEpoch() : shortDueTime(inner, today);
        // The brackets are cut off only when they held a due time; "Call back (work)" keeps its
        // whole title.
        if (due > 0)
            text = text.left(p).trimmed();
    }
    if (text.isEmpty())
        return;
    JSTodoImportItem item;
    item.title = text;
    item.is_done = done;
    item.due_time = due;
    item.depth = depth;
    out.push_back(item);
}

void readRepeatEnd(const QString &rest, JSTodoImportItem &item)
{
    const QStringList parts = rest.split(QLatin1Char(':'));
    // Without a colon there is no value, and the item keeps the end it had. An unknown kind or an
    // invalid date leaves it unchanged too.
    if (parts.size() < 2)
        return;
    const QString kind = parts.at(0).trimmed();
    if (kind == QLatin1String("count")) {
        item.repeat_end_type = kRepeatEndCount;
        item.repeat_end_value = atLeastOne(parts.at(1));
    } else if (kind == QLatin1String("date")) {
        const QDate date = QDate::fromString(parts.at(1).trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid()) {
            item.repeat_end_type = kRepeatEndDate;
            item.repeat_end_value = endOfLocalDay(date);
        }
    }
}

void readRepeat(const QString &rest, JSTodoImportItem &item)
{
    const QStringList parts = rest.split(QLatin1Char(':'));
    const QString name = parts.at(0).trimmed();
    // Cleared first, so a name that matches no rule leaves the task without a repeat, even after
    // an earlier valid line.
    item.repeat_rule = kRepeatNone;
    for (int rule = kRepeatDaily; rule <= kRepeatYearly; ++rule)
        if (name == QLatin1String(kRepeatNames[rule]))
            item.repeat_rule = rule;
    // "weekly:2" gives interval 2 and plain "weekly" gives 1. The limit is applied before the
    // cast, so a huge number cannot wrap to a negative interval.
    item.repeat_interval = parts.size() < 2 ? 1 : int(qMin<std::int64_t>(atLeastOne(parts.at(1)), INT_MAX));
}

// Applies an attribute line to `item`; false when `line` is no attribute line.
bool readAttribute(const QString &line, JSTodoImportItem *item)
{
    // The position of a key is its case number in the switch below, so both must change together.
    // The closing colon keeps "@repeat:" from matching a "@repeat-end:" line.
    static const QString keys[] = {QStringLiteral("@file:"),       QStringLiteral("@note:"),
                                   QStringLiteral("@priority:"),   QStringLiteral("@repeat-end:"),
                                   QStringLiteral("@repeat:"),     QStringLiteral("@tag:")};
    int key = -1;
    for (int i = 0; i < 6 && key < 0; ++i)
        if (line.startsWith(keys[i]))
            key = i;
    if (key < 0)
        return false;
    // An attribute line before the first task is consumed without effect; returning false would
    // make it a task title.
    if (!item)
        return true;
    const QString raw = line.mid(keys[key].size());
    const QString rest = raw.trimmed();
    switch (key) {
    case 0:
        if (!rest.isEmpty())
            item->file_path = rest.toStdString();
        break;
    case 1:
        // Uses the untrimmed text, so blanks after the colon stay in the note. Further lines are
        // joined with a line feed, the reverse of the export's one "@note:" line per line of note.
        item->note = item->note.isEmpty() ? raw : item->note + QLatin1Char('\n') + raw;
        break;
    case 2: {
        const QString value = rest.toLower();
        item->priority = 0;
        for (int p = 1; p <= 3; ++p)
            if (value == QLatin1String(kPriorityNames[p]))
                item->priority = p;
        break;
    }
    case 3:
        if (!rest.isEmpty())
            readRepeatEnd(rest, *item);
        break;
    case 4:
        if (!rest.isEmpty())
            readRepeat(rest, *item);
        break;
    default:
        // Tags add up over several lines, while a later file or priority line replaces the earlier
        // one.
        if (!rest.isEmpty())
            item->tag_names.push_back(rest);
        break;
    }
    return true;
}

QString translate(const char *text)
{
    return QCoreApplication::translate("TodoTextFormat", text);
}

} // namespace

QString exportTodoList(const JSTodoList &list, const std::vector<JSTodoNode> &tasks,
                       const TodoTagNameFunction &tagName)
{
    // Import skips lines that start with "#", so the list's name is not read back.
    QString out = QStringLiteral("# ") + list.name + QStringLiteral("\n\n");
    for (const JSTodoNode &task : tasks) {
        // Depth 2 gives four blanks, which import divides by two again. A negative depth is
        // written as 0.
        const QString indent(2 * qMax(0, task.depth), QLatin1Char(' '));
        out += indent + (task.is_done ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + task.title;
        if (task.due_time > 0)
            out += QStringLiteral(" (") + localText(task.due_time, QStringLiteral("yyyy-MM-dd HH:mm")) +
                   QLatin1Char(')');
        out += QLatin1Char('\n');
        const QString attr = indent + QStringLiteral("  ");
        if (!task.file_path.empty())
            out += attr + QStringLiteral("@file:") + pathText(task.file_path) + QLatin1Char('\n');
        if (!task.note.isEmpty()) {
            // Each line of the note needs its own key, or import would read the second line as a
            // new task.
            static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
            for (const QString &line : task.note.split(lineBreak))
                out += attr + QStringLiteral("@note:") + line + QLatin1Char('\n');
        }
        if (task.priority >= 1 && task.priority <= 3)
            out += attr + QStringLiteral("@priority:") + QLatin1String(kPriorityNames[task.priority]) +
                   QLatin1Char('\n');
        if (task.repeat_rule >= kRepeatDaily && task.repeat_rule <= kRepeatYearly) {
            out += attr + QStringLiteral("@repeat:") + QLatin1String(kRepeatNames[task.repeat_rule]);
            // Interval 1 is left out because readRepeat assumes it when no number follows.
            if (task.repeat_interval > 1)
                out += QLatin1Char(':') + QString::number(task.repeat_interval);
            out += QLatin1Char('\n');
        }
        if (task.repeat_rule != kRepeatNone && task.repeat_end_value > 0) {
            if (task.repeat_end_type == kRepeatEndCount)
                out += attr + QStringLiteral("@repeat-end:count:") + QString::number(task.repeat_end_value) +
                       QLatin1Char('\n');
            else if (task.repeat_end_type == kRepeatEndDate)
                out += attr + QStringLiteral("@repeat-end:date:") +
                       localText(task.repeat_end_value, QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\n');
        }
        // Calling an empty std::function would throw, so tags are skipped without one. A tag whose
        // name comes back empty gets no line.
        if (tagName) {
            for (const std::string &tagId : task.tag_ids) {
                const QString name = tagName(tagId);
                if (!name.isEmpty())
                    out += attr + QStringLiteral("@tag:") + name + QLatin1Char('\n');
            }
        }
    }
    return out;
}

std::vector<JSTodoImportItem> importTodoList(const QString &text, const QDate &today)
{
    std::vector<JSTodoImportItem> out;
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    for (QString line : body.split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves the carriage return of a Windows line end on the line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        int blanks = 0;
        // Only spaces count towards the depth; a tab ends the count and is then trimmed away.
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
            ++blanks;
        const QString rest = line.mid(blanks).trimmed();
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('#')))
            continue;
        // The attribute goes to the last record whatever its own indentation. The pointer is used
        // only during this call, as a later push_back may move the records.
        if (readAttribute(rest, out.empty() ? nullptr : &out.back()))
            continue;
        // Odd blanks round down: four or five of them both give depth 2.
        readTaskLine(rest, blanks / 2, today, out);
    }
    return out;
}

std::vector<JSTodoImportItem> importTodoList(const QString &text)
{
    return importTodoList(text, QDate::currentDate());
}

TodoImportResult rebuildTodosFromImport(DVTodoManager &manager, const std::string &listId,
                                        const std::vector<JSTodoImportItem> &records)
{
    TodoImportResult result;
    // The latest task made at each depth; a record at depth d looks for its parent at d - 1.
    std::map<int, std::string> lastAtDepth;
    std::map<std::string, int> madeUnder;
    // Points into `records`, which must stay unchanged until the second pass is done.
    std::vector<std::pair<std::string, const JSTodoImportItem *>> made;
    for (const JSTodoImportItem &record : records) {
        const int d = record.depth;
        std::string parent;
        // A record whose depth skips a level finds no parent and is made without one, but is still
        // entered at its own depth, so deeper records can follow under it.
        if (d >= 1 && lastAtDepth.count(d - 1))
            parent = lastAtDepth[d - 1];
        // The count covers children made in this call: the 51st record under one parent is
        // skipped.
        if (!parent.empty() &&
            (manager.TodoLevel(parent) >= kMaxImportLevel || madeUnder[parent] >= kMaxImportChildren)) {
            ++result.skipped;
            // Without this, the children of the skipped record would be attached to the sibling
            // made before it.
            lastAtDepth.erase(d);
            continue;
        }
        const std::string id = manager.AddTodo(listId, record.title, std::string());
        if (id.empty()) {
            ++result.skipped;
            continue;
        }
        if (!parent.empty()) {
            manager.SetTodoParent(id, parent);
            ++madeUnder[parent];
        }
        // Deeper entries belong to the branch that just ended. For depths 0, 1, 0, 2 the second 0
        // drops the entry at 1, so the last record does not land in the first branch.
        lastAtDepth.erase(lastAtDepth.upper_bound(d), lastAtDepth.end());
        lastAtDepth[d] = id;
        made.emplace_back(id, &record);
    }
    result.made = int(made.size());

    for (const auto &entry : made) {
        const std::string &id = entry.first;
        const JSTodoImportItem &r = *entry.second;
        if (r.is_done)
            manager.SetTodoDone(id, true, false);
        if (r.due_time > 0)
            manager.SetTodoDue(id, r.due_time);
        if (!r.file_path.empty())
            manager.SetTodoFile(id, r.file_path);
        if (!r.note.isEmpty())
            manager.SetTodoNote(id, r.note);
        if (r.priority > 0)
            manager.SetTodoPriority(id, r.priority);
        if (r.repeat_rule != kRepeatNone) {
            // A refused rule is counted, and its end condition is not set either.
            if (!manager.SetTodoRepeat(id, r.repeat_rule, r.repeat_interval))
                ++result.refused;
            else if (r.repeat_end_type != kRepeatEndNever)
                manager.SetTodoRepeatEnd(id, r.repeat_end_type, r.repeat_end_value);
        }
        std::vector<std::string> tagIds;
        for (const QString &name : r.tag_names) {
            if (name.isEmpty())
                continue;
            std::string tagId;
            // The manager's tags are read anew for each name, so a tag added for an earlier record
            // can be found and is not added twice.
            for (const JSTodoTag &tag : manager.Tags())
                if (tag.name == name) {
                    tagId = tag.tag_id;
                    break;
                }
            if (tagId.empty())
                tagId = manager.AddTag(name, QString(), false);
            // A tag that could not be added is left out, and the task keeps its others.
            if (!tagId.empty())
                tagIds.push_back(tagId);
        }
        if (!tagIds.empty())
            manager.SetTodoTags(id, tagIds);
    }

    result.summary = translate("已导入 %1 条任务。").arg(result.made);
    // The two further sentences appear only when their counts are above zero.
    if (result.skipped > 0)
        result.summary += translate("其中 %1 条因为超出子任务数量/层级上限被跳过。").arg(result.skipped);
    if (result.refused > 0)
        result.summary += translate("另外 %1 条的重复规则没生效（有子任务的任务不能设重复）。").arg(result.refused);
    return result;
}

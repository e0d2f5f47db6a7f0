// The plain-text form of a to-do list a person imports: the task records,
// with a fixed "today" for the short due forms. What it promises: the text
// the export writes for the tasks read reads back as the same tasks (title,
// state, due time, file, note, repeat rule, tags, priority and depth), and
// no line of a note is lost on reading: the lines of the tasks' notes are the
// input's "@note:" lines, empty ones aside, but for those before the first
// task (which belong to none).
#include "FuzzSupport.h"

#include "dovrel/todo/data/TodoTextFormat.h"

namespace {

const QDate kToday(2026, 2, 28);

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("todo_text", what);
    }
}

bool sameItem(const JSTodoImportItem &a, const JSTodoImportItem &b)
{
    return a.title == b.title && a.is_done == b.is_done && a.due_time == b.due_time && a.file_path == b.file_path &&
           a.note == b.note && a.repeat_rule == b.repeat_rule && a.repeat_interval == b.repeat_interval &&
           a.repeat_end_type == b.repeat_end_type && a.repeat_end_value == b.repeat_end_value &&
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

// The user database "dovrel.db" as the note and to-do stores open it at the
// program's start: the input is the database file (seeds are databases the
// stores made), opened by both stores, every table loaded, the notes written
// back and loaded again. What it promises: no crash and no hang; a file
// SQLite cannot read as a database is set aside byte for byte ("*.corrupt")
// before a fresh one is made; a file the stores refuse (a newer program's)
// stays as it was; notes written back load as they were written.
#include "FuzzSupport.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/notes/NoteStore.h"
#include "dovrel/todo/data/TodoStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace user_database_target {

namespace {

QString g_folder;
std::string g_path;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("user_database", what);
    }
}

bool sameNote(const NoteRecord &a, const NoteRecord &b)
{
    return a.note_id == b.note_id && a.title == b.title && a.content == b.content && a.color_index == b.color_index
           && a.rect == b.rect && a.is_top == b.is_top && a.is_locked == b.is_locked && a.is_closed == b.is_closed
           && a.is_collapsed == b.is_collapsed && a.create_time == b.create_time && a.update_time == b.update_time;
}

// The files the stores may leave in the data folder.
void removeDatabaseFiles()
{
    for (const QFileInfo &file : QDir(g_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (file.fileName().startsWith(QLatin1String(kUserDatabaseFileName))) {
            QFile::remove(file.absoluteFilePath());
        }
    }
}

// The bytes of every set-aside copy of the database.
std::vector<std::string> setAside()
{
    std::vector<std::string> copies;
    for (const QFileInfo &file : QDir(g_folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        std::string bytes;
        if (file.fileName().startsWith(QLatin1String(kUserDatabaseFileName))
            && file.fileName().endsWith(QLatin1String(".corrupt"))
            && dvfuzz::readFileText(QFile::encodeName(file.absoluteFilePath()).toStdString(), bytes)) {
            copies.push_back(bytes);
        }
    }
    return copies;
}

void closeStores()
{
    closeTodoStore();
    closeNoteStore();
    while (userDatabaseHolders() > 0) {
        releaseUserDatabase();
    }
}

NoteRecord note(const char *id, const QString &title, const QString &html, int color, const QRect &rect)
{
    NoteRecord n;
    n.note_id = id;
    n.title = title;
    n.content = html;
    n.color_index = color;
    n.rect = rect;
    n.create_time = 1767225600;
    n.update_time = 1767312000;
    return n;
}

void writeSeeds()
{
    removeDatabaseFiles();
    QString error;
    check(ensureNoteTable(&error) && openTodoStore(&error), "cannot open the stores: " + error.toStdString());
    check(saveAllNotes({note("n1", QStringLiteral("购物"), QStringLiteral("<p>牛奶 <b>面包</b></p>"), 3,
                             QRect(40, 60, 300, 240)),
                        note("n2", QString(), QStringLiteral("<img src=\"noteimg:a.png\">"), 11, QRect())}),
          "cannot save the seed notes");
    JSTodoList list;
    list.list_id = "l1";
    list.name = QStringLiteral("工作");
    list.color = QStringLiteral("#3366ff");
    JSTodoTag tag;
    tag.tag_id = "t1";
    tag.name = QStringLiteral("重要");
    tag.is_builtin = true;
    JSTodoNode task;
    task.todo_id = "a1";
    task.list_id = "l1";
    task.title = QStringLiteral("写报告");
    task.priority = 3;
    task.repeat_rule = 1;
    task.repeat_interval = 2;
    task.tag_ids = {"t1"};
    task.due_time = 1767400000;
    JSTodoNode sub = task;
    sub.todo_id = "a2";
    sub.parent_id = "a1";
    sub.is_done = true;
    JSTodoWindowState window;
    check(saveTodoLists({list}) && saveTodoTags({tag}) && saveTodos({task, sub}) && saveTodoWindow(window),
          "cannot save the seed tasks");
    closeStores();
    std::string bytes;
    check(dvfuzz::readFileText(g_path, bytes), "no database file");
    dvfuzz::writeSeed("notes-and-tasks", bytes);
    removeDatabaseFiles();
    check(ensureNoteTable(&error), "cannot open the note store");
    closeStores();
    check(dvfuzz::readFileText(g_path, bytes), "no database file");
    dvfuzz::writeSeed("empty-tables", bytes);
    dvfuzz::seedsWritten();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureGuiApplication();
    // No box may open here: what the user would be told is only logged.
    beginSessionEndNotices();
    g_path = QFile::encodeName(userDatabasePath()).toStdString();
    g_folder = QFileInfo(userDatabasePath()).absolutePath();
    QDir().mkpath(g_folder);
    if (!dvfuzz::seedOutputFolder().empty()) {
        writeSeeds();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    closeStores();
    removeDatabaseFiles();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!dvfuzz::writeFile(g_path, bytes)) {
        return 0;
    }
    const bool damaged = isDamagedDatabaseFile(userDatabasePath());
    QString error;
    const bool notesOpen = ensureNoteTable(&error);
    std::vector<NoteRecord> notes;
    const bool notesLoaded = notesOpen && loadAllNotes(notes, &error);
    QString legacyError;
    if (openTodoStore(&error, &legacyError)) {
        std::vector<JSTodoList> lists;
        std::vector<JSTodoNode> todos;
        std::vector<JSTodoTag> tags;
        JSTodoWindowState window;
        loadTodoLists(&lists, &error);
        loadTodos(&todos, &error);
        loadTodoTags(&tags, &error);
        loadTodoWindow(&window, &error);
    }
    if (notesLoaded && saveAllNotes(notes, &error)) {
        std::vector<NoteRecord> again;
        check(loadAllNotes(again, &error), "the notes written do not load: " + error.toStdString());
        check(again.size() == notes.size(), "the notes written load as another number");
        for (const NoteRecord &n : notes) {
            bool found = false;
            for (const NoteRecord &m : again) {
                found = found || sameNote(n, m);
            }
            check(found, "a note written loads otherwise: " + n.note_id);
        }
    }
    closeStores();
    const std::vector<std::string> copies = setAside();
    if (damaged) {
        check(copies.size() == 1 && copies[0] == bytes, "a damaged database was not set aside as it was");
    } else {
        check(copies.empty() || (copies.size() == 1 && copies[0] == bytes), "a set-aside copy is not the file");
    }
    if (!notesOpen && copies.empty() && size > 0) {
        std::string now;
        check(dvfuzz::readFileText(g_path, now) && now == bytes, "a refused database was changed");
    }
    return 0;
}

} // namespace user_database_target

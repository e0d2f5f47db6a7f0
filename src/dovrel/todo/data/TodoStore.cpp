/*
 * Keeps the to-do lists, tasks, tags and window state in four SQLite tables of the user database.
 * The functions here share one connection pointer, g_db, which openTodoStore sets and
 * closeTodoStore clears; opening also creates or upgrades the tables and then tries to bring in an
 * older to-do file. Loads run one ordered query and turn each row into a record through readRow,
 * while saves go the other way through bindRow and an upsert. Batch saves, the whole-store save
 * and the deletion of a list run in a transaction, so they nest in no other. Failures come back as
 * false plus an optional text, taken from SQLite where it has one and otherwise from a fixed
 * translated message.
 */
#include "dovrel/todo/data/TodoStore.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/data/UserDatabase.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

// The store's reference on the shared connection; null while closed.
sqlite3 *g_db = nullptr;

// Must equal the context written in the QT_TRANSLATE_NOOP marks below: Qt looks a text up by
// context and source together, and on a mismatch it returns the Chinese source text.
const char *const kContext = "TodoStore";

// Translates at the moment of the failure, so a message follows the translator installed then and
// not the one at program start.
QString fixedText(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

// Why the last call failed (databaseFailureText) when SQLite tells, else the operation's own text.
void fail(QString *error, sqlite3 *db, const char *fixed)
{
    // Callers may pass null when they need only the result; then no text is built.
    if (!error) {
        return;
    }
    // A null db skips SQLite's state and forces the fixed text. Otherwise this reads the
    // connection's latest error, so fail must run before another SQLite call on that connection
    // replaces it.
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_OK;
    // The low byte of an extended code is the primary one: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 19, SQLITE_CONSTRAINT.
    const int primary = code & 0xff;
    // SQLITE_ROW and SQLITE_DONE are normal step results, not errors, so they must not be turned
    // into a failure message.
    const bool engineHasMessage = db && code != SQLITE_OK && primary != SQLITE_ROW && primary != SQLITE_DONE;
    *error = engineHasMessage ? databaseFailureText(db, code, nullptr, QString()) : QString();
    // Reached with no engine error and also when databaseFailureText returns nothing, so a failure
    // is not left without a reason.
    if (error->isEmpty()) {
        *error = fixedText(fixed);
    }
}

// Runs SQL that needs no parameters and no result rows; the text may hold several statements, as
// kCreateScript does. SQLite stops at the first one that fails, and those before it stay done
// unless a transaction is open.
bool exec(const char *sql, QString *error, const char *fixed)
{
    // sqlite3_exec allocates this text on failure, and it belongs to this function until
    // sqlite3_free below.
    char *message = nullptr;
    // A closed store counts as SQLITE_MISUSE, so it takes the same failure path and, with no
    // connection to ask, ends at the fixed text.
    const int rc = g_db ? sqlite3_exec(g_db, sql, nullptr, nullptr, &message) : SQLITE_MISUSE;
    if (rc != SQLITE_OK && error) {
        *error = g_db ? databaseFailureText(g_db, sqlite3_extended_errcode(g_db), message ? message : "", QString())
                      : QString();
        if (error->isEmpty()) {
            fail(error, g_db, fixed);
        }
    }
    // Comes after the message has been used for the error text; freeing null is harmless, so
    // success needs no separate path.
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// One prepared statement, finalised when it goes out of scope.
class Statement {
public:
    // Copying is forbidden because two objects would hold the same handle and both would finalise
    // it.
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { finalizeStatement(statement_); }

    // Call once per object: a second prepare would overwrite the handle without finalising the
    // first. The last test catches SQL that holds no statement, for which SQLite reports success
    // but leaves the handle null.
    bool prepare(const char *sql)
    {
        return g_db && sqlite3_prepare_v2(g_db, sql, -1, &statement_, nullptr) == SQLITE_OK && statement_;
    }
    sqlite3_stmt *get() const { return statement_; }
    // Makes the statement ready for another row. SQLite refuses to bind to a stepped statement
    // before a reset, and a reset alone keeps the old values, so the bindings are cleared as well.
    void rewind()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. That is needed for temporaries such as
    // the joined tag ids in bindRow, which are gone before the statement is stepped.
    void bind(int index, const std::string &utf8)
    {
        sqlite3_bind_text(statement_, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, const QString &text) { bindQString(statement_, index, text); }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // Without this overload an int argument would be ambiguous between the std::int64_t and bool
    // versions.
    void bind(int index, int value) { sqlite3_bind_int64(statement_, index, value); }
    // Do not pass a string literal to bind: a const char pointer converts to bool ahead of
    // std::string or QString, so the column would get 1.
    void bind(int index, bool flag) { sqlite3_bind_int64(statement_, index, flag ? 1 : 0); }
    // For statements that return no rows; a result row would count as a failure here.
    bool stepDone() { return sqlite3_step(statement_) == SQLITE_DONE; }

    // Copies the value out, since SQLite's pointer lasts only until the next step, reset or
    // finalise. The text is fetched before its length because fetching may convert the value and
    // change the byte count. SQL NULL becomes an empty string.
    std::string bytes(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, size_t(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    QString text(int column) const { return QString::fromStdString(bytes(column)); }
    std::int64_t int64(int column) const { return sqlite3_column_int64(statement_, column); }
    int int32(int column) const { return int(sqlite3_column_int64(statement_, column)); }
    bool flag(int column) const { return sqlite3_column_int64(statement_, column) != 0; }

private:
    sqlite3_stmt *statement_ = nullptr;
};

// ---- table definitions ---------------------------------------------------

const char *const kCreateScript =
    "CREATE TABLE IF NOT EXISTS todo_list ("
    "list_id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0,"
    " filter INTEGER NOT NULL DEFAULT 0, box_id TEXT NOT NULL DEFAULT '', color TEXT NOT NULL DEFAULT '',"
    " create_time INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS todo_window ("
    "id INTEGER PRIMARY KEY CHECK(id = 1), pos_x INTEGER NOT NULL DEFAULT 0, pos_y INTEGER NOT NULL DEFAULT 0,"
    " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, is_top INTEGER NOT NULL DEFAULT 0,"
    " is_locked INTEGER NOT NULL DEFAULT 0, is_open INTEGER NOT NULL DEFAULT 0,"
    " is_collapsed INTEGER NOT NULL DEFAULT 0, current_list TEXT NOT NULL DEFAULT '',"
    " update_time INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS todo ("
    "todo_id TEXT PRIMARY KEY NOT NULL, list_id TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '',"
    " file_path TEXT NOT NULL DEFAULT '', priority INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '',"
    " repeat_rule INTEGER NOT NULL DEFAULT 0, repeat_interval INTEGER NOT NULL DEFAULT 1,"
    " repeat_anchor INTEGER NOT NULL DEFAULT 0, repeat_end_type INTEGER NOT NULL DEFAULT 0,"
    " repeat_end_value INTEGER NOT NULL DEFAULT 0, repeat_count INTEGER NOT NULL DEFAULT 0,"
    " repeat_src TEXT NOT NULL DEFAULT '', tag_ids TEXT NOT NULL DEFAULT '', parent_id TEXT NOT NULL DEFAULT '',"
    " is_done INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0,"
    " due_time INTEGER NOT NULL DEFAULT 0, remind_time INTEGER NOT NULL DEFAULT 0,"
    " create_time INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL DEFAULT 0,"
    " completed_time INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS todo_tag ("
    "tag_id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '', color TEXT NOT NULL DEFAULT '',"
    " sort_order INTEGER NOT NULL DEFAULT 0, is_builtin INTEGER NOT NULL DEFAULT 0,"
    " create_time INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS idx_todo_list ON todo_list(sort_order);"
    "CREATE INDEX IF NOT EXISTS idx_todo_order ON todo(list_id, sort_order);"
    "CREATE INDEX IF NOT EXISTS idx_todo_tag ON todo_tag(sort_order);";

// One column that an older table may lack. A new column belongs both in kCreateScript, for fresh
// databases, and in kUpgrades, for existing ones.
struct ColumnUpgrade {
    const char *table;
    const char *column;
    // SQLite adds a NOT NULL column only with a default that is not NULL; existing rows then read
    // as that default, for example 1 for repeat_interval.
    const char *definition;
};

// Columns added by later versions, in the order they are checked.
const ColumnUpgrade kUpgrades[] = {
    {"todo_window", "is_open", "INTEGER NOT NULL DEFAULT 0"},
    {"todo_window", "is_collapsed", "INTEGER NOT NULL DEFAULT 0"},
    {"todo_tag", "is_builtin", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "file_path", "TEXT NOT NULL DEFAULT ''"},
    {"todo_list", "box_id", "TEXT NOT NULL DEFAULT ''"},
    {"todo_list", "color", "TEXT NOT NULL DEFAULT ''"},
    {"todo", "priority", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "note", "TEXT NOT NULL DEFAULT ''"},
    {"todo", "repeat_rule", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "repeat_interval", "INTEGER NOT NULL DEFAULT 1"},
    {"todo", "repeat_anchor", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "repeat_end_type", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "repeat_end_value", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "repeat_count", "INTEGER NOT NULL DEFAULT 0"},
    {"todo", "repeat_src", "TEXT NOT NULL DEFAULT ''"},
    {"todo", "tag_ids", "TEXT NOT NULL DEFAULT ''"},
    {"todo", "parent_id", "TEXT NOT NULL DEFAULT ''"},
};

// Compares without regard to case, as SQLite does with column names: a column stored as "Is_Open"
// must count as is_open, or the ALTER TABLE would fail on a duplicate name.
bool hasColumn(const char *table, const char *column)
{
    const QString wanted = QString::fromLatin1(column);
    for (const std::string &name : tableColumns("main", table)) {
        if (QString::fromStdString(name).compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// ---- rows ----------------------------------------------------------------

const char *const kListUpsert =
    "INSERT INTO todo_list (list_id, name, sort_order, filter, box_id, color, create_time, update_time)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(list_id) DO UPDATE SET name = excluded.name,"
    " sort_order = excluded.sort_order, filter = excluded.filter, box_id = excluded.box_id,"
    " color = excluded.color, create_time = excluded.create_time, update_time = excluded.update_time;";

const char *const kTodoUpsert =
    "INSERT INTO todo (todo_id, list_id, title, file_path, priority, note, repeat_rule, repeat_interval,"
    " repeat_anchor, repeat_end_type, repeat_end_value, repeat_count, repeat_src, tag_ids, parent_id, is_done,"
    " sort_order, due_time, remind_time, create_time, update_time, completed_time)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)"
    " ON CONFLICT(todo_id) DO UPDATE SET list_id = excluded.list_id, title = excluded.title,"
    " file_path = excluded.file_path, priority = excluded.priority, note = excluded.note,"
    " repeat_rule = excluded.repeat_rule, repeat_interval = excluded.repeat_interval,"
    " repeat_anchor = excluded.repeat_anchor, repeat_end_type = excluded.repeat_end_type,"
    " repeat_end_value = excluded.repeat_end_value, repeat_count = excluded.repeat_count,"
    " repeat_src = excluded.repeat_src, tag_ids = excluded.tag_ids, parent_id = excluded.parent_id,"
    " is_done = excluded.is_done, sort_order = excluded.sort_order, due_time = excluded.due_time,"
    " remind_time = excluded.remind_time, create_time = excluded.create_time,"
    " update_time = excluded.update_time, completed_time = excluded.completed_time;";

// Unlike the list and task upserts, this one leaves create_time out of the update: an existing tag
// keeps its stored creation time, and the value in the record counts only for a new row.
const char *const kTagUpsert =
    "INSERT INTO todo_tag (tag_id, name, color, sort_order, is_builtin, create_time, update_time)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(tag_id) DO UPDATE SET name = excluded.name,"
    " color = excluded.color, sort_order = excluded.sort_order, is_builtin = excluded.is_builtin,"
    " update_time = excluded.update_time;";

// The numbers must follow the ?n order of kListUpsert. The overloads of bindRow, readRow and idOf
// are what let the templates below serve all three record types.
void bindRow(Statement &s, const JSTodoList &l)
{
    s.bind(1, l.list_id);
    s.bind(2, l.name);
    s.bind(3, l.sort_order);
    s.bind(4, l.filter);
    s.bind(5, l.box_id);
    s.bind(6, l.color);
    s.bind(7, l.create_time);
    s.bind(8, l.update_time);
}

// Parameters count from 1 and result columns from 0, so a field bound at n is read back at n - 1:
// the tag ids are ?14 here and column 13 in readRow. A new field needs a place in the upsert, the
// SELECT of loadTodos and both functions. depth is left out because it is not stored.
void bindRow(Statement &s, const JSTodoNode &t)
{
    s.bind(1, t.todo_id);
    s.bind(2, t.list_id);
    s.bind(3, t.title);
    s.bind(4, t.file_path);
    s.bind(5, t.priority);
    s.bind(6, t.note);
    s.bind(7, t.repeat_rule);
    s.bind(8, t.repeat_interval);
    s.bind(9, t.repeat_anchor);
    s.bind(10, t.repeat_end_type);
    s.bind(11, t.repeat_end_value);
    s.bind(12, t.repeat_count);
    s.bind(13, t.repeat_src);
    // The tag ids share one text column, separated by commas, so the tasks need no link table.
    s.bind(14, joinTodoTagIds(t.tag_ids));
    s.bind(15, t.parent_id);
    s.bind(16, t.is_done);
    s.bind(17, t.sort_order);
    s.bind(18, t.due_time);
    s.bind(19, t.remind_time);
    s.bind(20, t.create_time);
    s.bind(21, t.update_time);
    s.bind(22, t.completed_time);
}

void bindRow(Statement &s, const JSTodoTag &t)
{
    s.bind(1, t.tag_id);
    s.bind(2, t.name);
    s.bind(3, t.color);
    s.bind(4, t.sort_order);
    s.bind(5, t.is_builtin);
    s.bind(6, t.create_time);
    s.bind(7, t.update_time);
}

// Relies on the column order of the SELECT in loadTodoLists, not on column names; a column put in
// the middle there shifts all later ones here.
void readRow(const Statement &s, JSTodoList &l)
{
    l.list_id = s.bytes(0);
    l.name = s.text(1);
    l.sort_order = s.int32(2);
    l.filter = s.int32(3);
    l.box_id = s.bytes(4);
    l.color = s.text(5);
    l.create_time = s.int64(6);
    l.update_time = s.int64(7);
}

void readRow(const Statement &s, JSTodoNode &t)
{
    t.todo_id = s.bytes(0);
    t.list_id = s.bytes(1);
    t.title = s.text(2);
    t.file_path = s.bytes(3);
    t.priority = s.int32(4);
    t.note = s.text(5);
    t.repeat_rule = s.int32(6);
    t.repeat_interval = s.int32(7);
    t.repeat_anchor = s.int64(8);
    t.repeat_end_type = s.int32(9);
    t.repeat_end_value = s.int64(10);
    t.repeat_count = s.int32(11);
    t.repeat_src = s.bytes(12);
    t.tag_ids = splitTodoTagIds(s.bytes(13));
    t.parent_id = s.bytes(14);
    t.is_done = s.flag(15);
    t.sort_order = s.int32(16);
    t.due_time = s.int64(17);
    t.remind_time = s.int64(18);
    t.create_time = s.int64(19);
    t.update_time = s.int64(20);
    t.completed_time = s.int64(21);
}

void readRow(const Statement &s, JSTodoTag &t)
{
    t.tag_id = s.bytes(0);
    t.name = s.text(1);
    t.color = s.text(2);
    t.sort_order = s.int32(3);
    t.is_builtin = s.flag(4);
    t.create_time = s.int64(5);
    // Columns 0 to 6 match the seven columns selected in loadTodoTags.
    t.update_time = s.int64(6);
}

const std::string &idOf(const JSTodoList &l) { return l.list_id; }
const std::string &idOf(const JSTodoNode &t) { return t.todo_id; }
const std::string &idOf(const JSTodoTag &t) { return t.tag_id; }

// The texts of one kind of record.
struct Texts {
    // Source texts, not yet translated; fail hands them to fixedText when one is needed.
    const char *prepare;
    const char *step;
    const char *begin;
    const char *commit;
};

// QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it as it is, which
// suits constants that exist before a translator is installed.
const Texts kListTexts = {QT_TRANSLATE_NOOP("TodoStore", "准备写入清单语句失败"),
                          QT_TRANSLATE_NOOP("TodoStore", "写入待办清单失败"),
                          QT_TRANSLATE_NOOP("TodoStore", "开始写入待办清单事务失败"),
                          QT_TRANSLATE_NOOP("TodoStore", "提交待办清单事务失败")};
const Texts kTodoTexts = {QT_TRANSLATE_NOOP("TodoStore", "准备写入任务语句失败"),
                          QT_TRANSLATE_NOOP("TodoStore", "写入待办任务失败"),
                          QT_TRANSLATE_NOOP("TodoStore", "开始写入待办任务事务失败"),
                          QT_TRANSLATE_NOOP("TodoStore", "提交待办任务事务失败")};
const Texts kTagTexts = {QT_TRANSLATE_NOOP("TodoStore", "准备写入标签语句失败"),
                         QT_TRANSLATE_NOOP("TodoStore", "写入待办标签失败"),
                         QT_TRANSLATE_NOOP("TodoStore", "开始写入待办标签事务失败"),
                         QT_TRANSLATE_NOOP("TodoStore", "提交待办标签事务失败")};
const char *const kEmptyTagId = QT_TRANSLATE_NOOP("TodoStore", "待办标签 id 为空");

// Loads every row of one ordered query. Reading stops only at the end of
// the table: an error on the way fails the load and leaves `out` empty.
template <typename Record>
bool loadAll(const char *sql, std::vector<Record> *out, QString *error, const char *prepareText)
{
    // Without a target there is nothing to load into; this returns false and sets no error text.
    if (!out) {
        return false;
    }
    // Cleared before the store is opened, so a failed open also leaves an empty vector and not the
    // rows of an earlier load.
    out->clear();
    // The schema check runs on an open store too, so that the columns named in the query exist
    // before it is prepared.
    if ((!g_db && !openTodoStore(error)) || !ensureTodoSchema(error)) {
        return false;
    }
    Statement s;
    if (!s.prepare(sql)) {
        fail(error, g_db, prepareText);
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Record record;
        readRow(s, record);
        // A row with an empty id is passed over; the batch saves skip such records in the same
        // way.
        if (!idOf(record).empty()) {
            out->push_back(std::move(record));
        }
    }
    // Anything but SQLITE_DONE means the table was not read to its end. The rows so far are
    // dropped, so a caller cannot mistake part of the table for all of it.
    if (rc != SQLITE_DONE) {
        fail(error, g_db, prepareText);
        out->clear();
        return false;
    }
    return true;
}

// One row through a statement that is prepared already.
template <typename Record>
bool upsertWith(Statement &s, const Record &record, QString *error, const Texts &texts)
{
    // Needed from the second record on, when the statement still stands at the end of the previous
    // insert; on a fresh statement it changes nothing.
    s.rewind();
    bindRow(s, record);
    if (!s.stepDone()) {
        fail(error, g_db, texts.step);
        return false;
    }
    return true;
}

template <typename Record>
bool upsertOne(const char *sql, const Record &record, QString *error, const Texts &texts)
{
    // Opens neither the store nor a transaction: with the store closed the prepare fails, and with
    // no transaction open SQLite commits the row by itself.
    Statement s;
    if (!s.prepare(sql)) {
        fail(error, g_db, texts.prepare);
        return false;
    }
    return upsertWith(s, record, error, texts);
}

// Runs `body` inside BEGIN IMMEDIATE .. COMMIT, rolling back on any failure.
bool inTransaction(QString *error, const char *beginText, const char *commitText,
                   const std::function<bool()> &body)
{
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here, before any
    // row is changed. SQLite does not nest BEGIN, so a body must not call a function that starts
    // its own transaction.
    if (!exec("BEGIN IMMEDIATE;", error, beginText)) {
        return false;
    }
    // The body sets its own error text; this function adds none for it.
    if (!body()) {
        // The result is ignored on purpose: after some errors, such as a full disk, SQLite may
        // have rolled back already, and then this has nothing to undo.
        sqlite3_exec(g_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    if (!exec("COMMIT;", error, commitText)) {
        // A COMMIT that fails because the database is busy leaves the transaction open; without
        // this rollback the next BEGIN would fail.
        sqlite3_exec(g_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// Lets a batch with nothing to write succeed without preparing a statement or taking the write
// lock.
template <typename Record>
bool anyWithId(const std::vector<Record> &records)
{
    return std::any_of(records.begin(), records.end(), [](const Record &r) { return !idOf(r).empty(); });
}

// Every record with an id through one statement, in the caller's transaction.
template <typename Record>
bool upsertAll(const char *sql, const std::vector<Record> &records, QString *error, const Texts &texts)
{
    if (!anyWithId(records)) {
        return true;
    }
    Statement s;
    if (!s.prepare(sql)) {
        fail(error, g_db, texts.prepare);
        return false;
    }
    // Records with an empty id are skipped without an error: for the ids "a", "" and "c" two rows
    // are written and the result is true. The first failing row ends the loop, and undoing the
    // earlier ones is left to the caller's rollback.
    for (const Record &record : records) {
        if (!idOf(record).empty() && !upsertWith(s, record, error, texts)) {
            return false;
        }
    }
    return true;
}

// Every record with an id in one transaction; one statement for all rows.
template <typename Record>
bool saveBatch(const char *sql, const std::vector<Record> &records, QString *error, const Texts &texts)
{
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    // Tested after the open, so even an empty batch reports a store that cannot be opened.
    if (!anyWithId(records)) {
        return true;
    }
    // Work that has its own transaction, such as saveTodoStoreWhole, calls upsertAll directly and
    // not this function.
    return inTransaction(error, texts.begin, texts.commit, [&] { return upsertAll(sql, records, error, texts); });
}

// "DELETE ... WHERE key = ?1" for one id.
bool deleteRow(const char *sql, const std::string &id, QString *error, const char *prepareText,
               const char *stepText)
{
    Statement s;
    if (!s.prepare(sql)) {
        fail(error, g_db, prepareText);
        return false;
    }
    s.bind(1, id);
    // Deleting an id that has no row also ends in SQLITE_DONE, so it counts as success.
    if (!s.stepDone()) {
        fail(error, g_db, stepText);
        return false;
    }
    return true;
}

// Tasks whose list id names no list go into the first list; how many moved.
std::int64_t adoptTasksWithoutList()
{
    // The EXISTS test matters when there are no lists: the inner SELECT would then give NULL,
    // which the NOT NULL list_id refuses. The rowid settles which list is first when several share
    // the lowest sort_order.
    const char *const sql = "UPDATE todo SET list_id = (SELECT list_id FROM todo_list ORDER BY sort_order, rowid"
                            " LIMIT 1) WHERE list_id NOT IN (SELECT list_id FROM todo_list)"
                            " AND EXISTS (SELECT 1 FROM todo_list);";
    // A failed update is reported as 0 moved tasks and does not fail the import.
    return sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? sqlite3_changes(g_db) : 0;
}

// Copies the four tables of the legacy file once, then retires the file.
// Tasks come only into an empty task table; when they do, the lists and tags
// they name come too, also where those tables hold rows already (the list
// and the built-in tags a first start made before the legacy file could be
// read; a tag whose id is there already stays as it is), and a task whose
// list is still missing goes into the first list, so that every task shows.
bool importLegacyTodos(QString *error)
{
    const QString legacy = legacyTodoDatabasePath();
    struct stat entry {};
    // lstat does not follow links, so a symbolic link at this path does not count as a regular
    // file, even when it points to one.
    const bool regular = ::lstat(QFile::encodeName(legacy).constData(), &entry) == 0 && S_ISREG(entry.st_mode);
    // Must be read before the copying starts: once the tasks are in, the table is no longer empty
    // and the answer would be lost.
    const bool tasksArrive = regular && queryInt("SELECT COUNT(*) FROM main.todo;") == 0;
    const std::int64_t listsBefore = queryInt("SELECT COUNT(*) FROM main.todo_list;");
    // With the flag set, rows are added beside those already there; without it, the copy is the
    // plain table import. Lists and tags get the flag only when tasks arrive to use them.
    const auto copy = [&](const char *table, bool besideRowsThere) {
        return besideRowsThere ? importMissingLegacyRows(legacy, table, table, error)
                               : importLegacyTable(legacy, table, table, error);
    };
    // The first copy that fails ends the import and leaves its text in error. The older file is
    // then not retired, so a later open can try again.
    if (!copy("todo_list", tasksArrive) || !copy("todo", false) || !copy("todo_tag", tasksArrive) ||
        !copy("todo_window", false)) {
        return false;
    }
    if (regular) {
        // Counts only what came in: 1 list before and 4 after the copy make 3.
        const std::int64_t lists = queryInt("SELECT COUNT(*) FROM main.todo_list;") - listsBefore;
        const std::int64_t tasks = tasksArrive ? queryInt("SELECT COUNT(*) FROM main.todo;") : 0;
        // Runs after the lists are copied; earlier, tasks whose list was still to come would be
        // moved to the wrong one.
        const std::int64_t adopted = tasksArrive ? adoptTasksWithoutList() : 0;
        // The temporary byte arrays behind constData and qPrintable live until the end of this
        // whole statement, so the pointers are valid while the line is written.
        qInfo("to-do store: the older file %s brought in %lld lists and %lld tasks%s",
              QFile::encodeName(legacy).constData(), static_cast<long long>(lists), static_cast<long long>(tasks),
              adopted > 0 ? qPrintable(QStringLiteral(" (%1 of them named no list and went into the first list)")
                                           .arg(adopted))
                          : "");
    }
    // Reached only after all four copies reported success, so a failed copy cannot put the file
    // out of use.
    retireLegacyDatabase(legacy);
    return true;
}

} // namespace

QString legacyTodoDatabasePath()
{
    return userDataDir() + QStringLiteral("/todos.db");
}

// Empty ids are dropped, so {"a", "", "b"} gives "a,b" and no ids give an empty text. An id must
// not contain a comma, or it would be split when read back.
std::string joinTodoTagIds(const std::vector<std::string> &ids)
{
    std::string joined;
    for (const std::string &id : ids) {
        if (id.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ',';
        }
        joined += id;
    }
    return joined;
}

// Reads back the text that joinTodoTagIds stored, with the same comma as separator.
std::vector<std::string> splitTodoTagIds(const std::string &text)
{
    std::vector<std::string> ids;
    splitTrimmed(text, ",", ids);
    return ids;
}

// Safe to call repeatedly: an open store returns true at once, with no new schema check or import
// and with legacyError untouched. The loads and several of the writes call it on demand.
bool openTodoStore(QString *error, QString *legacyError)
{
    if (g_db) {
        return true;
    }
    // Set before the schema step, because ensureTodoSchema and exec work on g_db.
    g_db = openUserDatabase(error);
    if (!g_db) {
        return false;
    }
    if (!ensureTodoSchema(error)) {
        // Gives the connection back and clears g_db, so the next call starts again from the
        // beginning instead of finding a store without its tables.
        closeTodoStore();
        return false;
    }
    QString importError;
    // A failed import does not fail the open: the store works with the tables it has, and the
    // reason goes only to a caller that asked for it through legacyError.
    if (!importLegacyTodos(&importError) && legacyError) {
        *legacyError = importError;
    }
    return true;
}

bool todoStoreIsOpen()
{
    return g_db != nullptr;
}

// Can be repeated on a finished schema without changing it. It does not open a closed store, since
// openTodoStore itself calls it and the two would call each other.
bool ensureTodoSchema(QString *error)
{
    if (!g_db) {
        fail(error, nullptr, QT_TRANSLATE_NOOP("TodoStore", "初始化待办数据库失败"));
        return false;
    }
    // Runs in full before the missing columns are added, so its indexes may use only columns that
    // even the oldest tables have; an index on a column from kUpgrades would fail there.
    if (!exec(kCreateScript, error, QT_TRANSLATE_NOOP("TodoStore", "初始化待办数据库失败"))) {
        return false;
    }
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so older tables get their
    // missing columns here. If one step fails, the columns added before it are found by hasColumn
    // next time and skipped.
    for (const ColumnUpgrade &upgrade : kUpgrades) {
        if (hasColumn(upgrade.table, upgrade.column)) {
            continue;
        }
        const std::string sql = std::string("ALTER TABLE ") + upgrade.table + " ADD COLUMN " + upgrade.column + " " +
                                upgrade.definition + ";";
        if (!exec(sql.c_str(), error, QT_TRANSLATE_NOOP("TodoStore", "升级待办数据库失败"))) {
            return false;
        }
    }
    return true;
}

// The test pairs one release with one successful open; a second close does nothing, and so does
// not give up a reference held by other code on the shared connection.
void closeTodoStore()
{
    if (g_db) {
        g_db = nullptr;
        releaseUserDatabase();
    }
}

// create_time decides the order of lists that share a sort_order.
bool loadTodoLists(std::vector<JSTodoList> *lists, QString *error)
{
    return loadAll("SELECT list_id, name, sort_order, filter, box_id, color, create_time, update_time"
                   " FROM todo_list ORDER BY sort_order ASC, create_time ASC;",
                   lists, error, QT_TRANSLATE_NOOP("TodoStore", "准备读取清单语句失败"));
}

// Tasks of one list come together, but the groups follow the text of the list id, not the order of
// the lists. Subtasks are not placed under their parents, and depth stays 0.
bool loadTodos(std::vector<JSTodoNode> *todos, QString *error)
{
    return loadAll("SELECT todo_id, list_id, title, file_path, priority, note, repeat_rule, repeat_interval,"
                   " repeat_anchor, repeat_end_type, repeat_end_value, repeat_count, repeat_src, tag_ids, parent_id,"
                   " is_done, sort_order, due_time, remind_time, create_time, update_time, completed_time"
                   " FROM todo ORDER BY list_id ASC, sort_order ASC, create_time ASC;",
                   todos, error, QT_TRANSLATE_NOOP("TodoStore", "准备读取任务语句失败"));
}

bool loadTodoTags(std::vector<JSTodoTag> *tags, QString *error)
{
    return loadAll("SELECT tag_id, name, color, sort_order, is_builtin, create_time, update_time"
                   " FROM todo_tag ORDER BY sort_order ASC, create_time ASC;",
                   tags, error, QT_TRANSLATE_NOOP("TodoStore", "准备读取标签语句失败"));
}

// True does not mean that a row was found: with none stored, the state stays as the caller passed
// it, so it should hold usable defaults beforehand.
bool loadTodoWindow(JSTodoWindowState *state, QString *error)
{
    const char *prepareText = QT_TRANSLATE_NOOP("TodoStore", "准备读取浮窗状态语句失败");
    if (!state) {
        return false;
    }
    if ((!g_db && !openTodoStore(error)) || !ensureTodoSchema(error)) {
        return false;
    }
    Statement s;
    if (!s.prepare("SELECT pos_x, pos_y, width, height, is_top, is_locked, is_open, is_collapsed, current_list,"
                   " update_time FROM todo_window WHERE id = 1;")) {
        fail(error, g_db, prepareText);
        return false;
    }
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) {
        return true;
    }
    // An error while reading, as opposed to an empty table, is reported, and the state is still
    // unchanged at this point.
    if (rc != SQLITE_ROW) {
        fail(error, g_db, prepareText);
        return false;
    }
    // A rectangle past any screen (an edited or damaged row) leaves the window where it was.
    storedRect(s.int64(0), s.int64(1), s.int64(2), s.int64(3), state->geometry);
    state->is_top = s.flag(4);
    state->is_locked = s.flag(5);
    state->is_open = s.flag(6);
    state->is_collapsed = s.flag(7);
    state->current_list = s.text(8);
    state->update_time = s.int64(9);
    return true;
}

// The store must be open already: this does not open it, and on a closed one it fails with the
// text for preparing the list statement.
bool upsertTodoList(const JSTodoList &list, QString *error)
{
    return upsertOne(kListUpsert, list, error, kListTexts);
}

// As with upsertTodoList, the store must be open before the call.
bool upsertTodo(const JSTodoNode &todo, QString *error)
{
    return upsertOne(kTodoUpsert, todo, error, kTodoTexts);
}

bool upsertTodoTag(const JSTodoTag &tag, QString *error)
{
    if (tag.tag_id.empty()) {
        // The null connection keeps an unrelated earlier SQLite error out of the message; the
        // empty id is the reason here.
        fail(error, nullptr, kEmptyTagId);
        return false;
    }
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    return upsertOne(kTagUpsert, tag, error, kTagTexts);
}

namespace {

// The window's one row, in the caller's transaction or alone.
bool writeWindowRow(const JSTodoWindowState &state, QString *error)
{
    // The id is the constant 1, the only value the table's CHECK allows, so the first save inserts
    // the row and later ones update it. The parameters therefore begin with pos_x at ?1.
    Statement s;
    if (!s.prepare("INSERT INTO todo_window (id, pos_x, pos_y, width, height, is_top, is_locked, is_open,"
                   " is_collapsed, current_list, update_time) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
                   " ON CONFLICT(id) DO UPDATE SET pos_x = excluded.pos_x, pos_y = excluded.pos_y,"
                   " width = excluded.width, height = excluded.height, is_top = excluded.is_top,"
                   " is_locked = excluded.is_locked, is_open = excluded.is_open,"
                   " is_collapsed = excluded.is_collapsed, current_list = excluded.current_list,"
                   " update_time = excluded.update_time;")) {
        fail(error, g_db, QT_TRANSLATE_NOOP("TodoStore", "准备写入浮窗状态语句失败"));
        return false;
    }
    // Stored as position and size, not as corners, since QRect's right() is left() + width() - 1.
    // A null rectangle is written as 0, 0, 0, 0.
    const QRect &g = state.geometry;
    s.bind(1, g.left());
    s.bind(2, g.top());
    s.bind(3, g.width());
    s.bind(4, g.height());
    s.bind(5, state.is_top);
    s.bind(6, state.is_locked);
    s.bind(7, state.is_open);
    s.bind(8, state.is_collapsed);
    s.bind(9, state.current_list);
    s.bind(10, state.update_time);
    if (!s.stepDone()) {
        fail(error, g_db, QT_TRANSLATE_NOOP("TodoStore", "写入待办浮窗状态失败"));
        return false;
    }
    return true;
}

const char *const kRemoveTagSql = "DELETE FROM todo_tag WHERE tag_id = ?1;";
const char *const kRemoveTagPrepare = QT_TRANSLATE_NOOP("TodoStore", "准备删除标签语句失败");
const char *const kRemoveTagStep = QT_TRANSLATE_NOOP("TodoStore", "删除待办标签失败");

} // namespace

// A single statement is atomic by itself, so no transaction is opened here.
bool saveTodoWindow(const JSTodoWindowState &state, QString *error)
{
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    return writeWindowRow(state, error);
}

// Writes the given records but removes no list or task that is absent from the vectors; those go
// through deleteTodoList and deleteTodo. Only tags have a removal set.
bool saveTodoStoreWhole(const std::vector<JSTodoList> &lists, const std::vector<JSTodoNode> &todos,
                        const std::set<std::string> &removedTagIds, const std::vector<JSTodoTag> &tags,
                        const JSTodoWindowState &window, QString *error)
{
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    // One transaction covers all the tables, so if a list, task, tag or window write fails, none
    // of the changes stay. The begin and commit texts are those of the tasks.
    return inTransaction(error, kTodoTexts.begin, kTodoTexts.commit, [&] {
        if (!upsertAll(kListUpsert, lists, error, kListTexts) || !upsertAll(kTodoUpsert, todos, error, kTodoTexts)) {
            return false;
        }
        for (const std::string &id : removedTagIds) {
            if (!id.empty()) {
                // The result is not checked and no error is passed, so a tag that cannot be
                // deleted does not stop the rest from being saved.
                deleteRow(kRemoveTagSql, id, nullptr, kRemoveTagPrepare, kRemoveTagStep);
            }
        }
        // Tags are written after the removals, so an id that is both in removedTagIds and in tags
        // ends up stored. Its create_time is then the one in the record, because the upsert
        // inserts a new row.
        return upsertAll(kTagUpsert, tags, error, kTagTexts) && writeWindowRow(window, error);
    });
}

bool saveTodoLists(const std::vector<JSTodoList> &lists, QString *error)
{
    return saveBatch(kListUpsert, lists, error, kListTexts);
}

bool saveTodos(const std::vector<JSTodoNode> &todos, QString *error)
{
    return saveBatch(kTodoUpsert, todos, error, kTodoTexts);
}

bool saveTodoTags(const std::vector<JSTodoTag> &tags, QString *error)
{
    return saveBatch(kTagUpsert, tags, error, kTagTexts);
}

// Removes only the tag's own row. The tag_ids texts of tasks are not changed, so they name the id
// until those tasks are saved without it.
bool deleteTodoTag(const std::string &tagId, QString *error)
{
    if (tagId.empty()) {
        fail(error, nullptr, kEmptyTagId);
        return false;
    }
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    return deleteRow(kRemoveTagSql, tagId, error, kRemoveTagPrepare, kRemoveTagStep);
}

// Deletes the list together with all tasks in it, including finished ones.
bool deleteTodoList(const std::string &listId, QString *error)
{
    if (listId.empty()) {
        fail(error, nullptr, QT_TRANSLATE_NOOP("TodoStore", "待办清单 id 为空"));
        return false;
    }
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    return inTransaction(error, QT_TRANSLATE_NOOP("TodoStore", "开始删除待办清单事务失败"),
                         QT_TRANSLATE_NOOP("TodoStore", "提交删除待办清单事务失败"), [&] {
                             // The table definitions have no foreign key to remove the tasks along
                             // with the list, so both deletes are written out. The transaction
                             // keeps a failure of the second from leaving a list stripped of its
                             // tasks.
                             return deleteRow("DELETE FROM todo WHERE list_id = ?1;", listId, error,
                                              QT_TRANSLATE_NOOP("TodoStore", "准备删除任务语句失败"),
                                              QT_TRANSLATE_NOOP("TodoStore", "删除待办任务失败")) &&
                                    deleteRow("DELETE FROM todo_list WHERE list_id = ?1;", listId, error,
                                              QT_TRANSLATE_NOOP("TodoStore", "准备删除清单语句失败"),
                                              QT_TRANSLATE_NOOP("TodoStore", "删除待办清单失败"));
                         });
}

// Only this one row goes: tasks whose parent_id names it stay and keep that id, so a caller who
// wants the subtasks gone has to delete each of them.
bool deleteTodo(const std::string &todoId, QString *error)
{
    if (todoId.empty()) {
        fail(error, nullptr, QT_TRANSLATE_NOOP("TodoStore", "待办任务 id 为空"));
        return false;
    }
    if (!g_db && !openTodoStore(error)) {
        return false;
    }
    return deleteRow("DELETE FROM todo WHERE todo_id = ?1;", todoId, error,
                     QT_TRANSLATE_NOOP("TodoStore", "准备删除任务语句失败"),
                     QT_TRANSLATE_NOOP("TodoStore", "删除待办任务失败"));
}

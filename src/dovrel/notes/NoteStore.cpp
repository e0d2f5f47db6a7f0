/*
 * Keeps notes as rows of one SQLite table, reached through a file-wide pointer to a connection
 * that other code shares. Loading, bulk saving and deleting take that connection themselves when
 * it is not held yet, while a single upsert and the column check fail without it. A statement
 * prepared here is also finalized in the function that prepared it, so none is left over when the
 * holder is given back. Positions are shifted by the virtual-desktop origin on the way in and
 * shifted back on the way out, so a row keeps its global place even if the origin differs at the
 * next read.
 */
#include "dovrel/notes/NoteStore.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QCoreApplication>

#include <sqlite3.h>

namespace {

struct NoteStoreTexts {
    Q_DECLARE_TR_FUNCTIONS(NoteStore)
};

// The store's holder on the shared connection; null while it holds none.
sqlite3 *g_db = nullptr;

// Why the connection's last call failed (databaseFailureText), else `fallback`.
void noteSetError(QString *errorText, sqlite3 *db, const QString &fallback)
{
    if (!errorText) {
        return;
    }
    // SQLite keeps this code for the latest call on the connection, so the callers here set the
    // error text before they finalize the failed statement.
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_OK;
    *errorText = db && code != SQLITE_OK ? databaseFailureText(db, code, nullptr, fallback) : fallback;
    if (errorText->isEmpty()) {
        *errorText = fallback;
    }
}

// Runs `sql`; on failure sets the error text (databaseFailureText).
bool noteExec(sqlite3 *db, const char *sql, QString *errorText, const QString &fallback)
{
    char *message = nullptr;
    // sqlite3_exec runs the statements of a string one after another and stops at the first error;
    // kSchemaSql relies on this for its table and index. A null connection is reported as misuse
    // without calling SQLite.
    const int rc = db ? sqlite3_exec(db, sql, nullptr, nullptr, &message) : SQLITE_MISUSE;
    if (rc != SQLITE_OK && errorText) {
        *errorText = databaseFailureText(db, db ? sqlite3_extended_errcode(db) : rc, message ? message : "", fallback);
    }
    // SQLite allocated the message, so it must go back through sqlite3_free, and not before the
    // error text has been built from it. Freeing null does nothing.
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// IF NOT EXISTS makes a rerun harmless but also leaves an older table as it is, which is why
// ensureNoteTable adds missing columns afterwards. The index has the same order as kSelectSql.
const char *const kSchemaSql =
    "CREATE TABLE IF NOT EXISTS note ("
    "note_id TEXT PRIMARY KEY NOT NULL,"
    "title TEXT NOT NULL DEFAULT '',"
    "content TEXT NOT NULL DEFAULT '',"
    "color_index INTEGER NOT NULL DEFAULT 0,"
    "pos_x INTEGER NOT NULL DEFAULT 0,"
    "pos_y INTEGER NOT NULL DEFAULT 0,"
    "width INTEGER NOT NULL DEFAULT 0,"
    "height INTEGER NOT NULL DEFAULT 0,"
    "is_top INTEGER NOT NULL DEFAULT 0,"
    "is_locked INTEGER NOT NULL DEFAULT 0,"
    "is_closed INTEGER NOT NULL DEFAULT 0,"
    "is_collapsed INTEGER NOT NULL DEFAULT 0,"
    "create_time INTEGER NOT NULL DEFAULT 0,"
    "update_time INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS idx_note_update ON note(update_time DESC);";

// Parameters ?1 to ?14 follow the column list, and upsertNote binds them by these numbers, so a
// new column means changing the list, the values, the update part and the bindings together.
const char *const kUpsertSql =
    "INSERT INTO note (note_id,title,content,color_index,pos_x,pos_y,width,height,"
    "is_top,is_locked,is_closed,is_collapsed,create_time,update_time) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14) "
    "ON CONFLICT(note_id) DO UPDATE SET title=excluded.title,content=excluded.content,"
    "color_index=excluded.color_index,pos_x=excluded.pos_x,pos_y=excluded.pos_y,"
    "width=excluded.width,height=excluded.height,is_top=excluded.is_top,"
    "is_locked=excluded.is_locked,is_closed=excluded.is_closed,is_collapsed=excluded.is_collapsed,"
    "create_time=excluded.create_time,update_time=excluded.update_time;";

// readRow reads these columns by position, 0 to 13; the order here and the indexes there must
// change together.
const char *const kSelectSql =
    "SELECT note_id,title,content,color_index,pos_x,pos_y,width,height,"
    "is_top,is_locked,is_closed,is_collapsed,create_time,update_time "
    "FROM note ORDER BY update_time DESC;";

bool openStoreIfNeeded(QString *errorText)
{
    return g_db || ensureNoteTable(errorText);
}

// SQLite has no "add if missing" form for columns, so the table is asked first. A NOT NULL column
// can be added to existing rows because the SQL passed in gives a default; 0 makes older notes
// read as open and unfolded.
bool addColumnIfMissing(const char *column, const char *sql, QString *errorText)
{
    if (noteTableHasColumn(column)) {
        return true;
    }
    return noteExec(g_db, sql, errorText, NoteStoreTexts::tr("升级便签表结构失败"));
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its byte count, since fetching may convert the value to UTF-8 and
    // the count must be that of the converted text.
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text), sqlite3_column_bytes(statement, column))
                : QString();
}

// One row in table order as a record; false for a row without an id.
bool readRow(sqlite3_stmt *statement, const QPoint &origin, NoteRecord &record)
{
    const unsigned char *id = sqlite3_column_text(statement, 0);
    const int idBytes = sqlite3_column_bytes(statement, 0);
    // The id is what later writes and deletes find a row by, so a row without one is left out of
    // the list.
    if (!id || idBytes <= 0) {
        return false;
    }
    record = NoteRecord();
    record.note_id.assign(reinterpret_cast<const char *>(id), static_cast<std::size_t>(idBytes));
    record.title = columnText(statement, 1);
    record.content = columnText(statement, 2);
    // The range is checked on the 64-bit value, before narrowing: 4294967297 would turn into 1
    // when cut to 32 bits, but here it reads as 0. 11 is kept and 12 becomes 0.
    const std::int64_t color = sqlite3_column_int64(statement, 3);
    record.color_index = (color >= 0 && color < kNoteColorCount) ? static_cast<std::int32_t>(color) : 0;
    // A rectangle past any screen (an edited or damaged row) is no position.
    QRect rect;
    storedRect(sqlite3_column_int64(statement, 4), sqlite3_column_int64(statement, 5),
               sqlite3_column_int64(statement, 6), sqlite3_column_int64(statement, 7), rect);
    // A rectangle with a size moves from global to layer coordinates: with the origin at (-1920,
    // 0), a stored x of -1900 becomes 20. One without a size stays untranslated and means no
    // position.
    if (rect.width() >= 1 && rect.height() >= 1) {
        rect.translate(-origin);
    }
    record.rect = rect;
    record.is_top = sqlite3_column_int64(statement, 8) != 0;
    record.is_locked = sqlite3_column_int64(statement, 9) != 0;
    record.is_closed = sqlite3_column_int64(statement, 10) != 0;
    record.is_collapsed = sqlite3_column_int64(statement, 11) != 0;
    record.create_time = sqlite3_column_int64(statement, 12);
    record.update_time = sqlite3_column_int64(statement, 13);
    // The fallback applies after the query has sorted, so such a row still takes its place in the
    // list by its stored 0.
    if (record.update_time == 0) {
        record.update_time = record.create_time;
    }
    return true;
}

} // namespace

QString legacyNoteDatabasePath()
{
    return userDataDir() + QStringLiteral("/notes.db");
}

// The steps build on each other: the table must exist before its columns are checked, and the
// columns must be there before the old rows are copied in.
bool ensureNoteTable(QString *errorText)
{
    if (g_db) {
        return true;
    }
    sqlite3 *db = openUserDatabase(errorText);
    if (!db) {
        return false;
    }
    // Set before the schema runs, because the helpers below work on this pointer and
    // closeNoteStore gives the holder back only when it is set.
    g_db = db;
    if (!noteExec(g_db, kSchemaSql, errorText, NoteStoreTexts::tr("初始化便签数据库失败"))) {
        // A failed schema is the one step that returns the holder, so the next call starts again
        // from the beginning.
        closeNoteStore();
        return false;
    }
    // From here on the holder stays: a failed upgrade or import is not retried
    // by later calls, which then find the store ready.
    if (!addColumnIfMissing("is_closed", "ALTER TABLE note ADD COLUMN is_closed INTEGER NOT NULL DEFAULT 0;",
                            errorText) ||
        !addColumnIfMissing("is_collapsed",
                            "ALTER TABLE note ADD COLUMN is_collapsed INTEGER NOT NULL DEFAULT 0;", errorText)) {
        return false;
    }
    const QString legacy = legacyNoteDatabasePath();
    if (!importLegacyTable(legacy, "note", "note", errorText)) {
        return false;
    }
    // Reached only after the import reported success; after a failed one the old file is left
    // alone.
    retireLegacyDatabase(legacy);
    return true;
}

// False can mean either that the column is missing or that the store holds no connection.
bool noteTableHasColumn(const std::string &column)
{
    if (!g_db) {
        return false;
    }
    const QString wanted = QString::fromStdString(column);
    for (const std::string &name : tableColumns("main", "note")) {
        if (QString::fromStdString(name).compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Starts no transaction of its own, so it can run alone or as one step of saveAllNotes. It does
// not check the id; storeRecord and saveAllNotes do that before calling.
bool upsertNote(const NoteRecord &record, QString *errorText)
{
    sqlite3_stmt *statement = nullptr;
    if (!g_db || sqlite3_prepare_v2(g_db, kUpsertSql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        noteSetError(errorText, g_db, NoteStoreTexts::tr("准备写入语句失败"));
        finalizeStatement(statement);
        return false;
    }
    const QPoint origin = ScreenList::instance().virtualOrigin();
    const QRect &r = record.rect;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does not depend
    // on how long the record lives.
    sqlite3_bind_text(statement, 1, record.note_id.data(), static_cast<int>(record.note_id.size()),
                      SQLITE_TRANSIENT);
    bindQString(statement, 2, record.title);
    bindQString(statement, 3, record.content);
    sqlite3_bind_int64(statement, 4, record.color_index);
    // 64-bit arithmetic: a far-off rectangle must not wrap around.
    sqlite3_bind_int64(statement, 5, static_cast<std::int64_t>(r.left()) + origin.x());
    sqlite3_bind_int64(statement, 6, static_cast<std::int64_t>(r.top()) + origin.y());
    // QRect's right edge is the last column inside it, hence the +1: left 10 and right 349 give
    // 340. A default rectangle, 0 and -1, gives 0 and so is read back as having no position.
    sqlite3_bind_int64(statement, 7, static_cast<std::int64_t>(r.right()) - r.left() + 1);
    sqlite3_bind_int64(statement, 8, static_cast<std::int64_t>(r.bottom()) - r.top() + 1);
    sqlite3_bind_int(statement, 9, record.is_top ? 1 : 0);
    sqlite3_bind_int(statement, 10, record.is_locked ? 1 : 0);
    sqlite3_bind_int(statement, 11, record.is_closed ? 1 : 0);
    sqlite3_bind_int(statement, 12, record.is_collapsed ? 1 : 0);
    sqlite3_bind_int64(statement, 13, record.create_time);
    sqlite3_bind_int64(statement, 14, record.update_time);
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    if (!ok) {
        noteSetError(errorText, g_db, NoteStoreTexts::tr("写入便签失败"));
    }
    finalizeStatement(statement);
    return ok;
}

bool loadAllNotes(std::vector<NoteRecord> &out, QString *errorText)
{
    out.clear();
    if (!openStoreIfNeeded(errorText)) {
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(g_db, kSelectSql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        noteSetError(errorText, g_db, NoteStoreTexts::tr("准备读取语句失败"));
        finalizeStatement(statement);
        return false;
    }
    const QPoint origin = ScreenList::instance().virtualOrigin();
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means that the whole table was
    // read.
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        NoteRecord record;
        if (readRow(statement, origin, record)) {
            out.push_back(std::move(record));
        }
    }
    if (rc != SQLITE_DONE) {
        // A partial list would look like notes that are gone: the caller's
        // picture sweep would then delete their pictures.
        noteSetError(errorText, g_db, NoteStoreTexts::tr("读取便签失败"));
        out.clear();
    }
    finalizeStatement(statement);
    return rc == SQLITE_DONE;
}

bool saveAllNotes(const std::vector<NoteRecord> &records, QString *errorText)
{
    if (!openStoreIfNeeded(errorText)) {
        return false;
    }
    // The pointers refer into the caller's vector, which stays unchanged during the call. Records
    // without an id are passed over without failing the save, and an empty list commits an empty
    // transaction.
    std::vector<const NoteRecord *> toWrite;
    toWrite.reserve(records.size());
    for (const NoteRecord &record : records) {
        if (!record.note_id.empty()) {
            toWrite.push_back(&record);
        }
    }
    // IMMEDIATE asks for the write lock at once, so a busy database fails here before a record is
    // written. SQLite does not nest BEGIN, so the shared connection must not be inside a
    // transaction already.
    if (!noteExec(g_db, "BEGIN IMMEDIATE;", errorText, NoteStoreTexts::tr("开启事务失败"))) {
        return false;
    }
    bool ok = true;
    for (const NoteRecord *record : toWrite) {
        if (!upsertNote(*record, errorText)) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        // The rollback reports nothing, so the caller keeps the error text of the write that
        // failed.
        sqlite3_exec(g_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    if (!noteExec(g_db, "COMMIT;", errorText, NoteStoreTexts::tr("提交事务失败"))) {
        // A commit that failed (for example on a busy lock) leaves the
        // transaction open; end it so that later statements do not join it.
        sqlite3_exec(g_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

bool deleteNoteRow(const std::string &noteId, QString *errorText)
{
    if (noteId.empty()) {
        return true;
    }
    if (!openStoreIfNeeded(errorText)) {
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(g_db, "DELETE FROM note WHERE note_id = ?;", -1, &statement, nullptr) != SQLITE_OK ||
        !statement) {
        noteSetError(errorText, g_db, NoteStoreTexts::tr("准备删除语句失败"));
        finalizeStatement(statement);
        return false;
    }
    sqlite3_bind_text(statement, 1, noteId.data(), static_cast<int>(noteId.size()), SQLITE_TRANSIENT);
    // A DELETE that matches no row also ends with SQLITE_DONE, which is why a missing note counts
    // as removed.
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    if (!ok) {
        noteSetError(errorText, g_db, NoteStoreTexts::tr("删除便签失败"));
    }
    finalizeStatement(statement);
    return ok;
}

// Clearing the pointer first makes a second call do nothing, so one holder is released once. A
// later load, save or delete would take a new holder.
void closeNoteStore()
{
    if (g_db) {
        g_db = nullptr;
        releaseUserDatabase();
    }
}


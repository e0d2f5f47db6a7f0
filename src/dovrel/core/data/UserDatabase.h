#pragma once
// The per-user SQLite database "dovrel.db" in the user data folder, shared by
// the note and to-do stores through one process-wide connection, plus the
// small statement helpers those stores use.
//
// The connection is opened in SQLite's serialised mode (one mutex around the
// whole connection), with journal mode WAL and synchronous FULL. Its
// `user_version` is 1; a file of version 2 or more was made by a newer program
// and is refused without being changed. Error texts are user-facing, in the
// program's language: a failure of the system under the database (a full or
// read-only disk, no rights, a file in use, a damaged file) reads as the
// program's own text for it (databaseFailureText); another failure as
// SQLite's message when it has one.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// "dovrel.db"
extern const char *const kUserDatabaseFileName;
// The schema version this program writes and reads.
constexpr int kUserDatabaseVersion = 1;

// The shared connection; the first caller opens it, later callers add a
// holder. Null on failure, with `errorText` (optional) set. A failed open
// leaves the connection closed, so a later call tries again.
sqlite3 *openUserDatabase(QString *errorText = nullptr);

// True once the user has been told why the database cannot be used (a file
// of a newer version, something other than a file under its name, a damaged
// file that could not be set aside); the stores then only log their failure.
// A damaged file is set aside as "dovrel.db.corrupt" ("dovrel.db.N.corrupt"
// when taken) and a fresh database made; the user is told where it went.
bool userDatabaseProblemTold();
void resetUserDatabaseNoticeForTest();

// The program's own words for a failure of the system under the database: a
// call answered `rc` (a primary or extended SQLite code) while the last failed
// system call of the connection left `systemErrno` (0 when none). Empty for a
// failure of another kind (a statement's own fault).
QString databaseFailureReason(int rc, int systemErrno);

// Why a call on `db` that answered `rc` failed, as the user reads it:
// databaseFailureReason when it has a text, else `engineMessage` (SQLite's
// message of that call; the connection's when null), else `fallback`.
QString databaseFailureText(sqlite3 *db, int rc, const char *engineMessage, const QString &fallback);

// Lets one holder go; the last one closes the connection.
void releaseUserDatabase();

// Folds the write-ahead log into the database file and truncates it, so that
// the file alone holds all data. True when closed; false (with `errorText`)
// when the checkpoint failed or could not complete.
bool checkpointUserDatabase(QString *errorText = nullptr);

// Copies the rows of `legacyTable` in the older database file `legacyPath`
// into `mainTable` of the shared database, once: nothing is copied while the
// main table holds rows. Only the columns both tables have are copied; rows
// whose key exists already are skipped. True when there was nothing to do,
// also when the legacy file or its table is missing or the tables share no
// column. A legacy file SQLite
// cannot read as a database is set aside as damaged (".corrupt") and gives
// false with SQLite's "file is not a database".
bool importLegacyTable(const QString &legacyPath, const std::string &legacyTable,
                       const std::string &mainTable, QString *errorText = nullptr);

// importLegacyTable for a table that may hold rows already: the legacy rows
// whose key is not there yet are copied, the others are left as they are.
bool importMissingLegacyRows(const QString &legacyPath, const std::string &legacyTable,
                             const std::string &mainTable, QString *errorText = nullptr);

// True when `path` is a non-empty regular file SQLite cannot read as a
// database, or one damaged anywhere by SQLite's quick check of its pages (its
// bytes are not touched). The shared connection sets such a file aside alike.
bool isDamagedDatabaseFile(const QString &path);

// Renames an imported legacy file to path + ".migrated" (deleting it when the
// rename fails) and deletes its "-wal" and "-shm" companions. Something other
// than a regular file under the name (a symbolic link, a pipe, a folder) was
// never read: it is left in place and one warning says why it was not imported.
void retireLegacyDatabase(const QString &legacyPath);

// The column names of `table` in `schema` ("main" or "legacy") of the shared
// connection; empty when the table is missing, a name is not a plain
// identifier or the connection is closed.
std::vector<std::string> tableColumns(const std::string &schema, const std::string &table);

// The names joined by "," without blanks or quoting.
std::string joinColumns(const std::vector<std::string> &columns);

// The first column of the first row of `sql` on the shared connection; 0 when
// there is no row, the query fails or the connection is closed.
std::int64_t queryInt(const char *sql);

// Binds `text` as UTF-8 (copied by SQLite) to the 1-based parameter `index`.
void bindQString(sqlite3_stmt *statement, int index, const QString &text);

// Finalises a statement; null is allowed.
void finalizeStatement(sqlite3_stmt *statement);

// A UTF-8 C string as a toolkit string; empty for null or empty text.
QString utf8ToWide(const char *text);

// The database file: the user data folder followed by "/dovrel.db".
QString userDatabasePath();

// Number of holders of the shared connection (0 while closed).
int userDatabaseHolders();

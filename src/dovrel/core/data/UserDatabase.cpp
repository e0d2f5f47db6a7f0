#include "dovrel/core/data/UserDatabase.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/startup/UserNotices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

const char *const kUserDatabaseFileName = "dovrel.db";

namespace {

// The translation context of this file's user-facing texts.
struct UserDatabaseTexts {
    Q_DECLARE_TR_FUNCTIONS(UserDatabase)
};

// The shared connection and its holders. The stores use it from the GUI
// thread; the lock only keeps a stray use from another thread from tearing
// the pair apart.
std::mutex g_stateMutex;
sqlite3 *g_connection = nullptr;
int g_referenceCount = 0;
bool g_problemTold = false; // the user heard why the database cannot be used

} // namespace

QString databaseFailureReason(int rc, int systemErrno)
{
    const int primary = rc & 0xff;
    switch (primary) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return UserDatabaseTexts::tr("数据库文件已损坏。");
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM: break;
    default: return QString(); // the statement's own fault, not the system's
    }
    if (systemErrno != 0 && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
        // What the system said underneath: a read-only disk, a full one, no rights.
        return fileErrorReason(platform::fromErrno(systemErrno));
    }
    switch (primary) {
    case SQLITE_IOERR: return fileErrorReason(platform::kIoDevice);
    case SQLITE_CANTOPEN: return UserDatabaseTexts::tr("无法打开数据库文件。");
    case SQLITE_FULL: return fileErrorReason(platform::kDiskFull);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return fileErrorReason(platform::kLockViolation);
    case SQLITE_NOMEM: return fileErrorReason(platform::kNotEnoughMemory);
    default: return fileErrorReason(platform::kAccessDenied); // read-only, no rights
    }
}

QString databaseFailureText(sqlite3 *db, int rc, const char *engineMessage, const QString &fallback)
{
    const QString reason = databaseFailureReason(rc, db ? sqlite3_system_errno(db) : 0);
    if (!reason.isEmpty()) {
        return reason;
    }
    const char *message = engineMessage ? engineMessage : (db ? sqlite3_errmsg(db) : nullptr);
    return message && *message ? utf8ToWide(message) : fallback;
}

namespace {

sqlite3 *currentConnection()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    return g_connection;
}

void setError(QString *errorText, sqlite3 *db, int rc, const char *sqliteMessage, const QString &fallback)
{
    if (errorText) {
        *errorText = databaseFailureText(db, rc, sqliteMessage ? sqliteMessage : "", fallback);
    }
}

// Runs `sql`; on failure sets the error text (databaseFailureText).
bool execOrError(sqlite3 *db, const char *sql, QString *errorText, const QString &fallback)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        setError(errorText, db, rc, message, fallback);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::int64_t queryIntOn(sqlite3 *db, const char *sql)
{
    if (!db || !sql) {
        return 0;
    }
    sqlite3_stmt *statement = nullptr;
    std::int64_t value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && statement &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    finalizeStatement(statement);
    return value;
}

// Table and schema names are written into statement text (SQLite cannot bind
// them), so only plain identifiers are accepted.
bool isPlainIdentifier(const std::string &name)
{
    if (name.empty() || name.size() > 128 || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Closes a connection whose file must stay as it is: no checkpoint on close.
void closeUntouched(sqlite3 *db)
{
    int ignored = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &ignored);
    sqlite3_close_v2(db);
}

// Tells the user about the database once per process; later failed opens
// (each store tries) add nothing.
void tellOnce(const QString &text)
{
    if (!g_problemTold) {
        g_problemTold = true;
        tellUser(text);
    }
}

// Something other than a regular file under the database's name (a pipe, a
// folder, a device) is never opened: it is left as it is.
bool isUsableEntry(const QString &path, QString *errorText)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) {
        return true; // missing (made below) or a file; other failures show at the open
    }
    {
        const QString text = UserDatabaseTexts::tr("用户数据库 %1 不是普通文件，已保持原样；本次运行便签与待办不可用。")
                                 .arg(QDir::toNativeSeparators(path));
        if (errorText) {
            *errorText = text;
        }
        tellOnce(text);
        return false;
    }
}

// Sets a file that is not a database aside with its log beside it, and
// tells the user where it went; `movedTo` receives the archive's name.
bool setAsideDamaged(const QString &path, QString &movedTo)
{
    const std::string file = QFile::encodeName(path).toStdString();
    std::string target;
    if (!archiveCorruptDataFile(file, &target,
                                UserDatabaseTexts::tr("用户数据库已损坏，原文件已移到 %1，已新建空数据库。"))) {
        return false;
    }
    ::rename((file + "-wal").c_str(), (target + "-wal").c_str());
    ::unlink((file + "-shm").c_str());
    movedTo = QFile::decodeName(target.c_str());
    return true;
}

bool isDamagedCode(int rc)
{
    const int code = rc & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// True when the file's header, its schema table, any page below it or an
// index that no longer matches its table cannot be read as SQLite wrote it
// (SQLite's integrity check; a quick check misses an index whose entries
// disagree with their rows, which a save then turns into lost notes): the
// same test for the file the program opens and for one it only looks at.
bool schemaDamaged(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master;", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
    }
    finalizeStatement(statement);
    if (isDamagedCode(rc)) {
        return true;
    }
    statement = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1);", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
    }
    bool damaged = isDamagedCode(rc);
    if (rc == SQLITE_ROW) {
        const unsigned char *verdict = sqlite3_column_text(statement, 0);
        damaged = !verdict || std::string(reinterpret_cast<const char *>(verdict)) != "ok";
    }
    finalizeStatement(statement);
    return damaged;
}

// Reads the schema version: -1 when the file is not a database, or one that
// is damaged anywhere (a valid first page is not enough: the stores' rows
// live below it).
std::int64_t readVersion(sqlite3 *db)
{
    if (schemaDamaged(db)) {
        return -1;
    }
    sqlite3_stmt *statement = nullptr;
    std::int64_t value = 0;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &statement, nullptr);
    if (rc == SQLITE_OK && statement) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
    }
    finalizeStatement(statement);
    return isDamagedCode(rc) ? -1 : value;
}

// Opens the file, checks its version and applies the connection settings.
// A file that is not a database is set aside once and a fresh one made.
sqlite3 *openAndPrepare(const QString &path, QString *errorText, bool mayRetry = true)
{
    if (!isUsableEntry(path, errorText)) {
        return nullptr;
    }
    sqlite3 *db = nullptr;
    const QByteArray utf8Path = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int openRc = sqlite3_open_v2(utf8Path.constData(), &db, flags, nullptr);
    if (openRc != SQLITE_OK) {
        setError(errorText, db, openRc, nullptr, UserDatabaseTexts::tr("打开用户数据数据库失败"));
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The version is read before anything is set: switching the journal mode
    // rewrites the file header, and a newer program's file must stay as it is.
    const std::int64_t version = readVersion(db);
    if (version < 0) {
        closeUntouched(db);
        QString movedTo;
        if (!mayRetry || !setAsideDamaged(path, movedTo)) {
            // The caller may not ask for the text: the user is told all the same.
            const QString text = UserDatabaseTexts::tr("用户数据库已损坏，且无法移到一旁");
            if (errorText) {
                *errorText = text;
            }
            tellOnce(text);
            return nullptr;
        }
        return openAndPrepare(path, errorText, false);
    }
    if (version > kUserDatabaseVersion) {
        const QString text = UserDatabaseTexts::tr("用户数据数据库由更新版本的程序创建，请升级后再打开");
        if (errorText) {
            *errorText = text;
        }
        // The file stays as it is: the user may go back to that version. The
        // notice's first sentence ends with its own full stop in each language.
        tellOnce(UserDatabaseTexts::tr("用户数据数据库由更新版本的程序创建，请升级后再打开。") + QStringLiteral("\n") +
                 UserDatabaseTexts::tr("文件 %1 未作改动；本次运行便签与待办不可用。").arg(QDir::toNativeSeparators(path)));
        closeUntouched(db);
        return nullptr;
    }
    if (!execOrError(db, "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;", errorText,
                     UserDatabaseTexts::tr("初始化用户数据数据库失败"))) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "PRAGMA user_version=%d;", kUserDatabaseVersion);
    sqlite3_exec(db, buffer, nullptr, nullptr, nullptr);
    return db;
}

} // namespace

QString userDatabasePath()
{
    return userDataDir() + QLatin1Char('/') + QLatin1String(kUserDatabaseFileName);
}

sqlite3 *openUserDatabase(QString *errorText)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    if (g_connection) {
        ++g_referenceCount;
        return g_connection;
    }
    const QString path = userDatabasePath();
    ensureDirectory(QFileInfo(path).absolutePath().toStdString());
    sqlite3 *db = openAndPrepare(path, errorText);
    if (db) {
        g_connection = db;
        g_referenceCount = 1;
    }
    return db;
}

void releaseUserDatabase()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    if (!g_connection) {
        return;
    }
    if (--g_referenceCount <= 0) {
        sqlite3_close_v2(g_connection);
        g_connection = nullptr;
        g_referenceCount = 0;
    }
}

bool userDatabaseProblemTold()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    return g_problemTold;
}

void resetUserDatabaseNoticeForTest()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_problemTold = false;
}

int userDatabaseHolders()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    return g_referenceCount;
}

bool checkpointUserDatabase(QString *errorText)
{
    sqlite3 *db = currentConnection();
    if (!db) {
        return true;
    }
    // SQLITE_BUSY means a reader elsewhere kept the log from being folded in
    // completely: the file alone would not hold all data, so that is a failure.
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        setError(errorText, db, rc, sqlite3_errstr(rc), UserDatabaseTexts::tr("用户数据落盘失败"));
        return false;
    }
    return true;
}

namespace {

// Moves the rows still in the legacy file's write-ahead log into its main file.
void checkpointLegacyFile(const QString &legacyPath)
{
    sqlite3 *legacy = nullptr;
    if (sqlite3_open_v2(legacyPath.toUtf8().constData(), &legacy, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(legacy, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(legacy);
}

bool attachLegacy(sqlite3 *db, const QString &legacyPath, QString *errorText)
{
    // The path is bound, never spliced into the statement text.
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS legacy;", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        bindQString(statement, 1, legacyPath);
        rc = sqlite3_step(statement);
    }
    finalizeStatement(statement);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        setError(errorText, db, sqlite3_extended_errcode(db), nullptr, UserDatabaseTexts::tr("挂接旧数据库失败"));
        return false;
    }
    return true;
}

// The copy behind importLegacyTable and importMissingLegacyRows: with
// `onlyIntoEmpty` nothing is copied into a table that holds rows.
bool copyLegacyRows(const QString &legacyPath, const std::string &legacyTable, const std::string &mainTable,
                    bool onlyIntoEmpty, QString *errorText)
{
    sqlite3 *db = currentConnection();
    if (!db || legacyPath.isEmpty() || !QFileInfo::exists(legacyPath)) {
        return true;
    }
    struct stat entry {};
    if (::lstat(QFile::encodeName(legacyPath).constData(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
        // A pipe, a folder or a link holds no rows of ours (and a pipe would
        // hold the open); retireLegacyDatabase leaves it in place and says why.
        return true;
    }
    if (isDamagedDatabaseFile(legacyPath)) {
        // Nothing can be imported from it; it is kept aside as damaged, not
        // retired as if its rows had been taken over, and later starts no
        // longer trip over it.
        archiveCorruptDataFile(QFile::encodeName(legacyPath).toStdString());
        setError(errorText, nullptr, SQLITE_NOTADB, nullptr, UserDatabaseTexts::tr("导入旧数据失败"));
        return false;
    }
    if (!isPlainIdentifier(legacyTable) || !isPlainIdentifier(mainTable)) {
        setError(errorText, nullptr, SQLITE_ERROR, "", UserDatabaseTexts::tr("导入旧数据失败"));
        return false;
    }
    const std::string countSql = "SELECT COUNT(*) FROM main." + mainTable + ";";
    if (onlyIntoEmpty && queryIntOn(db, countSql.c_str()) >= 1) {
        return true;
    }
    checkpointLegacyFile(legacyPath);
    if (!attachLegacy(db, legacyPath, errorText)) {
        return false;
    }
    const std::vector<std::string> legacyColumns = tableColumns("legacy", legacyTable);
    if (legacyColumns.empty()) {
        sqlite3_exec(db, "DETACH DATABASE legacy;", nullptr, nullptr, nullptr);
        return true;
    }
    std::vector<std::string> common;
    for (const std::string &column : tableColumns("main", mainTable)) {
        if (std::find(legacyColumns.begin(), legacyColumns.end(), column) != legacyColumns.end()) {
            common.push_back(column);
        }
    }
    // A table that shares no column with ours has nothing to copy: that is
    // no failure, and the caller retires the file as usual.
    bool ok = true;
    if (!common.empty()) {
        const std::string columns = joinColumns(common);
        const std::string sql = "INSERT OR IGNORE INTO main." + mainTable + " (" + columns + ") SELECT " +
                                columns + " FROM legacy." + legacyTable + ";";
        ok = execOrError(db, sql.c_str(), errorText, UserDatabaseTexts::tr("导入旧数据失败"));
    }
    const int code = ok ? SQLITE_OK : (sqlite3_extended_errcode(db) & 0xff);
    sqlite3_exec(db, "DETACH DATABASE legacy;", nullptr, nullptr, nullptr);
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        // Damage deeper in the file than its schema shows only while copying:
        // such a file never imports, so it is set aside as well.
        archiveCorruptDataFile(QFile::encodeName(legacyPath).toStdString());
    }
    return ok;
}

} // namespace

bool importLegacyTable(const QString &legacyPath, const std::string &legacyTable,
                       const std::string &mainTable, QString *errorText)
{
    return copyLegacyRows(legacyPath, legacyTable, mainTable, true, errorText);
}

bool importMissingLegacyRows(const QString &legacyPath, const std::string &legacyTable,
                             const std::string &mainTable, QString *errorText)
{
    return copyLegacyRows(legacyPath, legacyTable, mainTable, false, errorText);
}

bool isDamagedDatabaseFile(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0) {
        return false;
    }
    sqlite3 *db = nullptr;
    bool damaged = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        damaged = schemaDamaged(db);
    }
    if (db) {
        closeUntouched(db);
    }
    return damaged;
}

void retireLegacyDatabase(const QString &legacyPath)
{
    if (legacyPath.isEmpty()) {
        return;
    }
    const std::string path = QFile::encodeName(legacyPath).toStdString();
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        return;
    }
    if (!S_ISREG(entry.st_mode)) {
        // Never read, so never retired: a later start imports it once the
        // user puts the file itself in its place.
        const char *what = S_ISLNK(entry.st_mode) ? "it is a symbolic link, which the program does not follow"
                                                  : "it is not a regular file";
        qWarning("user database: the older data file %s was not imported: %s; it is left in place "
                 "(put the file itself there to import it)",
                 path.c_str(), what);
        return;
    }
    if (::rename(path.c_str(), (path + ".migrated").c_str()) != 0) {
        ::unlink(path.c_str());
    }
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
}

std::vector<std::string> tableColumns(const std::string &schema, const std::string &table)
{
    std::vector<std::string> columns;
    sqlite3 *db = currentConnection();
    if (!db || !isPlainIdentifier(schema) || !isPlainIdentifier(table)) {
        return columns;
    }
    const std::string sql = "PRAGMA " + schema + ".table_info(" + table + ");";
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && statement) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char *name = sqlite3_column_text(statement, 1);
            if (name && *name) {
                columns.emplace_back(reinterpret_cast<const char *>(name));
            }
        }
    }
    finalizeStatement(statement);
    return columns;
}

std::string joinColumns(const std::vector<std::string> &columns)
{
    std::string joined;
    for (const std::string &column : columns) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += column;
    }
    return joined;
}

std::int64_t queryInt(const char *sql)
{
    return queryIntOn(currentConnection(), sql);
}

void bindQString(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void finalizeStatement(sqlite3_stmt *statement)
{
    if (statement) {
        sqlite3_finalize(statement);
    }
}

QString utf8ToWide(const char *text)
{
    return (text && *text) ? QString::fromUtf8(text) : QString();
}

/*
 * Exercises the one SQLite connection that the process shares for its user database, from opening
 * and sharing it to checkpoints, legacy imports and the wording of failures. Every successful open
 * adds a holder and needs a release; the connection closes when the count reaches zero. Helpers
 * such as queryInt and tableColumns take no connection and ask the shared one, so a test must hold
 * it open before their answers mean anything. Whether the user has been told of a problem, and
 * which notices are held back, is state that outlives a single open, so tests reset it between
 * cases.
 */
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/startup/UserNotices.h"
#include "support/TestEnv.h"

#include "support/ChildProcess.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTranslator>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Compared as a whole string, so a change to the message has to be made here as well.
const QString kVersionError = QStringLiteral("用户数据数据库由更新版本的程序创建，请升级后再打开");

class UserDatabaseTest : public dvtest::TempEnvTest {
protected:
    // The base class runs first because it sets up the environment; only then is the remembered
    // data folder dropped, so that the next lookup uses this test's own.
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        resetUserDatabaseNoticeForTest();
    }
    void TearDown() override
    {
        // A test may end with the database held, either on purpose or because an ASSERT left it
        // early, and some hold it more than once. Counting down to zero closes the connection;
        // otherwise the next test's open would return this one, still tied to the old file.
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }

    static std::string dbPath() { return userDatabasePath().toStdString(); }

    // Runs statements on a connection of its own (a legacy or foreign file).
    static void makeFile(const std::string &path, const char *sql)
    {
        // SQLite creates a missing file but not a missing folder, so the parent of the path must
        // exist. A failed ASSERT leaves only this helper, and the calling test carries on.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char *message = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        // Closing the last connection to a write-ahead database folds its log into the main file,
        // so a caller that reads the bytes afterwards sees the complete content in one file.
        sqlite3_close(db);
    }

    // Gives the first column of the first row. A statement that does not compile, a result without
    // rows and a NULL all come back as empty text, so an empty answer does not tell them apart.
    static std::string queryText(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement and dies with it, so it is copied into the string
            // before the statement is finalized.
            const unsigned char *value = sqlite3_column_text(statement, 0);
            text = value ? reinterpret_cast<const char *>(value) : "";
        }
        finalizeStatement(statement);
        return text;
    }

    // Takes a hold of its own and gives it back, so it works whether or not the caller has the
    // database open and leaves the caller's count as it was. The set drops order and duplicates;
    // count rows with queryInt where repeats matter.
    static std::set<std::string> rows(const char *sql)
    {
        std::set<std::string> out;
        sqlite3_stmt *statement = nullptr;
        sqlite3 *db = openUserDatabase();
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char *value = sqlite3_column_text(statement, 0);
                out.insert(value ? reinterpret_cast<const char *>(value) : "<null>");
            }
        }
        finalizeStatement(statement);
        releaseUserDatabase();
        return out;
    }
};

// A failure of the system under the database reads as the program's own
// words for it (never SQLite's English); a statement's own fault has none.
TEST(UserDatabaseFailureTest, SystemFailuresReadAsTheProgramsOwnWords)
{
    // The result code alone is not enough: SQLITE_IOERR_WRITE means a full disk with ENOSPC but
    // write protection with EROFS. The last row guards the other direction: an ENOENT beside
    // SQLITE_ERROR must not turn a statement's own fault into a system failure.
    const struct {
        int rc;
        int systemErrno;
        const char *text; // empty: no text of the program's own
    } cases[] = {
        {SQLITE_FULL, 0, "磁盘空间不足。"},
        {SQLITE_IOERR_WRITE, ENOSPC, "磁盘空间不足。"},
        // A read-only disk is write protection, a read-only file no rights.
        {SQLITE_READONLY, EROFS, "介质受写入保护。"},
        {SQLITE_IOERR_WRITE, EROFS, "介质受写入保护。"},
        {SQLITE_READONLY, 0, "拒绝访问。"},
        {SQLITE_CANTOPEN, EACCES, "拒绝访问。"},
        {SQLITE_CANTOPEN, ENAMETOOLONG, "文件名或扩展名太长。"},
        {SQLITE_CANTOPEN, 0, "无法打开数据库文件。"},
        {SQLITE_IOERR, EIO, "由于 I/O 设备错误，无法运行此项请求。"},
        {SQLITE_IOERR_READ, 0, "由于 I/O 设备错误，无法运行此项请求。"},
        // Busy is the lock of another connection, whatever call failed last.
        {SQLITE_BUSY, EAGAIN, "另一个程序已锁定文件的一部分，进程无法访问。"},
        {SQLITE_NOTADB, 0, "数据库文件已损坏。"},
        {SQLITE_CORRUPT, 0, "数据库文件已损坏。"},
        {SQLITE_CONSTRAINT, 0, ""},
        {SQLITE_ERROR, ENOENT, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(databaseFailureReason(c.rc, c.systemErrno), QString::fromUtf8(c.text))
            << sqlite3_errstr(c.rc) << " / " << c.systemErrno;
    }
    // These three calls show the order of choice: the program's own words if the code has them,
    // else SQLite's message, else the caller's fallback when that message is empty.
    EXPECT_EQ(databaseFailureText(nullptr, SQLITE_FULL, "database or disk is full", QStringLiteral("x")),
              QStringLiteral("磁盘空间不足。"));
    EXPECT_EQ(databaseFailureText(nullptr, SQLITE_CONSTRAINT, "UNIQUE constraint failed", QStringLiteral("x")),
              QStringLiteral("UNIQUE constraint failed"));
    EXPECT_EQ(databaseFailureText(nullptr, SQLITE_ERROR, "", QStringLiteral("写入失败")), QStringLiteral("写入失败"));
}

TEST_F(UserDatabaseTest, NewDatabaseIsVersionOneInWalWithFullSync)
{
    QString error;
    sqlite3 *db = openUserDatabase(&error);
    ASSERT_NE(db, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(dbPath(), env().dataHome() + "/Dovrel/data/dovrel.db");
    EXPECT_TRUE(QFileInfo::exists(userDatabasePath()));
    EXPECT_TRUE(QFileInfo::exists(userDatabasePath() + "-wal"));
    EXPECT_EQ(queryInt("PRAGMA user_version;"), 1);
    EXPECT_EQ(queryText(db, "PRAGMA journal_mode;"), "wal");
    // This setting belongs to a connection and is not stored in the file, so it has to be asked of
    // the shared connection; a separate one would report its own default.
    EXPECT_EQ(queryInt("PRAGMA synchronous;"), 2); // FULL
    // Serialised mode: the connection has a mutex of its own.
    EXPECT_NE(sqlite3_db_mutex(db), nullptr);
}

// Walks the count through 1, 2, 1 and 0. queryInt answers 0 without a connection, and the version
// of a real database is 1, so the same query tells an open database from a closed one.
TEST_F(UserDatabaseTest, HoldersShareOneConnectionUntilTheLastRelease)
{
    sqlite3 *first = openUserDatabase();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(openUserDatabase(), first);
    EXPECT_EQ(userDatabaseHolders(), 2);

    releaseUserDatabase();
    EXPECT_EQ(userDatabaseHolders(), 1);
    EXPECT_EQ(queryInt("PRAGMA user_version;"), 1); // still open

    releaseUserDatabase();
    EXPECT_EQ(userDatabaseHolders(), 0);
    EXPECT_EQ(queryInt("PRAGMA user_version;"), 0); // closed: no connection to ask
    releaseUserDatabase();                          // harmless while closed
    EXPECT_EQ(userDatabaseHolders(), 0);

    // Opening after one release too many must count 1. Had that release taken the count to -1,
    // this holder would not be seen and the connection could close under it.
    ASSERT_NE(openUserDatabase(), nullptr);
    EXPECT_EQ(userDatabaseHolders(), 1);
}

// Both versions, 2 and 7, lie above the 1 this program writes. The two journal modes are tried
// because merely opening a write-ahead database can touch files, while a refused one must keep its
// bytes exactly.
TEST_F(UserDatabaseTest, NewerVersionIsRefusedAndLeftUnchanged)
{
    const struct {
        const char *what;
        const char *sql;
    } cases[] = {
        {"rollback journal", "CREATE TABLE note(id INTEGER PRIMARY KEY, body TEXT);"
                             "INSERT INTO note(body) VALUES('keep me');PRAGMA user_version=2;"},
        {"write-ahead log", "PRAGMA journal_mode=WAL;CREATE TABLE note(id INTEGER PRIMARY KEY, body TEXT);"
                            "INSERT INTO note(body) VALUES('keep me');PRAGMA user_version=7;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The second case builds its file under the same name, and its CREATE TABLE would fail on
        // the table left by the first.
        QFile::remove(userDatabasePath());
        makeFile(dbPath(), c.sql);
        const std::string before = dvtest::readFile(dbPath());
        ASSERT_FALSE(before.empty());

        QString error;
        EXPECT_EQ(openUserDatabase(&error), nullptr);
        EXPECT_EQ(error, kVersionError);
        EXPECT_TRUE(userDatabaseProblemTold()) << "the user hears it once, the stores only log";
        EXPECT_EQ(userDatabaseHolders(), 0);
        EXPECT_EQ(dvtest::readFile(dbPath()), before);
        // Refused again on the next try: the failed open left nothing open.
        EXPECT_EQ(openUserDatabase(), nullptr);
        EXPECT_EQ(dvtest::readFile(dbPath()), before);
    }
}

// A damaged file is kept aside with its bytes (never overwritten, each copy
// under its own number) and a fresh database takes its place.
TEST_F(UserDatabaseTest, FileThatIsNoDatabaseIsSetAsideAndAFreshOneMade)
{
    ASSERT_NE(userDataDir(), QString());
    const std::string garbage(4096, 'x');
    ASSERT_TRUE(dvtest::writeFile(dbPath(), garbage));
    // The plain archive name is already taken, which forces the new copy to number 1 and lets the
    // test see that the earlier one survives.
    ASSERT_TRUE(dvtest::writeFile(dbPath() + ".corrupt", "an earlier one"));
    ASSERT_TRUE(dvtest::writeFile(dbPath() + "-wal", "its log"));
    // Has to come before the open, which is what raises the notice; held back, it can be counted
    // instead of appearing as a window.
    holdUserNoticesForStartup();
    QString error;
    ASSERT_NE(openUserDatabase(&error), nullptr) << error.toStdString();
    EXPECT_EQ(heldUserNoticeCount(), 1) << "one notice says where the file went";
    resetUserNoticesForTest();
    EXPECT_EQ(queryInt("PRAGMA user_version;"), kUserDatabaseVersion);
    EXPECT_EQ(dvtest::readFile(dbPath() + ".1.corrupt"), garbage);
    // The log's suffix follows the whole archive name. SQLite looks for a log at the database's
    // name plus "-wal", so the archived pair still belongs together.
    EXPECT_EQ(dvtest::readFile(dbPath() + ".1.corrupt-wal"), "its log");
    EXPECT_EQ(dvtest::readFile(dbPath() + ".corrupt"), "an earlier one");
    EXPECT_FALSE(userDatabaseProblemTold()) << "the stores work: nothing stays off";
    releaseUserDatabase();
}

// A file whose first page reads but whose schema table or a page of rows
// does not is as damaged as one of garbage: set aside as it was before
// anything is written, never opened and changed in place.
TEST_F(UserDatabaseTest, FileDamagedBelowItsFirstPageIsSetAsideUnchanged)
{
    ASSERT_NE(userDataDir(), QString());
    // The file header takes the first 100 bytes, so byte 100 is the page type of page 1, which
    // holds the schema table. With 4096-byte pages, byte 4096 begins page 2, the root of the table
    // "note", and is that page's type.
    const struct {
        const char *why;
        std::size_t offset; // the byte overwritten
    } cases[] = {
        {"the schema table's page type", 100},
        {"the page type of the rows' table", 4096},
    };
    for (const auto &c : cases) {
        QFile::remove(userDatabasePath());
        // Without this the second case would be archived under number 1, and the comparison below
        // would read the first case's copy.
        QFile::remove(userDatabasePath() + QStringLiteral(".corrupt"));
        // The page size is set before the first table because it only takes effect while the
        // database is still empty; the offset 4096 above depends on it.
        makeFile(dbPath(), "PRAGMA page_size=4096;"
                           "CREATE TABLE note(note_id TEXT PRIMARY KEY, title TEXT);"
                           "INSERT INTO note VALUES('n1','kept');");
        std::string bytes = dvtest::readFile(dbPath());
        ASSERT_GT(bytes.size(), c.offset) << c.why;
        // The valid page types are 2, 5, 10 and 13, so 0x7f (127) can be none of them, while the
        // header at the front still reads as a proper database.
        bytes[c.offset] = '\x7f';
        ASSERT_TRUE(dvtest::writeFile(dbPath(), bytes));
        ASSERT_TRUE(isDamagedDatabaseFile(userDatabasePath())) << c.why;

        holdUserNoticesForStartup();
        QString error;
        ASSERT_NE(openUserDatabase(&error), nullptr) << c.why << ": " << error.toStdString();
        EXPECT_EQ(heldUserNoticeCount(), 1) << c.why << ": one notice says where the file went";
        resetUserNoticesForTest();
        // Lets the second case raise a notice of its own, since a problem already told is not told
        // again.
        resetUserDatabaseNoticeForTest();
        EXPECT_EQ(dvtest::readFile(dbPath() + ".corrupt"), bytes) << c.why;
        // An empty schema shows that a new database was made; the old one would still list its
        // table and the index of its text key.
        EXPECT_EQ(queryInt("SELECT COUNT(*) FROM sqlite_master;"), 0) << c.why << ": a fresh database";
        EXPECT_EQ(queryInt("PRAGMA user_version;"), kUserDatabaseVersion) << c.why;
        releaseUserDatabase();
    }
}

// The lines a label shows its text in, as its word wrap breaks them.
QStringList labelLines(const QLabel *label)
{
    QStringList lines;
    const int width = label->contentsRect().width();
    // A text layout handles one paragraph and does not break at newlines, so each part of the
    // split text gets a layout of its own, and line positions count from the start of that part.
    for (const QString &paragraph : label->text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Word wrap leaves the space at the break on the upper line; trimming it keeps it from
            // counting when the caller measures the line's width.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// The notice at start about a damaged database set aside: said in plain words
// (no doubled word), with the button in the interface language whether or
// not the toolkit's own translations are there, and the archive's path shown
// whole on one line.
TEST_F(UserDatabaseTest, TheSetAsideNoticeAtStartIsPlainAndKeepsThePathWhole)
{
    struct Row {
        bool english;
        const char *says;
        const char *button;
    };
    const Row rows[] = {
        {false, "用户数据库已损坏，原文件已移到", "确定"},
        {true, "The user database was damaged; the original file was moved to", "OK"},
    };
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.english ? "english" : "chinese");
        // Clears what the previous row left: the told flag, the notices and the holders. With a
        // holder remaining, the open below would return the existing connection and never look at
        // the damaged file.
        resetUserDatabaseNoticeForTest();
        resetUserNoticesForTest();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
        ASSERT_TRUE(dvtest::writeFile(dbPath(), std::string(4096, 'x')));
        QFile::remove(QString::fromStdString(dbPath() + "-wal"));
        if (row.english) {
            // The translator stays installed across both the open and the showing, so the text is
            // English at whichever of the two it is looked up. Removing it afterwards does nothing
            // in the Chinese row, where it was not installed.
            QCoreApplication::installTranslator(&english);
        }
        holdUserNoticesForStartup();
        ASSERT_NE(openUserDatabase(), nullptr);
        showHeldUserNotices();
        QCoreApplication::removeTranslator(&english);
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("dvUserNotice") && w->isVisible()) {
                box = qobject_cast<QMessageBox *>(w);
            }
        }
        ASSERT_NE(box, nullptr);
        // The label has its final size only once the window is laid out and shown, and the
        // wrapping measured below depends on that width.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 60000));
        QApplication::processEvents();
        const QDir dir(QFileInfo(QString::fromStdString(dbPath())).absolutePath());
        // Sorting by time puts the newest first. The second row still finds the first row's
        // archive in the folder, and only the newest is named in this notice. The pattern ends in
        // ".corrupt", so an archived log is not matched.
        const QStringList archives = dir.entryList({QStringLiteral("dovrel.db*.corrupt")}, QDir::Files, QDir::Time);
        ASSERT_FALSE(archives.isEmpty());
        const QString archive = dir.filePath(archives.first());
        const QString text = box->text();
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.says))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("数据数据库"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("data database"))) << text.toStdString();
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf8(row.button));
        // This is the object name Qt itself gives to the text label inside a message box.
        const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QStringList lines = labelLines(label);
        // Wrapping breaks between words, so a single long word such as a path can still run past
        // the label; each line is therefore measured against the width. The check after it also
        // demands the path unbroken within one line.
        for (const QString &line : lines) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                << "clipped: " << line.toStdString();
        }
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(archive); }))
            << "the path is cut: " << lines.join(QStringLiteral(" | ")).toStdString() << "\nlabel " << label->width()
            << " (at least " << label->minimumWidth() << "), box " << box->width();
        const QString shots = dvtest::qShotsDir();
        QDir().mkpath(shots);
        box->grab().save(shots + (row.english ? QStringLiteral("/user-notice-set-aside-en.png")
                                              : QStringLiteral("/user-notice-set-aside-zh.png")));
        // The next row searches the visible windows by the same name and must not find this box
        // again.
        delete box;
    }
    resetUserNoticesForTest();
}

// Something other than a file under the database's name is never opened (a
// named pipe would hold the start): it stays as it is and the user hears once.
TEST_F(UserDatabaseTest, PipeOrFolderUnderTheNameIsLeftAlone)
{
    ASSERT_NE(userDataDir(), QString());
    QDir().mkpath(userDataDir());
    for (const bool pipe : {true, false}) {
        // Without this the folder's pass would find the flag already set by the pipe's pass, and
        // the check for it below would prove nothing.
        resetUserDatabaseNoticeForTest();
        const std::string path = dbPath();
        ASSERT_EQ(pipe ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
        QString error;
        EXPECT_EQ(openUserDatabase(&error), nullptr);
        EXPECT_TRUE(error.contains(QString::fromStdString(path))) << error.toStdString();
        EXPECT_TRUE(userDatabaseProblemTold());
        struct stat st {};
        // lstat reads the type without opening the entry, so the test itself does not block on the
        // pipe.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        // remove takes away a pipe as well as an empty folder, which frees the name for the next
        // pass.
        ASSERT_EQ(::remove(path.c_str()), 0);
    }
    resetUserDatabaseNoticeForTest();
}

TEST_F(UserDatabaseTest, TwoThreadsWriteThroughTheSharedConnection)
{
    sqlite3 *db = openUserDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE todo(id INTEGER PRIMARY KEY, title TEXT NOT NULL);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    constexpr int kRows = 150;
    // Each thread prepares, binds and steps a statement of its own; only the connection is shared,
    // and its mutex orders the calls. Each also counts failures in a separate variable that is
    // read after the join, so the counters need no lock.
    auto writer = [db](const QString &prefix, int *failures) {
        for (int i = 0; i < kRows; ++i) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, "INSERT INTO todo(title) VALUES(?1);", -1, &statement, nullptr) != SQLITE_OK) {
                ++*failures;
                continue;
            }
            bindQString(statement, 1, prefix + QString::number(i));
            if (sqlite3_step(statement) != SQLITE_DONE) {
                ++*failures;
            }
            finalizeStatement(statement);
        }
    };
    int failuresA = 0;
    int failuresB = 0;
    std::thread a(writer, QStringLiteral("甲-"), &failuresA);
    std::thread b(writer, QStringLiteral("乙-"), &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    // Two threads with 150 rows each make 300. The distinct count must match too, which shows that
    // no bound title was lost or swapped for another thread's.
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM todo;"), 2 * kRows);
    EXPECT_EQ(queryInt("SELECT COUNT(DISTINCT title) FROM todo;"), 2 * kRows);
    // New ids are one above the largest so far, so however the threads interleave, the lowest id
    // with this prefix is that thread's first insert, number 0.
    EXPECT_EQ(rows("SELECT title FROM todo WHERE id = (SELECT MIN(id) FROM todo WHERE title LIKE '乙-%');"),
              std::set<std::string>{"乙-0"});
}

TEST_F(UserDatabaseTest, CheckpointFoldsTheLogAndReportsABlockedOne)
{
    EXPECT_TRUE(checkpointUserDatabase()); // closed: nothing to do
    sqlite3 *db = openUserDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE note(id INTEGER PRIMARY KEY, body TEXT);"
                               "INSERT INTO note(body) VALUES('a'),('b');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    QString error;
    EXPECT_TRUE(checkpointUserDatabase(&error)) << error.toStdString();
    // Zero covers both outcomes that are acceptable here, a log cut to nothing and no log file at
    // all.
    EXPECT_EQ(QFileInfo(userDatabasePath() + "-wal").size(), 0);

    // A reader elsewhere keeps the log from being reset: that is no success.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO note(body) VALUES('c');", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock. The SELECT starts the read, and its snapshot rests on the row 'c'
    // that is still in the log, so the log cannot be reset until the COMMIT.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN;SELECT COUNT(*) FROM note;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(checkpointUserDatabase(&error));
    EXPECT_FALSE(error.isEmpty());
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_TRUE(checkpointUserDatabase(&error)) << error.toStdString();
}

// Of notes(id, body, colour) and note(id, body, pinned), only id and body are shared: colour is
// dropped and pinned stays NULL. A main table that already has rows is left alone, which is what
// keeps a second import from adding the rows again.
TEST_F(UserDatabaseTest, LegacyImportCopiesCommonColumnsOnce)
{
    const char *legacySql = "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT, colour TEXT);"
                            "INSERT INTO notes VALUES(1,'one','red'),(2,'two','blue');";
    struct Case {
        // The result is true even when nothing was copied. The apostrophe in one file name would
        // end a quoted SQL string early if the path were pasted in as it is.
        const char *what;
        std::string fileName;
        const char *legacySql;      // null: no legacy file
        const char *mainRows;       // rows already in the main table
        bool expectedResult;
        std::set<std::string> expectedBodies;
    } cases[] = {
        {"extra legacy column", "notes.db", legacySql, "", true, {"one", "two"}},
        {"quote in the path", "it's notes.db", legacySql, "", true, {"one", "two"}},
        {"main table not empty", "notes.db", legacySql, "INSERT INTO note VALUES(9,'mine',0);", true, {"mine"}},
        {"legacy table missing", "notes.db", "CREATE TABLE other(x);", "", true, {}},
        // Nothing to copy is no failure: the caller retires the file.
        {"no column in common", "notes.db", "CREATE TABLE notes(a, b);INSERT INTO notes VALUES(1, 2);", "", true,
         {}},
        {"no legacy file", "notes.db", nullptr, "", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sqlite3 *db = openUserDatabase();
        ASSERT_NE(db, nullptr);
        // The database file lives on between cases, so the main table is rebuilt to rid it of the
        // rows of the case before.
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE IF EXISTS note;"
                                   "CREATE TABLE note(id INTEGER PRIMARY KEY, body TEXT, pinned INTEGER);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.mainRows, nullptr, nullptr, nullptr), SQLITE_OK);
        const std::string legacy = env().path("legacy/" + c.fileName);
        // Nearly all cases use the same file name. A leftover would make the next CREATE TABLE
        // fail and would give the last case a legacy file it must not have.
        QFile::remove(QString::fromStdString(legacy));
        if (c.legacySql) {
            makeFile(legacy, c.legacySql);
        }
        QString error;
        EXPECT_EQ(importLegacyTable(QString::fromStdString(legacy), "notes", "note", &error), c.expectedResult)
            << error.toStdString();
        EXPECT_EQ(rows("SELECT body FROM note;"), c.expectedBodies);
        // The legacy schema is detached again.
        EXPECT_TRUE(tableColumns("legacy", "notes").empty());
        releaseUserDatabase();
    }
}

TEST_F(UserDatabaseTest, RetiredLegacyFileIsRenamedAndItsCompanionsRemoved)
{
    const std::string legacy = env().path("legacy/todo.db");
    makeFile(legacy, "CREATE TABLE t(x);");
    // Unlike damaged files, which are numbered, an earlier ".migrated" copy is replaced: the check
    // below expects the new content under that name.
    dvtest::writeFile(legacy + ".migrated", "older");
    dvtest::writeFile(legacy + "-wal", "w");
    dvtest::writeFile(legacy + "-shm", "s");
    // Read before the call, since the original name is gone afterwards and the renamed file must
    // hold the same bytes.
    const std::string content = dvtest::readFile(legacy);

    retireLegacyDatabase(QString::fromStdString(legacy));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy)));
    EXPECT_EQ(dvtest::readFile(legacy + ".migrated"), content);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy + "-wal")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(legacy + "-shm")));
}

TEST_F(UserDatabaseTest, StatementHelpers)
{
    EXPECT_EQ(joinColumns({}), "");
    EXPECT_EQ(joinColumns({"id", "body", "pinned"}), "id,body,pinned");
    EXPECT_EQ(utf8ToWide(nullptr), QString());
    EXPECT_EQ(utf8ToWide(""), QString());
    EXPECT_EQ(utf8ToWide("便签"), QStringLiteral("便签"));

    // Needed by the queries below, which would all answer 0 without a connection; the fixture's
    // teardown releases it.
    ASSERT_NE(openUserDatabase(), nullptr);
    EXPECT_EQ(queryInt("SELECT 41 + 1;"), 42);
    // Real values are converted to 64-bit integers: 2.9 loses its fraction, and 1e300 stops at the
    // largest value instead of wrapping.
    EXPECT_EQ(queryInt("SELECT 2.9;"), 2);
    EXPECT_EQ(queryInt("SELECT 1e300;"), INT64_MAX);
    // No row, a statement that does not compile and a null text all give 0, so a caller cannot
    // tell these from a stored zero.
    EXPECT_EQ(queryInt("SELECT 1 WHERE 0;"), 0);
    EXPECT_EQ(queryInt("NOT SQL"), 0);
    EXPECT_EQ(queryInt(nullptr), 0);
    // Names that are not plain identifiers never reach the statement text.
    EXPECT_TRUE(tableColumns("main", "sqlite_master); DROP TABLE x; --").empty());
    // The five are type, name, tbl_name, rootpage and sql, which shows that a plain name still
    // gets through the check above.
    EXPECT_EQ(tableColumns("main", "sqlite_master").size(), 5u);
}

} // namespace

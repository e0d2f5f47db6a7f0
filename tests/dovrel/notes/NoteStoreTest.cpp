/*
 * Checks the SQLite store of notes: creating and upgrading its table, turning records into rows
 * and back, saving all or nothing, failing loads, deletion, and taking over an older database
 * file. The store works on a shared, reference-counted connection, which it holds from
 * ensureNoteTable() until closeNoteStore(). The tests set up odd states with raw SQL, either over
 * that shared connection or over a separate one before the store opens the file, then call the
 * store and compare the rows as joined strings. Closing the store and ensuring the table again
 * stands for a restart of the program.
 */
#include "NotesTestEnv.h"

#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using notestest::NotesEnvTest;

// Runs statements on the shared connection.
void execShared(const char *sql)
{
    // Takes a reference that releaseUserDatabase() gives back below; without that the holder
    // counts checked in this file would be off.
    sqlite3 *db = openUserDatabase();
    ASSERT_NE(db, nullptr);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    releaseUserDatabase();
}

// Runs statements on a connection of its own (an older or legacy file).
void execFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    // Closed before the store comes to open or rename the same file.
    sqlite3_close(db);
}

// Each row of `sql` as its columns joined by "|".
std::vector<std::string> rows(const char *sql)
{
    // A failed open or prepare also ends in an empty result, the same as a query that finds
    // nothing.
    std::vector<std::string> out;
    sqlite3 *db = openUserDatabase();
    sqlite3_stmt *statement = nullptr;
    if (db && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char *v = sqlite3_column_text(statement, i);
                // NULL is spelled out so that it differs from empty text: the columns 1, NULL and
                // '' give "1|<null>|".
                row += (i ? "|" : "") + std::string(v ? reinterpret_cast<const char *>(v) : "<null>");
            }
            out.push_back(row);
        }
    }
    // Finalized before the reference goes back, since SQLite does not close a connection that
    // still has an open statement.
    finalizeStatement(statement);
    releaseUserDatabase();
    return out;
}

// The tests mostly vary the id, the update time and the rectangle; the title and content hold
// non-ASCII text so that the encoding is exercised as well.
NoteRecord makeNote(const std::string &id, std::int64_t update, const QRect &rect = QRect(10, 20, 300, 200))
{
    NoteRecord r;
    r.note_id = id;
    r.title = QString::fromStdString("标题 " + id);
    r.content = QStringLiteral("<p>内容</p>");
    r.color_index = 3;
    r.rect = rect;
    r.create_time = 1000;
    r.update_time = update;
    return r;
}

// Compared in order as well as by name, so this list has to follow the column order of a newly
// created table.
const std::vector<std::string> kColumns = {"note_id", "title",     "content",   "color_index", "pos_x",
                                          "pos_y",   "width",     "height",    "is_top",      "is_locked",
                                          "is_closed", "is_collapsed", "create_time", "update_time"};

TEST_F(NotesEnvTest, FreshDatabaseHasTheNoteTableAndItsIndex)
{
    QString error;
    ASSERT_TRUE(ensureNoteTable(&error)) << error.toStdString();
    EXPECT_EQ(tableColumns("main", "note"), kColumns);
    // The condition on sql leaves out the index that SQLite makes by itself for the primary key.
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='note' AND sql IS NOT NULL"),
              std::vector<std::string>{"idx_note_update"});
    // Column names are matched without regard to case, as in SQLite itself.
    EXPECT_TRUE(noteTableHasColumn("IS_COLLAPSED"));
    EXPECT_FALSE(noteTableHasColumn("is_gone"));
    // The store holds exactly one reference; closing gives it back.
    EXPECT_EQ(userDatabaseHolders(), 1);
    // A repeated call succeeds but takes no second reference, so a single close is enough.
    ASSERT_TRUE(ensureNoteTable());
    EXPECT_EQ(userDatabaseHolders(), 1);
    closeNoteStore();
    EXPECT_EQ(userDatabaseHolders(), 0);
}

TEST_F(NotesEnvTest, OlderTableGainsBothColumnsOnce)
{
    // This table has 12 columns and lacks is_closed and is_collapsed; the upgrade brings it to 14.
    execFile(userDatabasePath(),
             "CREATE TABLE note (note_id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL DEFAULT '',"
             " content TEXT NOT NULL DEFAULT '', color_index INTEGER NOT NULL DEFAULT 0,"
             " pos_x INTEGER NOT NULL DEFAULT 0, pos_y INTEGER NOT NULL DEFAULT 0,"
             " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
             " is_top INTEGER NOT NULL DEFAULT 0, is_locked INTEGER NOT NULL DEFAULT 0,"
             " create_time INTEGER NOT NULL DEFAULT 0, update_time INTEGER NOT NULL DEFAULT 0);"
             "INSERT INTO note (note_id, title, width, height) VALUES ('old', 'x', 10, 10);");
    ASSERT_TRUE(ensureNoteTable());
    // The row that was there before the upgrade reads 0 in both new columns, so an old note comes
    // up neither closed nor collapsed.
    EXPECT_EQ(rows("SELECT is_closed, is_collapsed FROM note"), std::vector<std::string>{"0|0"});
    closeNoteStore();

    ASSERT_TRUE(ensureNoteTable()); // a second start adds nothing
    const std::vector<std::string> columns = tableColumns("main", "note");
    EXPECT_EQ(columns.size(), 14u);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "is_closed"), 1);
}

TEST_F(NotesEnvTest, SchemaFailureGivesTheReferenceBack)
{
    // A view named "note" satisfies IF NOT EXISTS but cannot be indexed.
    execFile(userDatabasePath(), "CREATE VIEW note AS SELECT 1 AS note_id;");
    QString error;
    EXPECT_FALSE(ensureNoteTable(&error));
    EXPECT_FALSE(error.isEmpty());
    // The failure comes after the database was opened, so the reference taken for it has to be
    // returned on this path too.
    EXPECT_EQ(userDatabaseHolders(), 0);
}

TEST_F(NotesEnvTest, WriteWithoutTheStoreFails)
{
    QString error;
    // upsertNote() does not open the store by itself; without ensureNoteTable() it fails while
    // preparing its statement.
    EXPECT_FALSE(upsertNote(makeNote("a", 1), &error));
    EXPECT_EQ(error, QStringLiteral("准备写入语句失败"));
}

TEST_F(NotesEnvTest, NegativeVirtualOriginRoundTrip)
{
    platform::FakeMonitorSource source;
    platform::MonitorSource::setInstance(&source);
    platform::MonitorInfo left = platform::FakeMonitorSource::standardMonitor();
    left.deviceName = QStringLiteral("L");
    left.deviceId = QStringLiteral("DISPLAY#L");
    left.primary = false;
    // A monitor to the left of the primary one moves the origin of the virtual desktop to x =
    // -1920.
    left.geometry = QRect(-1920, 0, 1920, 1080);
    left.workArea = left.geometry;
    source.setMonitors({platform::FakeMonitorSource::standardMonitor(), left}, false);
    ScreenList::instance().refresh();
    ASSERT_EQ(ScreenList::instance().virtualOrigin(), QPoint(-1920, 0));

    ASSERT_TRUE(ensureNoteTable());
    ASSERT_TRUE(upsertNote(makeNote("n", 5, QRect(100, 50, 340, 240))));
    // Positions are stored with the virtual origin added: 100 + (-1920) = -1820, and 50 + 0 = 50.
    // Loading subtracts it again, which gives back 100 and 50.
    EXPECT_EQ(rows("SELECT pos_x, pos_y, width, height FROM note"), std::vector<std::string>{"-1820|50|340|240"});
    std::vector<NoteRecord> loaded;
    ASSERT_TRUE(loadAllNotes(loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].rect, QRect(100, 50, 340, 240));

    // A row without a size keeps its stored corner: it is not moved.
    execShared("INSERT INTO note (note_id, pos_x, pos_y, width, height) VALUES ('nopos', -500, 7, 0, 30);");
    // The vector is refilled, not appended to: two notes come back although it already held one.
    ASSERT_TRUE(loadAllNotes(loaded));
    ASSERT_EQ(loaded.size(), 2u);
    // Subtracting the origin here would give 1420; with a width of 0 the stored -500 stays as it
    // is.
    EXPECT_EQ(loaded[1].rect.topLeft(), QPoint(-500, 7));
    EXPECT_TRUE(loaded[1].rect.isEmpty());

    // The source is a local object, so it is unregistered before it goes out of scope, and the
    // refresh drops the -1920 origin for the tests that follow.
    platform::MonitorSource::setInstance(nullptr);
    ScreenList::instance().refresh();
}

TEST_F(NotesEnvTest, LoadMapsColoursTimesFlagsAndSkipsEmptyIds)
{
    ASSERT_TRUE(ensureNoteTable());
    // Colours are kept up to 11, while 12 and -1 become 0. Flags count as set for every value but
    // 0, hence the 5 and the -2. The row with the empty id has the newest update time, so it would
    // come first if it were not skipped.
    execShared("INSERT INTO note (note_id, title, color_index, is_top, is_locked, is_closed, is_collapsed,"
               " create_time, update_time) VALUES"
               " ('a', 'A', 12, 5, 0, 1, 0, 100, 0),"
               " ('b', 'B', -1, 0, -2, 0, 1, 200, 900),"
               " ('c', 'C', 11, 0, 0, 0, 0, 300, 800),"
               " ('', 'empty', 0, 0, 0, 0, 0, 0, 950);");
    std::vector<NoteRecord> loaded;
    QString error;
    ASSERT_TRUE(loadAllNotes(loaded, &error)) << error.toStdString();
    ASSERT_EQ(loaded.size(), 3u);
    // Newest update first; the empty id is skipped.
    EXPECT_EQ(loaded[0].note_id, "b");
    EXPECT_EQ(loaded[1].note_id, "c");
    EXPECT_EQ(loaded[2].note_id, "a");
    EXPECT_EQ(loaded[0].color_index, 0);
    EXPECT_EQ(loaded[1].color_index, 11);
    EXPECT_EQ(loaded[2].color_index, 0);
    EXPECT_EQ(loaded[2].update_time, 100); // 0 takes the creation time
    EXPECT_TRUE(loaded[2].is_top);
    EXPECT_TRUE(loaded[2].is_closed);
    EXPECT_TRUE(loaded[0].is_locked);
    EXPECT_TRUE(loaded[0].is_collapsed);
    EXPECT_FALSE(loaded[1].is_top || loaded[1].is_locked || loaded[1].is_closed || loaded[1].is_collapsed);
}

TEST_F(NotesEnvTest, RowsWhoseRectangleLiesPastAnyScreenLoadWithoutAPosition)
{
    ASSERT_TRUE(ensureNoteTable());
    // Edited or damaged rows: corners past 32 bits, or far past any screen.
    execShared("INSERT INTO note (note_id, pos_x, pos_y, width, height, update_time) VALUES"
               " ('edge', 2147483647, 0, 100, 100, 4),"
               " ('wide', 0, 0, 4294967396, 100, 3),"
               " ('far', -16777217, 0, 100, 100, 2),"
               " ('kept', 10, 20, 300, 200, 1);");
    std::vector<NoteRecord> loaded;
    ASSERT_TRUE(loadAllNotes(loaded));
    ASSERT_EQ(loaded.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(loaded[i].note_id);
        // A width below 1 marks a note without a usable position. 'edge' passes the 32 bit limit
        // once its width is added, 'wide' would shrink to a plausible 100 if cut to 32 bits
        // (4294967396 - 4294967296), and 'far' fits into 32 bits but is refused all the same.
        EXPECT_LT(loaded[i].rect.width(), 1);
    }
    // Damaged rows neither fail the load nor affect the sound row beside them.
    EXPECT_EQ(loaded[3].rect.size(), QSize(300, 200));
}

TEST_F(NotesEnvTest, UpsertReplacesEveryColumnAndSaveSkipsEmptyIds)
{
    ASSERT_TRUE(ensureNoteTable());
    // An empty list is a valid save that writes nothing.
    ASSERT_TRUE(saveAllNotes({}));
    NoteRecord first = makeNote("x", 10);
    ASSERT_TRUE(upsertNote(first));
    NoteRecord second = makeNote("x", 20);
    second.title = QStringLiteral("新");
    // Differs from the 1000 of the first write, to show that a replacement overwrites the creation
    // time as well.
    second.create_time = 4242;
    second.is_closed = true;
    NoteRecord unstored = makeNote("", 30);
    // The record without an id is passed over and does not make the save fail.
    ASSERT_TRUE(saveAllNotes({second, unstored}));
    EXPECT_EQ(rows("SELECT note_id, title, create_time, update_time, is_closed FROM note"),
              std::vector<std::string>{"x|新|4242|20|1"});
}

TEST_F(NotesEnvTest, FlushWithAFailingThirdWriteLeavesTheTableAsBefore)
{
    ASSERT_TRUE(ensureNoteTable());
    ASSERT_TRUE(saveAllNotes({makeNote("a", 1), makeNote("b", 2)}));
    const std::vector<std::string> before = rows("SELECT * FROM note ORDER BY note_id");
    // Lets the writes of 'a' and 'b' succeed and refuses 'c'. ABORT undoes only the statement that
    // raised it, so the first two changes disappear only if the save rolls back its whole
    // transaction.
    execShared("CREATE TRIGGER refuse_c BEFORE INSERT ON note WHEN NEW.note_id = 'c'"
               " BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");

    NoteRecord a = makeNote("a", 50);
    a.title = QStringLiteral("changed");
    QString error;
    EXPECT_FALSE(saveAllNotes({a, makeNote("b", 51), makeNote("c", 52), makeNote("d", 53)}, &error));
    // The message from SQLite reaches the caller unchanged.
    EXPECT_EQ(error, QStringLiteral("refused by test"));
    EXPECT_EQ(rows("SELECT * FROM note ORDER BY note_id"), before);

    // The connection is usable again afterwards.
    execShared("DROP TRIGGER refuse_c;");
    // A transaction left open by the failed save would get in the way of this one.
    EXPECT_TRUE(saveAllNotes({makeNote("c", 60)}));
}

TEST_F(NotesEnvTest, LoadThatFailsPartWayReportsFailureAndNoNotes)
{
    ASSERT_TRUE(ensureNoteTable());
    NoteRecord small = makeNote("newer", 200);
    // Rows are read newest first, so the small note is already loaded when the large one fails.
    NoteRecord large = makeNote("older", 100);
    large.content = QString(5000, QLatin1Char('x'));
    ASSERT_TRUE(saveAllNotes({small, large}));

    sqlite3 *db = openUserDatabase();
    // The limit belongs to the connection, so it is set on the shared one that loadAllNotes()
    // uses. The 5000 characters of the older note exceed 1000 bytes, and reading that row fails.
    // The call returns the former limit, which is put back afterwards.
    const int oldLimit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
    // Starts with an entry in it, to show that a failed load leaves neither old notes nor the part
    // already read.
    std::vector<NoteRecord> loaded{makeNote("stale", 1)};
    QString error;
    const bool ok = loadAllNotes(loaded, &error);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, oldLimit);
    releaseUserDatabase();

    EXPECT_FALSE(ok);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(loadAllNotes(loaded));
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(NotesEnvTest, DeleteRemovesOneRowAndAcceptsMissingOnes)
{
    EXPECT_TRUE(deleteNoteRow(""));
    EXPECT_EQ(userDatabaseHolders(), 0); // an empty id touches nothing
    // There is no ensureNoteTable() before this, so saveAllNotes() has to open the store itself,
    // unlike upsertNote().
    ASSERT_TRUE(saveAllNotes({makeNote("a", 1), makeNote("b", 2)}));
    EXPECT_TRUE(deleteNoteRow("a"));
    // The row is already gone, and deleting it again still counts as success.
    EXPECT_TRUE(deleteNoteRow("a"));
    EXPECT_EQ(rows("SELECT note_id FROM note"), std::vector<std::string>{"b"});
}

TEST_F(NotesEnvTest, LegacyDatabaseIsCopiedOnceAndRetired)
{
    const QString legacy = legacyNoteDatabasePath();
    // This table has only some of the current columns, plus one that the note table does not know.
    execFile(legacy, "CREATE TABLE note (note_id TEXT PRIMARY KEY, title TEXT, pos_x INTEGER, extra TEXT);"
                     "INSERT INTO note VALUES ('L1', 'legacy', 7, 'ignored');");
    QString error;
    ASSERT_TRUE(ensureNoteTable(&error)) << error.toStdString();
    // Only columns known to both tables are copied. The missing content falls back to empty text,
    // hence the bar at the end.
    EXPECT_EQ(rows("SELECT note_id, title, pos_x, content FROM note"), std::vector<std::string>{"L1|legacy|7|"});
    // The rename leaves nothing under the old name for a later start to import again.
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral(".migrated")));
}

TEST_F(NotesEnvTest, CorruptLegacyFileIsSetAsideAndNotTakenForImported)
{
    const QString legacy = legacyNoteDatabasePath();
    // 8192 bytes without the SQLite header, so the file cannot be read as a database.
    ASSERT_TRUE(dvtest::writeFile(legacy.toStdString(), std::string(8192, 'z')));
    QString error;
    EXPECT_FALSE(ensureNoteTable(&error));
    EXPECT_EQ(error, QStringLiteral("数据库文件已损坏。")) << "the program's own words, in its language";
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral(".corrupt")));
    // This suffix would claim that the notes had been copied.
    EXPECT_FALSE(QFileInfo::exists(legacy + QStringLiteral(".migrated")));
    // The file is only renamed; its bytes stay as they were, so whatever can be recovered from it
    // is still there.
    EXPECT_TRUE(dvtest::readFile(legacy.toStdString() + ".corrupt") == std::string(8192, 'z'));
    // The user is told where the file went; the box is closed again so that
    // later tests in this process meet no box of this one.
    int notices = 0;
    // topLevelWidgets() returns a list by value, so deleting a box inside the loop does not change
    // the list being walked.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->objectName() == QLatin1String("dvUserNotice") && box->isVisible()) {
            ++notices;
            EXPECT_TRUE(box->text().contains(legacy + QStringLiteral(".corrupt"))) << box->text().toStdString();
            delete box;
        }
    }
    EXPECT_EQ(notices, 1);
    // The next start opens the store and it works.
    closeNoteStore();
    // The damaged file no longer has its old name, so this start does not meet it and sets up the
    // table normally.
    ASSERT_TRUE(ensureNoteTable(&error)) << error.toStdString();
    ASSERT_TRUE(saveAllNotes({makeNote("a", 1)}));
    EXPECT_EQ(rows("SELECT note_id FROM note"), std::vector<std::string>{"a"});
}

} // namespace

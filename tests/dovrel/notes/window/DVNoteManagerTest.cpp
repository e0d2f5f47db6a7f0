/*
 * Drives a real note manager through the life of its notes: made, closed, reopened, deleted,
 * rebuilt, loaded and saved. A test may first put rows into the store; a manager built on the hub
 * loads them, the test acts through the manager and its windows, and the rows are read back and
 * compared with what the manager holds. Manager, fixture and test share one user database, so it
 * matters who holds it and when it is given back. An answerer has to exist before a call that
 * opens a modal box, because such a call waits until the box is answered.
 */
#include "platform/gui/fit/WindowPlaces.h"
#include "NoteWindowTestEnv.h"
#include "TestShots.h"

#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/notes/DVNoteTextEdit.h"
#include "dovrel/notes/NoteImages.h"
#include "dovrel/notes/NoteStore.h"
#include "dovrel/notes/window/DVNoteManager.h"
#include "support/ChildProcess.h"
#include "support/QtWait.h"
#include "support/WhileWaiting.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <sqlite3.h>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using dvtest::ModalAnswerer;
using notestest::NoteWindowEnvTest;

// Reaches the note table beside the manager, so that a test can tell what is stored from what the
// manager merely holds in memory.
class NoteManagerTest : public NoteWindowEnvTest {
protected:
    // The stored rows by id, read through the store.
    static std::map<std::string, NoteRecord> storedNotes()
    {
        // EXPECT is used here because a failing ASSERT returns without a value, which does not
        // compile in a function that returns a map. After a failed read the map may be empty or
        // incomplete, and the test goes on with it.
        std::map<std::string, NoteRecord> out;
        std::vector<NoteRecord> rows;
        EXPECT_TRUE(ensureNoteTable());
        EXPECT_TRUE(loadAllNotes(rows));
        for (const NoteRecord &r : rows) {
            out[r.note_id] = r;
        }
        return out;
    }
    // Writes rows before a manager starts, then gives the store back.
    static void storeNotes(const std::vector<NoteRecord> &records)
    {
        // A failing ASSERT leaves this helper alone, not the test that called it; the test then
        // runs on with fewer rows than it asked for.
        ASSERT_TRUE(ensureNoteTable());
        for (const NoteRecord &r : records) {
            ASSERT_TRUE(upsertNote(r));
        }
        // The manager built next opens the store itself, so its load is a real first load and the
        // count of database holders starts without this helper's share.
        closeNoteStore();
    }
    // The reference goes into src exactly as saveNoteImage() returned it, which is what ties a
    // stored picture to the note that uses it.
    static QString pictureHtml(const QString &ref) { return QStringLiteral("<p><img src=\"%1\"/></p>").arg(ref); }
};

TEST_F(NoteManagerTest, NewNotesCascadeAndThePlusButtonOpensBelowRight)
{
    // A null point asks the manager to choose the place. The steps are 28 pixels both ways: note 0
    // stands at 40, note 3 at 40 + 3 x 28 = 124, and the ninth, made while eight are open, is at
    // 40 again.
    DVNoteManager manager(hub());
    ASSERT_TRUE(manager.isStoreOpen());
    std::vector<QPoint> places;
    for (int i = 0; i < 9; ++i) {
        DVNoteWindow *w = manager.newNote(QPoint());
        places.push_back(w->pos());
        EXPECT_EQ(w->size(), QSize(340, 240));
    }
    EXPECT_EQ(places[0], QPoint(40, 40));
    EXPECT_EQ(places[3], QPoint(124, 124));
    EXPECT_EQ(places[8], QPoint(40, 40)) << "eight open notes start over";
    EXPECT_EQ(storedNotes().size(), 9u) << "a new note is stored at once";

    DVNoteWindow *first = manager.openWindows().front();
    // Moves the first note to a round position, so that the new note's place can be read as an
    // offset from it: 47 to the right and 151 down.
    first->setGeometry(100, 100, 340, 240);
    first->newButton->click();
    EXPECT_EQ(manager.openWindows().back()->pos(), QPoint(147, 251));
    EXPECT_EQ(manager.openWindows().size(), 10u);
}

TEST_F(NoteManagerTest, PlusButtonOfANoteOnTopPlacesTheNewNoteInTheLayer)
{
    // The second screen lies left of the primary one, so the layer that holds the notes begins at
    // x = -1920 on the screen. Layer and screen coordinates differ by that much, which a single
    // screen at 0,0 would not show.
    useMonitors({monitor(QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1040), 96, false),
                 monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
    DVNoteManager manager(hub());
    // The point given to newNote() is the middle of the new note's title, not its corner: 270 -
    // 170 = 100 and 116 - 16 = 100.
    DVNoteWindow *top = manager.newNote(QPoint(270, 116));
    ASSERT_EQ(top->pos(), QPoint(100, 100));
    // On top, the note is placed in screen coordinates: layer x 100 becomes 100 - 1920 = -1820.
    top->setOnTop(true);
    ASSERT_EQ(top->pos(), QPoint(-1820, 100));
    top->newButton->click();
    // Had the plus button used the screen position as it is, the new note would be at x = -1820 +
    // 47 = -1773.
    EXPECT_EQ(manager.openWindows().back()->pos(), QPoint(147, 251)) << "layer coordinates, as from the layer";
}

TEST_F(NoteManagerTest, NewNoteSizeFollowsTheWindowMinimumOnScaledScreens)
{
    struct Case {
        double dpi;
        QSize size;
    };
    // The width grows with the dpi: 340 x 144 / 96 = 510 and 340 x 192 / 96 = 680. The height does
    // not follow the same factor: it is still 240 at 144 dpi and becomes 280 at 192.
    const Case cases[] = {{144, QSize(510, 240)}, {192, QSize(680, 280)}};
    for (const Case &c : cases) {
        // The screens are set before the manager is built, so both the manager and its new note
        // meet the scaled screen from the start.
        useMonitors({monitor(QRect(0, 0, 3840, 2160), QRect(0, 0, 3840, 2100), c.dpi, true)});
        DVNoteManager manager(hub());
        DVNoteWindow *w = manager.newNote(QPoint());
        EXPECT_EQ(w->size(), c.size) << c.dpi;
    }
}

TEST_F(NoteManagerTest, CloseStoresTheNoteAndHeadsTheClosedListUntilReopened)
{
    DVNoteManager manager(hub());
    DVNoteWindow *a = manager.newNote(QPoint());
    DVNoteWindow *b = manager.newNote(QPoint());
    // The title comes from the text: its first line for this note, and the text without its outer
    // blanks for the other.
    a->editor->setPlainText(QStringLiteral("first\nbody"));
    b->editor->setPlainText(QStringLiteral("  second  "));
    // The ids are copied while both windows are certain to exist; after the click on the close
    // button a window is on its way to being deleted.
    const QByteArray idA = a->noteId();
    const QByteArray idB = b->noteId();

    a->closeButton->click();
    b->closeButton->click();
    EXPECT_TRUE(manager.openWindows().empty());
    ASSERT_EQ(manager.closedNotes().size(), 2u);
    EXPECT_EQ(QByteArray::fromStdString(manager.closedNotes()[0].note_id), idB) << "most recently closed first";
    EXPECT_EQ(manager.closedNotes()[0].title, QStringLiteral("second"));
    EXPECT_TRUE(manager.closedNotes()[0].content.isEmpty()) << "copies hold id, title and times only";
    // The closed list carries no content, so the body has to be looked for in the row. Finding it
    // there shows that closing saved the text as well as the closed mark.
    std::map<std::string, NoteRecord> rows = storedNotes();
    EXPECT_TRUE(rows[idA.toStdString()].is_closed);
    EXPECT_TRUE(rows[idA.toStdString()].content.contains(QStringLiteral("body")));

    // The caller owns the returned menu. With closed notes it holds one entry, whose submenu lists
    // them in the order of closedNotes(), so index 1 is the note closed first.
    std::unique_ptr<QMenu> menu(manager.closedNotesMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu *sub = menu->actions().first()->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), QStringLiteral("已关闭的便签"));
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(sub->actions()[1]->text(), QStringLiteral("first"));
    // Triggering the entry reopens the note before the call returns, so the checks below need no
    // event loop.
    sub->actions()[1]->trigger();
    ASSERT_EQ(manager.openWindows().size(), 1u);
    // The note is looked up by id because reopening makes a window; the pointer from before the
    // close must not be used again.
    DVNoteWindow *reopened = manager.findWindow(idA);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->editor->toPlainText(), QStringLiteral("first\nbody"));
    EXPECT_FALSE(storedNotes()[idA.toStdString()].is_closed);
    EXPECT_FALSE(manager.reopenNote(idA)) << "no longer closed";

    // The note was taken off the list when it reopened and b is still on it, so closing it again
    // makes two entries and not three.
    reopened->closeButton->click();
    ASSERT_EQ(manager.closedNotes().size(), 2u) << "closing again replaces the entry";
    EXPECT_TRUE(manager.reopenNote(idB));
    EXPECT_TRUE(manager.reopenNote(idA));
    // A menu shows the list as it was when the menu was made, so a new one is needed after the
    // reopening. With nothing closed it holds a single disabled line in place of the submenu.
    menu.reset(manager.closedNotesMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("没有已关闭的便签"));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
}

TEST_F(NoteManagerTest, ClosedNoteWithoutPlaceReopensAtTheDefaultPosition)
{
    // An empty rectangle stands for a note without a stored place. Reopening then gives it the
    // first cascade place and the normal size, and writes both to the row.
    NoteRecord closed = noteRecord("c", QRect(), QStringLiteral("closed one"));
    closed.is_closed = true;
    closed.title = QStringLiteral("closed one");
    closed.update_time = 5;
    storeNotes({closed});
    DVNoteManager manager(hub());
    ASSERT_TRUE(manager.openWindows().empty());
    ASSERT_EQ(manager.closedNoteEntries().size(), 1);
    EXPECT_EQ(manager.closedNoteEntries()[0].title, QStringLiteral("closed one"));
    ASSERT_TRUE(manager.reopenNote("c"));
    DVNoteWindow *w = manager.findWindow("c");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), QRect(40, 40, 340, 240));
    EXPECT_EQ(storedNotes()["c"].rect, QRect(40, 40, 340, 240));
}

// A note stored on a screen that is gone shows on a screen there is; its
// stored place is what it still wants (for when that screen is back), and
// nothing is written for it.
TEST_F(NoteManagerTest, OffScreenNoteShowsOnAScreenAndKeepsItsStoredPlaceAtLoad)
{
    // Far outside the one screen of this test, which ends at 1920 x 1080. The second note, well
    // inside it, shows that an ordinary place is left alone by the same load and save.
    NoteRecord away = noteRecord("away", QRect(6000, 3000, 340, 240), QStringLiteral("lost"));
    away.update_time = 7;
    NoteRecord home = noteRecord("home", QRect(300, 300, 340, 240), QStringLiteral("fine"));
    home.update_time = 7;
    storeNotes({away, home});
    DVNoteManager manager(hub());
    ASSERT_EQ(manager.openWindows().size(), 2u);
    DVNoteWindow *w = manager.findWindow("away");
    ASSERT_NE(w, nullptr);
    // Fits the windows to the screens now, so that the geometry checked next is the one the user
    // would see.
    platform::refitWindows();
    EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(w->geometry()));
    // The window's geometry now differs from the stored one. Saving must not take the place it is
    // shown at for a place the user chose, or the note would not go back when its screen returns.
    manager.saveAll();
    std::map<std::string, NoteRecord> rows = storedNotes();
    EXPECT_EQ(rows["away"].rect, QRect(6000, 3000, 340, 240));
    EXPECT_EQ(rows["home"].rect, QRect(300, 300, 340, 240));
}

TEST_F(NoteManagerTest, DeletingKeepsAPictureAClosedNoteStillUses)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The same image is saved twice and gives two files. If both references named one file,
    // deleting the open note could not remove one picture and keep the other.
    const QString shared = saveNoteImage(image);
    const QString own = saveNoteImage(image);
    ASSERT_FALSE(shared.isEmpty());
    ASSERT_FALSE(own.isEmpty());
    NoteRecord closed = noteRecord("closed", QRect(10, 10, 340, 240), pictureHtml(shared));
    closed.is_closed = true;
    NoteRecord open = noteRecord("open", QRect(400, 10, 340, 240), pictureHtml(shared) + pictureHtml(own));
    storeNotes({closed, open});

    DVNoteManager manager(hub());
    ASSERT_NE(manager.findWindow("open"), nullptr);
    // Loading removes pictures that no note refers to, so this has to hold before the deletion can
    // prove anything.
    ASSERT_TRUE(QFileInfo::exists(noteImagePath(own))) << "referenced pictures survive the load sweep";
    {
        // confirmDelete() waits in its question, so the answerer must be in place first. The block
        // ends its work right after the deletion.
        ModalAnswerer yes(&notestest::answerYes, ModalAnswerer::closeMenu());
        manager.findWindow("open")->confirmDelete();
    }
    EXPECT_EQ(manager.findWindow("open"), nullptr);
    EXPECT_EQ(storedNotes().count("open"), 0u);
    // The closed note has no window, and its entry in the closed list carries no content. Its use
    // of the picture is still counted, while the picture that just the deleted note had is gone.
    EXPECT_TRUE(QFileInfo::exists(noteImagePath(shared)));
    EXPECT_FALSE(QFileInfo::exists(noteImagePath(own)));

    // Called directly because a closed note has no window to send the request. With its row the
    // last reference to the shared picture goes, and so does the file.
    manager.onNoteDestroyed("closed");
    EXPECT_TRUE(manager.closedNotes().empty());
    EXPECT_FALSE(QFileInfo::exists(noteImagePath(shared)));
}

TEST_F(NoteManagerTest, FailedLoadKeepsThePicturesOfTheNotesItCouldNotRead)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString ref = saveNoteImage(image);
    // The 3000 extra characters make the row longer than the limit of 1000 bytes set below, so
    // SQLite refuses to return it while the row itself stays intact.
    NoteRecord unread = noteRecord("unread", QRect(10, 10, 340, 240), pictureHtml(ref) + QString(3000, 'x'));
    storeNotes({unread});

    // A SQLite limit belongs to one connection. Holding the shared connection here makes sure that
    // the manager loads through the very connection that has the lowered limit.
    sqlite3 *db = openUserDatabase();
    const int oldLimit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
    // Created before the manager because the failed load is reported from the manager's
    // constructor, in a dialog that waits for an answer.
    ModalAnswerer answerer;
    DVNoteManager manager(hub());
    // The old limit comes back before the new note is stored and the rows are read, so just the
    // load has failed. The release then returns the reference taken by openUserDatabase() above.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, oldLimit);
    releaseUserDatabase();
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_TRUE(answerer.dialogTexts().first().startsWith(QStringLiteral("便签数据读取失败：")));
    EXPECT_TRUE(manager.openWindows().empty());

    // Deleting a note normally removes pictures that are no longer used. After a failed load the
    // manager cannot know what the unread note refers to, so it must not treat that picture as
    // unused.
    DVNoteWindow *fresh = manager.newNote(QPoint());
    manager.onNoteDestroyed(fresh->noteId());
    EXPECT_EQ(storedNotes().count("unread"), 1u);
    EXPECT_TRUE(QFileInfo::exists(noteImagePath(ref))) << "not swept: its note was never read";
}

TEST_F(NoteManagerTest, UnusableStoreWarnsOnceAndWritesNothing)
{
    // SQLite cannot open a folder as a database file, whatever rights the user running the test
    // has.
    ASSERT_TRUE(QDir().mkpath(userDatabasePath())); // a folder where the database file belongs
    // The notice is given once per process, so an earlier test could have used it up.
    resetUserDatabaseNoticeForTest();
    ModalAnswerer answerer;
    {
        DVNoteManager manager(hub());
        EXPECT_FALSE(manager.isStoreOpen());
        EXPECT_TRUE(manager.openWindows().empty());
        DVNoteWindow *w = manager.newNote(QPoint());
        w->editor->setPlainText(QStringLiteral("kept on screen"));
        // Without a store the saves report failure by their result alone; the count of dialogs
        // below stays 0. The note can still be edited and closed, and it enters the closed list in
        // memory.
        EXPECT_FALSE(manager.saveNote(w));
        EXPECT_FALSE(manager.saveAll());
        w->closeButton->click();
        EXPECT_EQ(manager.closedNotes().size(), 1u);
    }
    // Told once, by the database, naming the file, in a box that holds nobody.
    EXPECT_EQ(answerer.dialogCount(), 0);
    int notices = 0;
    // topLevelWidgets() returns its own list, so deleting a box does not shorten the list being
    // walked. The box is deleted here because it does not wait for an answer and would otherwise
    // stay for later tests.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->objectName() == QLatin1String("dvUserNotice") && box->isVisible()) {
            ++notices;
            EXPECT_TRUE(box->text().contains(userDatabasePath())) << box->text().toStdString();
            delete box;
        }
    }
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(QFileInfo(userDatabasePath()).isDir());
    // An empty folder shows that no database or side file was written into it either.
    EXPECT_TRUE(QDir(userDatabasePath()).isEmpty());
}

TEST_F(NoteManagerTest, RepeatedSaveErrorIsShownOnceAndTheNoteStaysDirty)
{
    DVNoteManager manager(hub());
    // A note with an empty id cannot be stored, which gives an error that comes back the same on
    // each try without touching the disk. newNote() gives an id, so the window is built by hand
    // and attached.
    auto *nameless = new DVNoteWindow(hub(), noteRecord("", QRect(50, 50, 340, 240)));
    manager.attachNote(nameless);
    nameless->editor->setPlainText(QStringLiteral("no id"));
    // Declared after the manager and so destroyed before it. The manager's final save meets the
    // same error once more, and a dialog shown then would have nobody to answer it.
    ModalAnswerer answerer;
    EXPECT_FALSE(manager.saveNote(nameless));
    EXPECT_FALSE(manager.saveNote(nameless));
    // The third try, now by the periodic path, shares the memory of the error already shown: three
    // failures, one dialog.
    manager.onTimerSave();
    EXPECT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTexts().value(0), QStringLiteral("便签保存失败：便签 id 为空\n\n请检查磁盘空间与 data 目录权限。"));
    // Staying dirty is what lets a later save try this note again once the cause is gone.
    EXPECT_TRUE(nameless->isDirty());
}

TEST_F(NoteManagerTest, RequestsPeriodicSavesAndTheFinalSaveWriteDirtyNotes)
{
    std::string id;
    {
        DVNoteManager manager(hub());
        // In milliseconds: 300000 is five minutes. The test calls the timer's slot itself and does
        // not wait for it.
        EXPECT_EQ(manager.periodicTimer()->interval(), 300000);
        EXPECT_TRUE(manager.periodicTimer()->isActive());
        DVNoteWindow *w = manager.newNote(QPoint());
        id = w->noteId().toStdString();
        w->editor->setPlainText(QStringLiteral("draft"));
        ASSERT_TRUE(w->isDirty());
        manager.onTimerSave();
        EXPECT_FALSE(w->isDirty());
        EXPECT_TRUE(storedNotes()[id].content.contains(QStringLiteral("draft")));

        w->editor->setPlainText(QStringLiteral("requested"));
        // Stands in for the note's own request to be saved; the manager answers it before emit
        // returns.
        emit w->sigRequestSave(w->noteId());
        EXPECT_TRUE(storedNotes()[id].content.contains(QStringLiteral("requested")));

        // Nothing saves this text inside the block. It reaches the store when the manager is
        // destroyed at the end of the block.
        w->editor->setPlainText(QStringLiteral("final words"));
    }
    // Checked before storedNotes(), which opens the store again and would add a holder.
    EXPECT_EQ(userDatabaseHolders(), 0) << "the store's reference is given back";
    EXPECT_TRUE(storedNotes()[id].content.contains(QStringLiteral("final words")));
}

// A note closed while it holds the keyboard gives the focus up (to no other
// note) and takes no more keys, also before it is deleted: what it took
// would be saved nowhere.
TEST_F(NoteManagerTest, AClosedNoteGivesUpTheKeyboardAndTakesNoKeys)
{
    struct CloseCase {
        const char *name;
        std::function<void(DVNoteWindow *)> close;
    };
    const std::vector<CloseCase> cases = {
        {"close button", [](DVNoteWindow *w) { w->closeButton->click(); }},
        {"Escape", [](DVNoteWindow *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        DVNoteManager manager(hub());
        // A second open note is there as the obvious next place for the focus, which it must not
        // get.
        DVNoteWindow *other = manager.newNote(QPoint(900, 600));
        DVNoteWindow *note = manager.newNote(QPoint(400, 300));
        const std::string id = note->noteId().toStdString();
        // In Qt a widget gets the keyboard focus just when its window is the active one, so the
        // window is activated before setFocus().
        QApplication::setActiveWindow(hub()->window());
        note->editor->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), note->editor);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kept"));
        // Becomes null when the window is deleted, which tells a window that is closed and waiting
        // for deletion from one that is gone.
        QPointer<DVNoteWindow> closed(note);
        c.close(note);
        ASSERT_FALSE(closed.isNull()) << "deleted later, not yet";
        QWidget *focus = QApplication::focusWidget();
        EXPECT_FALSE(focus && (focus == closed || closed->isAncestorOf(focus))) << "the focus left the closed note";
        EXPECT_FALSE(focus && (focus == other || other->isAncestorOf(focus))) << "and went to no other note";
        if (focus) {
            // Types into whatever has the focus now, as a user who goes on typing would. Neither
            // note may show the word afterwards.
            QTest::keyClicks(focus, QStringLiteral("lost"));
        }
        // Sends keys straight to the closed editor, past the focus, to show that it refuses them
        // by itself.
        QTest::keyClicks(closed->editor, QStringLiteral("lost"));
        EXPECT_EQ(closed->editor->toPlainText(), QStringLiteral("kept"));
        EXPECT_EQ(other->editor->toPlainText(), QString());
        std::map<std::string, NoteRecord> rows = storedNotes();
        EXPECT_TRUE(rows[id].is_closed);
        EXPECT_TRUE(rows[id].content.contains(QStringLiteral("kept")));
        // Runs the pending deletions at once; a plain processEvents() leaves objects given to
        // deleteLater() alone here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed.isNull());
    }
}

// Text typed a moment before the program ends (before the note's own save
// delay has passed) is in the store after the flush every end runs, read
// back by another process.
TEST_F(NoteManagerTest, TheEndsFlushTakesTextTypedJustBefore)
{
    // The global pointer is cleared before the old host is destroyed, so it does not point to a
    // dead window. The factory is set before the new host is built, because the host makes its
    // note manager while it is constructed.
    setHostWindow(nullptr);
    host.reset();
    setNoteManagerFactory(&makeDVNoteManager);
    host = std::make_unique<notestest::NoteTestHost>(true);
    setHostWindow(host.get());
    setNoteManagerFactory(nullptr);
    auto *manager = dynamic_cast<DVNoteManager *>(desktopWindow()->noteManager());
    ASSERT_NE(manager, nullptr);
    DVNoteWindow *note = manager->newNote(QPoint(400, 300));
    const std::string id = note->noteId().toStdString();
    QApplication::setActiveWindow(hub()->window());
    note->editor->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed at the end"));
    // Guards the test's meaning: if the note had already been saved, the flush would have nothing
    // to prove.
    ASSERT_TRUE(note->isDirty()) << "the note's save delay has not passed";
    setFlushClockForTest(nullptr);
    // Nothing here hands over the manager or the note; the flush has to reach them by itself.
    EXPECT_TRUE(flushAllOnSessionEnd("about-to-quit: flush"));
    setFlushClockForTest(nullptr);
    resetUserNoticesForTest(); // boxes are shown again after the end's flush
    // Another process reads the row from the file.
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(sqlite.isEmpty()) << "the sqlite3 program (scripts/setup installs it)";
    // A second process has its own connection and sees what is committed to the file. Text held
    // back in an open transaction of this process would be missing from its answer.
    const dvtest::ChildResult read = dvtest::runChild(
        QFile::encodeName(sqlite).toStdString(), {QFile::encodeName(userDatabasePath()).toStdString(),
                    "SELECT content FROM note WHERE note_id = '" + id + "';"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("typed at the end"), std::string::npos) << read.out;
}

TEST_F(NoteManagerTest, RebuildingAWindowKeepsItsNote)
{
    DVNoteManager manager(hub());
    DVNoteWindow *old = manager.newNote(QPoint(600, 400));
    old->editor->setPlainText(QStringLiteral("survives"));
    const QByteArray id = old->noteId();
    QPointer<DVNoteWindow> watch(old);
    // Asked for with the text not yet saved by the test, so the rebuilt window shows that the
    // rebuild itself carries the text over.
    manager.rebuildNoteWindow(old);
    ASSERT_EQ(manager.openWindows().size(), 1u);
    DVNoteWindow *rebuilt = manager.findWindow(id);
    ASSERT_NE(rebuilt, nullptr);
    // The old window is still waiting for its deletion, so its address cannot have been used again
    // and a different pointer means a different window.
    EXPECT_NE(rebuilt, old);
    EXPECT_EQ(rebuilt->editor->toPlainText(), QStringLiteral("survives"));
    // The place is kept: 600 - 170 = 430 and 400 - 16 = 384.
    EXPECT_EQ(rebuilt->geometry(), QRect(430, 384, 340, 240));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST(NoteClosedMenuTextTest, TitlesAreTrimmedAndFlattened)
{
    struct Case {
        QString title;
        QString text;
    };
    // Tab, carriage return and line feed become one space apiece, so "\r\n" inside a title leaves
    // two. The outer blanks go, and a title with nothing left gets the placeholder.
    const Case cases[] = {
        {QStringLiteral("  plain  "), QStringLiteral("plain")},
        {QStringLiteral("a\tb\r\nc"), QStringLiteral("a b  c")},
        {QStringLiteral(" \n\t "), QStringLiteral("(无标题便签)")},
        {QString(), QStringLiteral("(无标题便签)")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(closedNoteMenuText(c.title), c.text) << c.title.toStdString();
    }
}

TEST_F(NoteManagerTest, TheInstalledFactoryMakesTheRealManager)
{
    setHostWindow(nullptr);
    host.reset();
    setNoteManagerFactory(&makeDVNoteManager);
    host = std::make_unique<notestest::NoteTestHost>(true);
    setHostWindow(host.get());
    setNoteManagerFactory(nullptr);
    auto *manager = dynamic_cast<DVNoteManager *>(desktopWindow()->noteManager());
    ASSERT_NE(manager, nullptr);
    // Made through the interface the desktop uses, with no point given, and then looked for in the
    // concrete manager to show that both are one object.
    desktopWindow()->noteManager()->newNote();
    ASSERT_EQ(manager->openWindows().size(), 1u);
    EXPECT_EQ(manager->openWindows().front()->parentWidget(), hub());
    const std::string id = manager->openWindows().front()->noteId().toStdString();
    manager->openWindows().front()->editor->setPlainText(QStringLiteral("through the interface"));
    EXPECT_TRUE(desktopWindow()->noteManager()->saveAll());
    EXPECT_TRUE(storedNotes()[id].content.contains(QStringLiteral("through the interface")));
    // The factory was cleared above after the host had used it, so this call finds none.
    EXPECT_EQ(createNoteManager(nullptr), nullptr) << "without a factory: no note manager";
}

// A desktop whose first columns hold items, as the hub reports them with
// the windows on it.
class IconDesktopHost : public notestest::NoteTestHost {
public:
    QVector<QRect> TakenRects(const QWidget *except) const override
    {
        // `except` is passed on so that a window looking for a place is not blocked by its own
        // rectangle.
        return dvtest::takenOnHub(hub_, items, except);
    }
    QWidget *hubWidget() { return hub_; }
    QVector<QRect> items;
};

TEST_F(NoteManagerTest, NewNotesOpenBesideTheDesktopIconsWhereThereIsRoom)
{
    setHostWindow(nullptr);
    auto icons = std::make_unique<IconDesktopHost>();
    // Two columns of nine items cover x 8 to 194 and y 8 to 1012. The usual first place at 40,40
    // lies in the middle of them, so a note has to move.
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 9; ++row) {
            icons->items.append(QRect(8 + column * 96, 8 + row * 112, 90, 108));
        }
    }
    setHostWindow(icons.get());
    // From here to the end of the tile loop the colours and tiles serve the saved picture; the
    // manager learns of the items through TakenRects().
    QPalette desktopColour = icons->hubWidget()->palette();
    desktopColour.setColor(QPalette::Window, QColor(0x2b, 0x4c, 0x86));
    icons->hubWidget()->setPalette(desktopColour);
    icons->hubWidget()->setAutoFillBackground(true);
    for (const QRect &item : icons->items) {
        auto *tile = new QWidget(icons->hubWidget());
        tile->setAutoFillBackground(true);
        QPalette tileColour = tile->palette();
        tileColour.setColor(QPalette::Window, QColor(0x8f, 0xb0, 0xe0));
        tile->setPalette(tileColour);
        tile->setGeometry(item.adjusted(20, 8, -20, -40));
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile->show();
    }
    {
        DVNoteManager manager(icons->hubWidget());
        std::vector<QRect> placed;
        for (int i = 0; i < 3; ++i) {
            // Each note has to count as taken for the next, so they are made one after the other
            // and shown.
            DVNoteWindow *w = manager.newNote(QPoint());
            w->show();
            placed.push_back(w->geometry());
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            for (const QRect &item : icons->items) {
                EXPECT_FALSE(placed[i].intersects(item)) << i;
            }
            for (size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " over " << j;
            }
            EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(placed[i])) << i;
            EXPECT_EQ(placed[i].size(), QSize(340, 240));
        }
        // Right beside the icons, near the usual corner.
        EXPECT_LT(placed[0].left(), 260);
        EXPECT_LT(placed[0].top(), 120);
        EXPECT_TRUE(notestest::saveTestShot(icons->hubWidget(), QStringLiteral("notes-new-beside-desktop-icons")));
    }
    // Done before `icons` is destroyed at the end of the test, so the global host pointer goes
    // back to the fixture's living host.
    setHostWindow(host.get());
}

// A closed note comes back at its old place when that is free; where a note
// opened or an item came there while it was closed, it opens at the nearest
// place clear of them instead of over them.
TEST_F(NoteManagerTest, AReopenedNoteGoesClearOfWhatCameToItsPlaceWhileClosed)
{
    setHostWindow(nullptr);
    auto icons = std::make_unique<IconDesktopHost>();
    setHostWindow(icons.get());
    const QRect old(600, 300, 340, 240);
    // The old place covers x 600 to 940 and y 300 to 540. A note asked for at 1400,700 has its
    // corner at 1230,684 and is clear of it; one at 700,330 has it at 530,314 and overlaps. The
    // item at 700,400 lies wholly inside.
    const struct {
        const char *why;
        QPoint noteAt; // a note opened while it was closed (its title's middle), when not null
        QRect item;    // an item that came there, when valid
        bool keepsPlace;
    } cases[] = {
        {"its place is free", QPoint(1400, 700), QRect(), true},
        {"a note opened over it", QPoint(700, 330), QRect(), false},
        {"an item came there", QPoint(), QRect(700, 400, 90, 108), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        icons->items.clear();
        std::unique_ptr<QWidget> tile;
        if (c.item.isValid()) {
            icons->items.append(c.item);
            // Drawn, so that the picture shows where the item stands.
            tile = std::make_unique<QWidget>(icons->hubWidget());
            tile->setStyleSheet(QStringLiteral("background: #3060a0;"));
            tile->setAttribute(Qt::WA_StyledBackground);
            tile->setGeometry(c.item);
            tile->lower();
            tile->show();
        }
        NoteRecord closed = noteRecord("shut", old, QStringLiteral("closed one"));
        closed.is_closed = true;
        closed.title = QStringLiteral("closed one");
        // Writes the same id in each round, so the row has its old place again whatever the round
        // before stored.
        storeNotes({closed});
        DVNoteManager manager(icons->hubWidget());
        QRect other;
        // A null point means that this case opens no second note. `other` then stays invalid, and
        // the overlap check below skips it.
        if (!c.noteAt.isNull()) {
            DVNoteWindow *opened = manager.newNote(c.noteAt);
            opened->show();
            other = opened->geometry();
        }
        ASSERT_TRUE(manager.reopenNote("shut"));
        DVNoteWindow *w = manager.findWindow("shut");
        ASSERT_NE(w, nullptr);
        const QRect now = w->geometry();
        SCOPED_TRACE(QStringLiteral("reopened at %1,%2, the other at %3,%4")
                         .arg(now.x()).arg(now.y()).arg(other.x()).arg(other.y()).toStdString());
        if (c.keepsPlace) {
            EXPECT_EQ(now, old);
        } else {
            EXPECT_NE(now, old);
            EXPECT_EQ(now.size(), old.size());
            EXPECT_FALSE(other.isValid() && now.intersects(other)) << "over the note opened while it was closed";
            EXPECT_FALSE(c.item.isValid() && now.intersects(c.item)) << "over the item";
            // Measured between the centres, across plus down, so a free place in a far corner does
            // not pass as near.
            EXPECT_LT((now.center() - old.center()).manhattanLength(), 700) << "near its old place";
        }
        EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(now));
        EXPECT_EQ(storedNotes()["shut"].rect, now) << "its new place is stored";
        // `c` is a reference into the array, so the difference of the addresses is the case's
        // index and gives the picture its own number.
        EXPECT_TRUE(notestest::saveTestShot(icons->hubWidget(),
                                            QStringLiteral("notes-reopened-clear-%1").arg(&c - cases)));
        // The next case starts on an empty desktop.
        while (!manager.openWindows().empty()) {
            // closeNote() takes the window off openWindows(), which ends the loop. The notes are
            // stored as closed, so the next round's manager does not open them again.
            manager.closeNote(manager.openWindows().front());
        }
    }
    setHostWindow(host.get());
}

} // namespace

// A note rebuilt for another screen while one of its menus, questions or
// dialogs waits: that window goes with the old note or no longer acts for it.
// The user's answer afterwards changes nothing, the note and its text stay.
TEST_F(NoteManagerTest, ANoteRebuiltWhileItsMenuOrQuestionWaitsKeepsItsNote)
{
    // `open` starts something that waits for the user, and `answer` is what the user does with it.
    // The menu cases pick entries that would change or delete the note if they still acted for it.
    const struct {
        const char *what;
        std::function<void(DVNoteWindow *)> open;
        ModalAnswerer::Answer answer;
    } cases[] = {
        {"menu, delete",
         [](DVNoteWindow *note) { note->showContextMenu(note->mapToGlobal(QPoint(1, 150)), QPoint(-5, 150)); },
         ModalAnswerer::chooseMenuAction(QStringLiteral("删除便签（永久）"))},
        {"menu, clear",
         [](DVNoteWindow *note) { note->showContextMenu(note->mapToGlobal(QPoint(1, 150)), QPoint(-5, 150)); },
         ModalAnswerer::chooseMenuAction(QStringLiteral("清空内容"))},
        {"delete question", [](DVNoteWindow *note) { note->confirmDelete(); }, &notestest::answerYes},
        {"clear question", [](DVNoteWindow *note) { note->clearContent(); }, &notestest::answerYes},
        {"text colour", [](DVNoteWindow *note) { note->pickTextColor(); }, ModalAnswerer::acceptDialog()},
        {"export", [](DVNoteWindow *note) { note->exportNote(DVNoteWindow::ExportFormat::PlainText); },
         ModalAnswerer::acceptDialog()},
    };
    DVNoteManager manager(hub());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DVNoteWindow *note = manager.newNote(QPoint(600, 400));
        note->editor->setPlainText(QStringLiteral("still here"));
        const QByteArray id = note->noteId();
        // Saved first, so that the row exists and its loss by a late deletion would show at the
        // end.
        ASSERT_TRUE(manager.saveAll());
        QPointer<DVNoteWindow> old(note);
        // The rebuild is given as the thing to do during the wait, and the old window's end as the
        // condition before the answer. The last argument says yes to a question that may follow,
        // so a wrongly continued deletion would go through and be seen.
        dvtest::WhileWaiting waiting([&](QWidget *) { manager.rebuildNoteWindow(old); }, [&] { return !old; },
                                     c.answer, &notestest::answerYes);
        // `note` may be deleted before this returns. From here on the test uses just the guarded
        // pointer and the id.
        c.open(note);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_TRUE(old.isNull());
        // A menu entry that still worked would have put its own question here.
        EXPECT_TRUE(waiting.laterTitles().isEmpty()) << "nothing more was asked";
        DVNoteWindow *rebuilt = manager.findWindow(id);
        ASSERT_NE(rebuilt, nullptr) << "the note is still open";
        EXPECT_EQ(rebuilt->editor->toPlainText(), QStringLiteral("still here"));
        ASSERT_TRUE(manager.saveAll());
        EXPECT_EQ(storedNotes().count(id.toStdString()), 1u) << "still stored";
    }
}

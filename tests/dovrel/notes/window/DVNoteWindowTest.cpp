/*
 * Drives DVNoteWindow widgets built on a fake monitor layout and checks the state a user or a
 * saved record would see. Each test makes its own note from a NoteRecord, acts on it through
 * button clicks, synthetic mouse, wheel and key events or direct calls, then reads back geometry,
 * the dirty flag, signals, pixels or the record written by fillRecord. The place a note wants and
 * the geometry it currently has are separate throughout: scaling, collapsing or a missing screen
 * change the geometry, while the record keeps the wanted rectangle. Monitors have to be set before
 * the note is constructed, because the expected place and scale follow from them.
 */
#include "platform/gui/fit/WindowPlaces.h"
#include "NoteWindowTestEnv.h"

#include "../TestShots.h"
#include "dovrel/notes/DVNoteTextEdit.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using notestest::NoteWindowEnvTest;

// A mouse event at a point given relative to where `target` was when the
// gesture began (`start`, its global top-left then), as a real cursor would be.
void noteWindowMouse(QWidget *target, const QPoint &start, QEvent::Type type, const QPoint &offset,
                     Qt::MouseButtons buttons)
{
    // Qt's convention: a move event names no button as its cause, and a button held during the
    // move appears only in `buttons`. A release names the left button, while callers pass NoButton
    // as the remaining state.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const QPoint global = start + offset;
    // The local position is worked out anew for each event, since the target may have moved under
    // the cursor after the previous one. A fixed local point would feed the note's own movement
    // back into the gesture.
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    // Delivery is synchronous, so the event can live on the stack and callers can check the result
    // on their next line.
    QApplication::sendEvent(target, &event);
}

TEST_F(NoteWindowEnvTest, NoteWithoutPlaceOpensCentredOnAScaledPrimaryScreen)
{
    // 144 dpi against the usual 96 gives the scale 1.5. The work area is 40 pixels shorter than
    // the screen, and centring uses the work area.
    useMonitors({monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 144, true)});
    DVNoteWindow note(hub(), noteRecord("a", QRect()));
    EXPECT_DOUBLE_EQ(note.noteScale(), 1.5);
    // An empty rectangle gives the default 340 x 240, here 510 x 360. QRect::center() of the 1920
    // x 1040 work area rounds down to (959, 519), so the corner is 959 - 255 = 704 and 519 - 180 =
    // 339, one less than halving the free space would give.
    EXPECT_EQ(note.geometry(), QRect(704, 339, 510, 360));
    // The minimum scales too: 340 x 140 times 1.5.
    EXPECT_EQ(note.minimumSize(), QSize(510, 210));
    EXPECT_EQ(note.parentWidget(), hub());
    EXPECT_FALSE(note.isDirty()) << "loading and placing do not count as changes";
    note.editor->setPlainText(QStringLiteral("Scaled note\nat 150 %"));
    EXPECT_TRUE(notestest::saveTestShot(&note, QStringLiteral("note_window_scaled")));
}

TEST_F(NoteWindowEnvTest, StoredRectangleOffEveryScreenIsPulledBackButKeptInTheRecord)
{
    const QRect far(5000, 4000, 340, 240);
    DVNoteWindow note(hub(), noteRecord("a", far));
    EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(note.geometry()));
    // The live record reports the wanted rectangle as well, so saving while that screen is missing
    // does not overwrite the stored place.
    EXPECT_EQ(note.noteRecord().rect, far);
    NoteRecord filled;
    note.fillRecord(&filled);
    EXPECT_EQ(filled.rect, far) << "what it wants stays its place, for when that screen is back";
}

TEST_F(NoteWindowEnvTest, CollapseWidenAndExpandKeepTheExpandedSize)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300)));
    note.editor->setPlainText(QStringLiteral("Collapsed to its title"));
    note.setCollapsed(true);
    // Collapsing keeps position and width and cuts the height to the 38 pixel strip.
    EXPECT_EQ(note.geometry(), QRect(100, 100, 400, 38));
    EXPECT_TRUE(notestest::saveTestShot(&note, QStringLiteral("note_window_collapsed")));
    // isVisibleTo asks whether the editor would show if the note did, so the answer does not
    // depend on the note being on screen.
    EXPECT_FALSE(note.editor->isVisibleTo(&note));
    NoteRecord filled;
    note.fillRecord(&filled);
    EXPECT_EQ(filled.rect, QRect(100, 100, 400, 300));
    EXPECT_TRUE(filled.is_collapsed);

    // The user drags the folded note and widens it.
    platform::setWantedPlace(&note, platform::resizedByUser(platform::wantedPlace(&note), note.geometry(),
                                                            QRect(120, 90, 500, 38), true, platform::fittedScale(&note)));
    // Setting the wanted place is followed by a refit, after which the geometry is expected to
    // match it.
    platform::refitWindows();
    EXPECT_EQ(note.geometry(), QRect(120, 90, 500, 38));
    note.fillRecord(&filled);
    // Position and width come from the dragged strip, but the height stays at the expanded 300.
    // Taking the strip's 38 here would lose the note's height for good once saved.
    EXPECT_EQ(filled.rect, QRect(120, 90, 500, 300)) << "strip position, widened size";

    note.setCollapsed(false);
    EXPECT_EQ(note.geometry(), QRect(120, 90, 500, 300));
    EXPECT_TRUE(note.editor->isVisibleTo(&note));
}

TEST_F(NoteWindowEnvTest, OnTopRoundTripWithNegativeVirtualOrigin)
{
    // The secondary screen lies left of the primary, so the virtual desktop starts at x = -1920
    // and local and global coordinates differ. With a single screen at (0, 0) a missing conversion
    // would go unnoticed.
    useMonitors({monitor(QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1040), 96, false),
                 monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
    ASSERT_EQ(ScreenList::instance().virtualOrigin(), QPoint(-1920, 0));
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 50, 340, 240)));
    ASSERT_EQ(note.pos(), QPoint(100, 50));

    note.topButton->click();
    EXPECT_TRUE(note.isWindow());
    EXPECT_TRUE(note.isTopmostMode());
    EXPECT_TRUE(note.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(note.windowFlags().testFlag(Qt::FramelessWindowHint));
    // As a top-level window the note has global coordinates: the virtual origin -1920 plus the
    // local 100 gives -1820.
    EXPECT_EQ(note.geometry().topLeft(), QPoint(-1820, 50));
    NoteRecord filled;
    note.fillRecord(&filled);
    // The record keeps the coordinates relative to the virtual origin, so switching modes does not
    // shift the stored place by 1920.
    EXPECT_EQ(filled.rect, QRect(100, 50, 340, 240));
    EXPECT_TRUE(filled.is_top);
    // Unlike a top state restored from a record, a click on the button is a user change and has to
    // be saved.
    EXPECT_TRUE(note.isDirty());

    note.topButton->click();
    EXPECT_FALSE(note.isWindow());
    EXPECT_EQ(note.parentWidget(), hub());
    EXPECT_EQ(note.pos(), QPoint(100, 50));
    note.fillRecord(&filled);
    EXPECT_FALSE(filled.is_top);
}

TEST_F(NoteWindowEnvTest, StoredTopAndCollapsedStatesApplyWithoutMarkingDirty)
{
    // All three states are set before construction, so they take the loading path and not the
    // button handlers, which would count as changes.
    NoteRecord r = noteRecord("a", QRect(100, 50, 400, 300));
    r.is_top = true;
    r.is_collapsed = true;
    r.is_locked = true;
    DVNoteWindow note(hub(), r);
    EXPECT_TRUE(note.isWindow());
    EXPECT_TRUE(note.isCollapsed());
    EXPECT_TRUE(note.editor->isReadOnly());
    EXPECT_FALSE(note.isDirty());
    NoteRecord filled;
    note.fillRecord(&filled);
    // Although the note opened collapsed, it reports its full 300 height and not the strip's.
    EXPECT_EQ(filled.rect, QRect(100, 50, 400, 300));
}

TEST_F(NoteWindowEnvTest, LockedNoteCannotBeResizedDraggedOrZoomed)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300), QStringLiteral("text")));
    note.lockButton->click();
    EXPECT_TRUE(note.editor->isReadOnly());
    EXPECT_FALSE(note.boldButton->isEnabled());
    // Both the corner and the right edge give 8 while locked; an unlocked note gives 4 near this
    // same corner, as the corner resize test shows.
    EXPECT_EQ(note.hitTestEdge(QPoint(1, 1)), 8);
    EXPECT_EQ(note.hitTestEdge(QPoint(399, 150)), 8);

    const QPoint start = note.titleBar->mapToGlobal(QPoint(0, 0));
    // The pointer travels 60 by 30 pixels. An unlocked note already follows a move of 40 by 20, so
    // only the lock keeps this one in place.
    noteWindowMouse(note.titleBar, start, QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton);
    noteWindowMouse(note.titleBar, start, QEvent::MouseMove, QPoint(260, 40), Qt::LeftButton);
    noteWindowMouse(note.titleBar, start, QEvent::MouseButtonRelease, QPoint(260, 40), Qt::NoButton);
    EXPECT_EQ(note.pos(), QPoint(100, 100));

    // An angle delta of 120 is one wheel notch. The same event takes an unlocked note from 100 to
    // 110 in the next test.
    QWheelEvent wheel(QPointF(50, 50), note.editor->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(note.editor->viewport(), &wheel);
    EXPECT_EQ(note.zoom(), 100);

    // Closing, collapsing and unlocking still work.
    QSignalSpy hidden(&note, &DVNoteWindow::sigNoteHidden);
    note.collapseButton->click();
    EXPECT_TRUE(note.isCollapsed());
    note.closeButton->click();
    EXPECT_EQ(hidden.count(), 1);
    note.lockButton->click();
    EXPECT_FALSE(note.editor->isReadOnly());
    EXPECT_TRUE(note.boldButton->isEnabled());
}

TEST_F(NoteWindowEnvTest, CtrlWheelOnTheEditorZoomsAndEscapeClosesTheNote)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300), QStringLiteral("text")));
    QWheelEvent wheel(QPointF(50, 50), note.editor->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(note.editor->viewport(), &wheel);
    EXPECT_EQ(note.zoom(), 110);

    QSignalSpy hidden(&note, &DVNoteWindow::sigNoteHidden);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the editor, where the focus is while typing, so this also covers its way
    // from there to the note.
    QApplication::sendEvent(note.editor, &escape);
    ASSERT_EQ(hidden.count(), 1);
    // The signal's first argument is the id of the note that was hidden.
    EXPECT_EQ(hidden.at(0).at(0).toByteArray(), QByteArray("a"));
}

TEST_F(NoteWindowEnvTest, TitleFollowsTheFirstLine)
{
    struct Case {
        QString text;
        QString title;
    };
    const QString hundred(100, QLatin1Char('x'));
    const Case cases[] = {
        {QStringLiteral("  Shopping list  \nmilk"), QStringLiteral("Shopping list")},
        {QStringLiteral("\nonly second line"), QString()},
        {hundred, hundred.left(64)},
        {QString::fromUtf16(u"\uE710 \uE72E  "), QString()},
        {QString::fromUtf16(u"\uE710Call mum\uE72E"), QStringLiteral("Call mum")},
        // A picture in the first line is no text of the title.
        {QString::fromUtf16(u"\uFFFC"), QString()},
        {QString::fromUtf16(u"\uFFFC Receipt"), QStringLiteral("Receipt")},
    };
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300)));
    // One note runs through the cases in order, so an expected empty title also shows that the
    // previous one is cleared: the second case has to remove "Shopping list" instead of keeping it
    // or falling through to the second line.
    for (const Case &c : cases) {
        note.editor->setPlainText(c.text);
        EXPECT_EQ(note.noteRecord().title, c.title) << c.text.toStdString();
        EXPECT_TRUE(note.isDirty());
    }
}

// The columns where two pictures of the same size differ, inside `rows`.
QVector<int> differingColumns(const QImage &a, const QImage &b, int rows)
{
    // Columns are collected from left to right, so first() and last() are the outermost
    // differences.
    QVector<int> columns;
    // The caller has to pass a `rows` no larger than either image's height, as only the width is
    // limited here.
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
        for (int y = 0; y < rows; ++y) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                columns.append(x);
                // One differing pixel is enough, so a column is listed once.
                break;
            }
        }
    }
    return columns;
}

TEST_F(NoteWindowEnvTest, LongTitleIsCutWithAnEllipsisClearOfTheButtons)
{
    struct Case {
        double dpi;
        double scale;
        const char *shot;
    };
    const Case cases[] = {{96, 1.0, "note_title_long_1x"}, {144, 1.5, "note_title_long_1_5x"}};
    for (const Case &c : cases) {
        useMonitors({monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), c.dpi, true)});
        // A note with a short title beside one with a long first line: the
        // long title may change pixels only between the left buttons and
        // the first button on the right.
        DVNoteWindow shortNote(hub(), noteRecord("s", QRect(100, 100, 360, 260)));
        DVNoteWindow longNote(hub(), noteRecord("l", QRect(100, 100, 360, 260)));
        ASSERT_DOUBLE_EQ(longNote.noteScale(), c.scale);
        shortNote.editor->setPlainText(QStringLiteral("x"));
        longNote.editor->setPlainText(
            QStringLiteral("A first line far too long for the title bar of a note, typed without a break\nbody"));
        // Both notes need the same size, or the buttons would sit in different columns and differ
        // in the pictures for reasons other than the title.
        ASSERT_EQ(shortNote.size(), longNote.size());
        shortNote.show();
        longNote.show();
        // Pending show, layout and paint events are handled before the title box is read and the
        // pictures are taken.
        QApplication::processEvents();

        const QString shown = longNote.shownTitle();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        const QRect box = longNote.titleTextRect();
        // The shortened text, ellipsis included, is measured in the title bar's own font and must
        // fit its box.
        EXPECT_LE(QFontMetrics(longNote.titleBar->font()).horizontalAdvance(shown), box.width());
        const int firstRightButton = longNote.lockButton->geometry().left();
        EXPECT_LT(box.right(), firstRightButton);

        const QImage shortShot = shortNote.grab().toImage();
        const QImage longShot = longNote.grab().toImage();
        EXPECT_TRUE(notestest::saveTestShot(&longNote, QString::fromLatin1(c.shot)));
        // Only the title bar's rows are compared, because the body texts differ as well.
        const QVector<int> changed = differingColumns(shortShot, longShot, longNote.titleBar->height());
        ASSERT_FALSE(changed.isEmpty()) << "the long title is drawn";
        EXPECT_LT(changed.last(), firstRightButton) << "the title runs under the lock button at " << c.scale;
        EXPECT_GT(changed.first(), longNote.closedNotesButton->geometry().right()) << c.scale;
    }
}

TEST_F(NoteWindowEnvTest, QuickEditsGiveOneSaveRequestAndNoneAfterAManagerSave)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300)));
    QSignalSpy saves(&note, &DVNoteWindow::sigRequestSave);
    QElapsedTimer clock; // restarted just before each edit: never shorter than the note's own wait
    // Each edit has to restart the wait. If it ran from the first edit, the request would come
    // about 900 ms after the last one (1500 - 2 x 300) and fail the 1400 ms check below.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            QTest::qWait(300); // well inside the 1.5 s wait, even when the machine is busy
        }
        clock.start();
        note.editor->insertPlainText(QStringLiteral("x"));
    }
    EXPECT_EQ(saves.count(), 0);
    // The wait ends as soon as the signal arrives, so the long limit costs time only on failure.
    EXPECT_TRUE(saves.wait(60000));
    // The limit is a little under 1.5 s because a timer may fire early; Qt's default coarse timers
    // allow 5 %, which is 75 ms here.
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_EQ(saves.count(), 1);

    note.editor->insertPlainText(QStringLiteral("y"));
    note.markSaved();
    EXPECT_FALSE(note.isDirty());
    // The spy waits longer than the note's 1.5 s, so a request still pending after markSaved would
    // be caught.
    EXPECT_FALSE(saves.wait(1800));
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(NoteWindowEnvTest, TitleBarDragNeedsTheDragDistance)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300)));
    QSignalSpy activated(&note, &DVNoteWindow::sigNoteActivated);
    // One pixel short of the platform's drag distance, the longest horizontal move that still
    // counts as a click.
    const int slack = QApplication::startDragDistance() - 1;
    const QPoint start = note.titleBar->mapToGlobal(QPoint(0, 0));
    noteWindowMouse(note.titleBar, start, QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton);
    noteWindowMouse(note.titleBar, start, QEvent::MouseMove, QPoint(200 + slack, 10), Qt::LeftButton);
    noteWindowMouse(note.titleBar, start, QEvent::MouseButtonRelease, QPoint(200 + slack, 10), Qt::NoButton);
    EXPECT_EQ(note.pos(), QPoint(100, 100));
    EXPECT_FALSE(note.isDirty());
    // A press that ends without a drag still activates the note, once.
    EXPECT_EQ(activated.count(), 1);

    // `start` can be reused because the first gesture left the note where it was.
    noteWindowMouse(note.titleBar, start, QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton);
    noteWindowMouse(note.titleBar, start, QEvent::MouseMove, QPoint(240, 30), Qt::LeftButton);
    // Once moving, small steps move too.
    noteWindowMouse(note.titleBar, start, QEvent::MouseMove, QPoint(241, 30), Qt::LeftButton);
    noteWindowMouse(note.titleBar, start, QEvent::MouseButtonRelease, QPoint(241, 30), Qt::NoButton);
    // The whole way from the press counts, including the part below the drag distance: 241 - 200 =
    // 41 and 30 - 10 = 20, added to (100, 100).
    EXPECT_EQ(note.pos(), QPoint(141, 120));
    EXPECT_TRUE(note.isDirty());
}

TEST_F(NoteWindowEnvTest, ResizingByTheTopLeftCornerBelowTheMinimumKeepsTheBottomRight)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300)));
    const QPoint bottomRight = note.geometry().bottomRight();
    ASSERT_EQ(note.hitTestEdge(QPoint(2, 2)), 4);
    QPoint start = note.mapToGlobal(QPoint(0, 0));
    noteWindowMouse(&note, start, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    // The drag of 300 by 250 asks for 100 x 50, which is below the minimum in both directions.
    noteWindowMouse(&note, start, QEvent::MouseMove, QPoint(302, 252), Qt::LeftButton);
    noteWindowMouse(&note, start, QEvent::MouseButtonRelease, QPoint(302, 252), Qt::NoButton);
    EXPECT_EQ(note.size(), QSize(340, 140));
    // The limit must hold back the moving corner and not push the fixed one: with the bottom right
    // at (499, 399) and a size of 340 x 140, the top left stops at (160, 260).
    EXPECT_EQ(note.geometry().bottomRight(), bottomRight);
    EXPECT_TRUE(note.isDirty());

    // The right edge grows the width and leaves the left edge.
    const int left = note.x();
    // The note's origin has moved, so the start point is taken again; the old one would put the
    // press outside the right edge.
    start = note.mapToGlobal(QPoint(0, 0));
    noteWindowMouse(&note, start, QEvent::MouseButtonPress, QPoint(338, 70), Qt::LeftButton);
    noteWindowMouse(&note, start, QEvent::MouseMove, QPoint(398, 70), Qt::LeftButton);
    noteWindowMouse(&note, start, QEvent::MouseButtonRelease, QPoint(398, 70), Qt::NoButton);
    EXPECT_EQ(note.x(), left);
    EXPECT_EQ(note.width(), 400);
}

TEST_F(NoteWindowEnvTest, LightAndDarkNotesDeriveTheirColours)
{
    NoteRecord light = noteRecord(
        "light", QRect(40, 40, 340, 240),
        QStringLiteral("<p><b>Groceries</b></p><ul><li>milk</li><li>eggs, bread</li></ul>"
                       "<p>call the <span style=\"background-color:#ffeb78;\">plumber</span> at 5</p>"));
    NoteRecord dark = noteRecord("dark", QRect(420, 40, 340, 240),
                                 QStringLiteral("Release checklist\nrun the tests\ntag the build"));
    dark.color_index = 9;
    DVNoteWindow lightNote(hub(), light);
    DVNoteWindow darkNote(hub(), dark);
    EXPECT_EQ(lightNote.noteRecord().title, QString()) << "the stored title stays until the text changes";
    // Reporting a change is enough to derive the title from the first line of the loaded HTML,
    // without its markup.
    lightNote.markChanged();
    EXPECT_EQ(lightNote.noteRecord().title, QStringLiteral("Groceries"));
    // Setting the same text again counts as a change and so derives the title, which the pixel
    // scan at the end looks for.
    darkNote.editor->setPlainText(darkNote.editor->toPlainText());

    EXPECT_EQ(lightNote.titleTextColorValue(), QColor(0x3c, 0x3c, 0x3a));
    EXPECT_EQ(lightNote.borderColorValue(), QColor(0, 0, 0, 70));
    EXPECT_EQ(darkNote.titleTextColorValue(), QColor(0xf0, 0xf0, 0xec));
    EXPECT_EQ(darkNote.bodyTextColorValue(), QColor(0xec, 0xec, 0xe8));
    EXPECT_EQ(darkNote.borderColorValue(), QColor(255, 255, 255, 55));
    EXPECT_EQ(darkNote.editor->palette().color(QPalette::Text), QColor(0xec, 0xec, 0xe8));

    const QImage lightShot = lightNote.grab().toImage();
    const QImage darkShot = darkNote.grab().toImage();
    EXPECT_TRUE(notestest::saveTestShot(&lightNote, QStringLiteral("note_window_light")));
    EXPECT_TRUE(notestest::saveTestShot(&darkNote, QStringLiteral("note_window_dark")));
    // Title bar, body and frame in their colours.
    EXPECT_EQ(QColor(lightShot.pixel(170, 3)), noteTitleBarColor(0));
    // This point lies below the text lines, so it shows plain background.
    EXPECT_EQ(QColor(lightShot.pixel(170, 200)), noteBodyColor(0));
    EXPECT_EQ(QColor(darkShot.pixel(170, 200)), noteBodyColor(9));
    // The border colour is translucent, so this pixel is a blend. The check asks only that it
    // differs from the body.
    EXPECT_NE(QColor(lightShot.pixel(0, 120)), noteBodyColor(0)) << "the frame";
    // The title is painted in the title bar.
    bool titleInk = false;
    for (int x = 100; x < 240 && !titleInk; ++x) {
        for (int y = 4; y < 22; ++y) {
            // The title colour f0f0ec has a lightness of 238. The limit of 200 leaves room for
            // strokes softened by antialiasing.
            titleInk = titleInk || QColor(darkShot.pixel(x, y)).lightness() > 200;
        }
    }
    EXPECT_TRUE(titleInk);
}

TEST_F(NoteWindowEnvTest, NullRecordFillDoesNothingAndTimesAreSet)
{
    DVNoteWindow note(hub(), noteRecord("a", QRect(100, 100, 400, 300), QStringLiteral("plain <b>not</b>")));
    // A null target has to be ignored without a crash, and the next fill must still work.
    note.fillRecord(nullptr);
    NoteRecord filled;
    note.fillRecord(&filled);
    EXPECT_GT(filled.update_time, 0);
    EXPECT_EQ(filled.create_time, filled.update_time);
    // The content comes back as a complete HTML document even though only a fragment was loaded.
    EXPECT_TRUE(filled.content.contains(QStringLiteral("<html")));
    EXPECT_EQ(note.editor->toPlainText(), QStringLiteral("plain not")) << "content with '<' loads as HTML";
}

} // namespace

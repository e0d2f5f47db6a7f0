/*
 * Exercises one note window by itself: its text formats, zoom, lists, lock, questions, export,
 * colour picker, context menu and picture copying. The fixture builds the window on the hub
 * without a manager, so effects are read from the document, the window's state or its signals and
 * not from stored rows. Tests click the window's buttons or call its methods, then read the format
 * at a text position. Modal dialogs are handled by an answerer set up beforehand, and the context
 * menu by a timer that fires while the menu is open.
 */
#include "NoteWindowTestEnv.h"

#include "../TestShots.h"
#include "dovrel/notes/DVNoteTextEdit.h"
#include "dovrel/notes/NoteImages.h"
#include "platform/fs/KnownFolders.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using dvtest::ModalAnswerer;

// Answers a save dialog by typing `path` into its name field, as a user
// would, and noting the proposed file; other dialogs get the default answer.
ModalAnswerer::Answer noteExportAnswer(const QString &path, QString *proposed = nullptr)
{
    // `path` is copied into the answer, but `proposed` is a bare pointer, so the string behind it
    // must outlive the answerer.
    return [path, proposed](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            ModalAnswerer::acceptDialog()(w);
            return;
        }
        // Keeps the first proposal even if the answer runs more than once.
        if (proposed && proposed->isEmpty()) {
            *proposed = dialog->selectedFiles().value(0);
        }
        // The name field of Qt's own file dialog; a native dialog has no such child, and the
        // search would give null.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(path);
        // accept() is protected in QFileDialog and public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    };
}
using notestest::NoteWindowEnvTest;

// Holds one window and the helpers that select text, move the cursor and read formats in its
// document.
class NoteFormatTest : public NoteWindowEnvTest {
protected:
    void SetUp() override
    {
        NoteWindowEnvTest::SetUp();
        // Built after the base SetUp() because it needs the hub as its parent.
        note = std::make_unique<DVNoteWindow>(hub(), noteRecord("f", QRect(100, 100, 400, 300)));
    }
    void TearDown() override
    {
        // The hub is the window's parent and would delete it too. Destroying it first takes it off
        // the hub's children, so it is deleted once.
        note.reset();
        NoteWindowEnvTest::TearDown();
    }

    // charFormat() gives the format of the character before the position, so formatAt(3) reads the
    // third character. At the start of a block it reads the one after.
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor c(note->editor->document());
        c.setPosition(position);
        return c.charFormat();
    }
    void select(int from, int to)
    {
        // The anchor is at `from` and the cursor at `to`, so the selection's last character is the
        // one whose format the cursor reports.
        QTextCursor c(note->editor->document());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        note->editor->setTextCursor(c);
    }
    void cursorAt(int position)
    {
        QTextCursor c(note->editor->document());
        c.setPosition(position);
        note->editor->setTextCursor(c);
    }

    std::unique_ptr<DVNoteWindow> note;
};

TEST_F(NoteFormatTest, BoldAppliesToTheSelectionAndToTextTypedAfterIt)
{
    note->editor->setPlainText(QStringLiteral("one two"));
    select(0, 3);
    note->boldButton->click();
    // In "one two" position 3 reads the "e" of the selection and position 6 the "w" outside it. On
    // Qt's weight scale used here 75 is bold and 50 normal.
    EXPECT_EQ(formatAt(3).fontWeight(), 75) << "the selection";
    EXPECT_EQ(formatAt(6).fontWeight(), 50) << "outside it";
    EXPECT_TRUE(note->boldButton->isChecked());
    // insertText() replaces the selection, so the X stands where the bold word was and has to take
    // over its format.
    note->editor->textCursor().insertText(QStringLiteral("X"));
    EXPECT_EQ(note->editor->toPlainText(), QStringLiteral("X two"));
    EXPECT_EQ(formatAt(1).fontWeight(), 75) << "typed over the selection";

    // Without a selection only the text typed next changes.
    note->editor->setPlainText(QStringLiteral("abc"));
    cursorAt(3);
    note->italicButton->click();
    // The click has changed the format for the next typing; the "c" before the cursor stays
    // upright.
    EXPECT_FALSE(formatAt(3).fontItalic());
    note->editor->insertPlainText(QStringLiteral("d"));
    EXPECT_TRUE(formatAt(4).fontItalic());
    EXPECT_FALSE(formatAt(2).fontItalic());
}

TEST_F(NoteFormatTest, SizeBoxShowsTheNearestEntryAndAppliesAChoice)
{
    struct Case {
        double points;
        int shown;
    };
    // 13.0 is equally far from 12 and 14 and shows the smaller, while 13.5 is nearer to 14. Sizes
    // beyond the list show its ends, 9 and 48.
    const Case cases[] = {{13.5, 14}, {13.0, 12}, {9.0, 9}, {60.0, 48}, {4.0, 9}, {23.0, 22}};
    for (const Case &c : cases) {
        note->editor->setPlainText(QStringLiteral("text"));
        select(0, 4);
        QTextCharFormat f;
        f.setFontPointSize(c.points);
        note->editor->textCursor().mergeCharFormat(f);
        cursorAt(2);
        note->updateFormatState();
        EXPECT_EQ(note->fontSizeBox->currentData().toInt(), c.shown) << c.points;
    }

    note->editor->setPlainText(QStringLiteral("text"));
    select(0, 2);
    const int index = note->fontSizeBox->findData(28);
    // Qt sends activated() for a choice by the user and not when the program sets the entry, so
    // the test sends it itself.
    emit note->fontSizeBox->activated(index);
    EXPECT_DOUBLE_EQ(formatAt(2).fontPointSize(), 28.0);
    EXPECT_NE(formatAt(4).fontPointSize(), 28.0);
}

TEST_F(NoteFormatTest, ZoomClampsAndRewritesSizesAndIndents)
{
    // The result is the request brought into the range 50 to 300.
    EXPECT_EQ(note->setZoom(400), 300);
    EXPECT_EQ(note->zoom(), 300);
    EXPECT_EQ(note->setZoom(40), 50);
    EXPECT_EQ(note->setZoom(100), 100);

    note->editor->setHtml(QStringLiteral("<p style=\"margin-left:24px\"><span style=\"font-size:160pt\">big</span>"
                                         "<span style=\"font-size:3pt\">tiny</span> rest</p>"));
    QTextBlock block = note->editor->document()->begin();
    ASSERT_DOUBLE_EQ(block.blockFormat().leftMargin(), 24.0);
    // Doubling turns the margin 24 into 48 and 3 pt into 6. The 160 pt run would be 320 and stops
    // at 200.
    EXPECT_EQ(note->setZoom(200), 200);
    block = note->editor->document()->begin();
    EXPECT_DOUBLE_EQ(block.blockFormat().leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(formatAt(1).fontPointSize(), 200.0) << "capped";
    EXPECT_DOUBLE_EQ(formatAt(5).fontPointSize(), 6.0);
    EXPECT_TRUE(note->isDirty());

    note->setZoom(100);
    // Going from 200 to 100 halves what is in the document now. A size that met a limit therefore
    // does not come back: 3 became 6 and is now 4.
    EXPECT_DOUBLE_EQ(formatAt(5).fontPointSize(), 4.0) << "floor: 6 x 0.5";
    note->editor->setHtml(QStringLiteral("<p><span style=\"font-size:3pt\">tiny</span></p>"));
    note->setZoom(50);
    EXPECT_DOUBLE_EQ(formatAt(2).fontPointSize(), 4.0) << "floor: 3 x 0.5";

    // Two steps up and the reset give the former sizes back.
    note->setZoom(100);
    note->editor->setHtml(QStringLiteral("<p><span style=\"font-size:15pt\">word</span></p>"));
    // Each step scales by new over old zoom: 15 x 110 / 100 = 16.5, then x 120 / 110 = 18, and the
    // reset gives 18 x 100 / 120 = 15. The comparisons allow for rounding in these products.
    note->setZoom(note->zoom() + 10);
    note->setZoom(note->zoom() + 10);
    EXPECT_NEAR(formatAt(2).fontPointSize(), 18.0, 1e-9);
    note->setZoom(100);
    EXPECT_NEAR(formatAt(2).fontPointSize(), 15.0, 1e-9);
}

TEST_F(NoteFormatTest, BulletButtonStartsAndLeavesAList)
{
    note->editor->setPlainText(QStringLiteral("first\nsecond"));
    // "second" starts at position 6, so 8 is inside the second paragraph and the first must stay
    // out of the list.
    cursorAt(8);
    note->bulletButton->click();
    QTextCursor c(note->editor->document());
    c.setPosition(8);
    ASSERT_NE(c.currentList(), nullptr);
    EXPECT_EQ(c.currentList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_TRUE(note->bulletButton->isChecked());
    c.setPosition(0);
    EXPECT_EQ(c.currentList(), nullptr);

    cursorAt(8);
    note->bulletButton->click();
    c.setPosition(8);
    EXPECT_EQ(c.currentList(), nullptr);
    // Leaving the list must also take back the indent, or the paragraph would stay shifted without
    // its bullet.
    EXPECT_EQ(c.blockFormat().indent(), 0);
    EXPECT_FALSE(note->bulletButton->isChecked());
}

TEST_F(NoteFormatTest, ClearFormatWithoutSelectionKeepsTheTextAndResetsTheSwatch)
{
    note->editor->setHtml(QStringLiteral("<p><b>bold</b> plain</p>"));
    cursorAt(2);
    note->clearFormatButton->click();
    EXPECT_EQ(note->editor->toPlainText(), QStringLiteral("bold plain"));
    EXPECT_EQ(formatAt(2).fontWeight(), 75) << "no selection: the text keeps its format";
    EXPECT_EQ(note->textColorValue(), note->bodyTextColorValue());
    // Reads the middle pixel of the 12 x 12 icon, so the colour really drawn on the button is
    // compared, not just the stored value.
    EXPECT_EQ(note->textColorButton->icon().pixmap(12, 12).toImage().pixel(6, 6), note->bodyTextColorValue().rgb());

    select(0, 10);
    note->clearFormatButton->click();
    EXPECT_EQ(formatAt(2).fontWeight(), 50) << "a selection loses its format";
}

TEST_F(NoteFormatTest, LockedNoteRefusesFormatZoomAndClearing)
{
    note->editor->setPlainText(QStringLiteral("abc"));
    note->setLocked(true);
    select(0, 3);
    QTextCharFormat bold;
    bold.setFontWeight(75);
    // Called directly, so the lock has to hold in the method and not merely by a disabled button.
    note->applyCharFormat(bold);
    EXPECT_EQ(formatAt(2).fontWeight(), 50);
    // On a locked note the result is still the limited request, while zoom() keeps the old value;
    // a caller that needs the zoom in effect has to ask zoom().
    EXPECT_EQ(note->setZoom(150), 150);
    EXPECT_EQ(note->zoom(), 100);
    // Both calls must return without a question; the answerer is here to count one if it came.
    ModalAnswerer answerer;
    note->clearContent();
    note->confirmDelete();
    EXPECT_EQ(answerer.dialogCount(), 0);
    EXPECT_EQ(note->editor->toPlainText(), QStringLiteral("abc"));
}

TEST_F(NoteFormatTest, ClearAndDeleteAskFirst)
{
    note->editor->setPlainText(QStringLiteral("keep me"));
    {
        // The answerer without arguments does not say yes, so the question is closed and the text
        // stays.
        ModalAnswerer no;
        note->clearContent();
        EXPECT_EQ(no.dialogCount(), 1);
    }
    EXPECT_EQ(note->editor->toPlainText(), QStringLiteral("keep me"));
    {
        ModalAnswerer yes(&notestest::answerYes, ModalAnswerer::closeMenu());
        note->clearContent();
        EXPECT_TRUE(yes.dialogTexts().value(0).startsWith(QStringLiteral("清空这张便签的正文？")));
    }
    EXPECT_TRUE(note->editor->toPlainText().isEmpty());
    // setPlainText() at the start emptied the undo history, so this undo takes back the clearing
    // itself.
    note->editor->undo();
    EXPECT_EQ(note->editor->toPlainText(), QStringLiteral("keep me")) << "undoable";

    // No manager listens here, so the signal is the whole effect of the confirmed deletion and the
    // fixture still owns the window.
    QSignalSpy destroyed(note.get(), &DVNoteWindow::sigNoteDestroyed);
    {
        ModalAnswerer yes(&notestest::answerYes, ModalAnswerer::closeMenu());
        note->confirmDelete();
    }
    EXPECT_EQ(destroyed.count(), 1);
}

TEST_F(NoteWindowEnvTest, ExportNamesFollowTheTitle)
{
    struct Case {
        QString title;
        QString name;
    };
    // Each character that a file name may not hold becomes one underscore, so the two in a row
    // between d and e give two. Long names are cut to 60 characters, and an empty title gets a
    // default name.
    const Case cases[] = {
        {QStringLiteral("a/b:c*d?\"e<f>g|h\\i"), QStringLiteral("a_b_c_d__e_f_g_h_i")},
        {QString(80, QLatin1Char('n')), QString(60, QLatin1Char('n'))},
        {QString(), QStringLiteral("便签")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(noteExportBaseName(c.title), c.name);
    }
}

TEST_F(NoteFormatTest, MarkdownExportProposesTheUsersFolderAndAppendsTheExtension)
{
    note->editor->setHtml(QStringLiteral("<p>Plan: <b>ship</b></p>"));
    // In the user's folders (no documents folder set up here: the home folder).
    const QString desktop = QString::fromStdString(env().home());
    const QString chosen = QString::fromStdString(env().path("export/plan"));
    // The folder has to exist before the dialog is accepted with a path inside it.
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    QString proposed;
    {
        ModalAnswerer answer(noteExportAnswer(chosen, &proposed), ModalAnswerer::closeMenu());
        note->exportNote(DVNoteWindow::ExportFormat::Markdown);
    }
    // The name comes from the note's text "Plan: ship", with the colon replaced and the format's
    // extension added.
    EXPECT_EQ(proposed, desktop + QStringLiteral("/Plan_ ship.md"));
    QFile written(chosen + QStringLiteral(".md"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("Plan: **ship**"));

    // A name that already ends in the extension (any case) keeps it.
    const QString upper = QString::fromStdString(env().path("export/PLAN.TXT"));
    {
        ModalAnswerer answer(noteExportAnswer(upper), ModalAnswerer::closeMenu());
        note->exportNote(DVNoteWindow::ExportFormat::PlainText);
    }
    EXPECT_TRUE(QFileInfo::exists(upper));
    // Would exist if the check for the extension minded upper and lower case and added a second
    // one.
    EXPECT_FALSE(QFileInfo::exists(upper + QStringLiteral(".txt")));
}

TEST_F(NoteFormatTest, FailedExportShowsTheWriterError)
{
    // A folder that takes no new files, even for root.
    const QString blocked = QStringLiteral("/proc/dovrel-note-export.txt");
    ModalAnswerer answer(noteExportAnswer(blocked), ModalAnswerer::closeMenu());
    note->exportNote(DVNoteWindow::ExportFormat::PlainText);
    // The first dialog is the one that asks for the file, the second reports the failure; the
    // answerer accepts the latter as an ordinary dialog.
    ASSERT_EQ(answer.dialogCount(), 2);
    EXPECT_TRUE(answer.dialogTexts().value(1).startsWith(QStringLiteral("导出失败：")));
}

TEST_F(NoteFormatTest, ColourPickerMarksTheCurrentColourAndRecolours)
{
    note->setColorIndex(4);
    // Clears the dirty mark left by setColorIndex(), so that the mark seen later comes from the
    // pick.
    note->markSaved();
    note->colorButton->click();
    QWidget *popup = note->findChild<QWidget *>(QStringLiteral("noteColorPicker"));
    ASSERT_NE(popup, nullptr);
    const QList<QToolButton *> buttons = popup->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 12);
    auto *grid = qobject_cast<QGridLayout *>(popup->layout());
    int row = -1, column = -1, span = 0;
    // The buttons are in the order of the colour indexes, so button 4 must stand in the fifth
    // column of the first row. Both spans go into one variable because neither is used.
    grid->getItemPosition(grid->indexOf(buttons[4]), &row, &column, &span, &span);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 4);
    EXPECT_TRUE(buttons[4]->styleSheet().contains(QStringLiteral("2px solid rgba(0,0,0,170)")));
    EXPECT_TRUE(buttons[3]->styleSheet().contains(QStringLiteral("1px solid rgba(0,0,0,70)")));
    notestest::saveTestShot(popup, QStringLiteral("note_color_picker"));
    buttons[10]->click();
    EXPECT_EQ(note->noteRecord().color_index, 10);
    EXPECT_TRUE(note->isDirty());
    EXPECT_EQ(note->titleTextColorValue(), QColor(0xf0, 0xf0, 0xec));
    // Lets events still pending from the popup run before the note is destroyed.
    QApplication::processEvents();
}

TEST(NotePopupPlacementTest, BelowTheAnchorUnlessItPassesTheBottom)
{
    const QRect available(0, 0, 1920, 1040);
    const QSize popup(200, 100);
    // Below the anchor at 100 + 16 = 116. In the second case 950 + 16 + 100 = 1066 passes the
    // bottom at 1040, so the popup goes above: 950 - 100 = 850.
    EXPECT_EQ(DVNoteWindow::popupPosition(QRect(100, 100, 16, 16), popup, available), QPoint(100, 116));
    EXPECT_EQ(DVNoteWindow::popupPosition(QRect(100, 950, 16, 16), popup, available), QPoint(100, 850));
    // Moved left until it fits: the last pixel column is 1919, and 1919 - 200 = 1719. An anchor
    // beyond the left edge is brought back to 0.
    EXPECT_EQ(DVNoteWindow::popupPosition(QRect(1850, 100, 16, 16), popup, available), QPoint(1719, 116));
    EXPECT_EQ(DVNoteWindow::popupPosition(QRect(-50, 100, 16, 16), popup, available), QPoint(0, 116));
}

TEST_F(NoteFormatTest, ContextMenuOverTheMarginAnchorsAtTheCursorAndLockDisablesChanges)
{
    note->editor->setPlainText(QStringLiteral("see www.example.org"));
    note->setLocked(true);
    QStringList entries;
    QStringList disabled;
    // Queued before the menu opens, because showContextMenu() does not return while the menu is
    // up. The timer fires in the menu's own event loop, and closing the menu lets the call return.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions()) {
            if (!a->text().isEmpty()) {
                entries << a->text();
                if (!a->isEnabled()) {
                    disabled << a->text();
                }
            }
        }
        menu->close();
    });
    // The first point is where the menu appears on the screen, the second the same spot as seen
    // from the text area. Its x of -5 lies in the margin, so the link in the text is not under it.
    note->showContextMenu(note->mapToGlobal(QPoint(1, 150)), QPoint(-5, 150));
    EXPECT_TRUE(entries.contains(QStringLiteral("复制全部")));
    EXPECT_TRUE(entries.contains(QStringLiteral("收起便签")));
    EXPECT_FALSE(entries.contains(QStringLiteral("打开链接（双击）"))) << "no link outside the viewport";
    EXPECT_FALSE(entries.contains(QStringLiteral("查看原图（双击图片）")));
    for (const char *text : {"清空内容", "增加缩进（Tab）", "减少缩进（Shift+Tab）", "缩放", "删除便签（永久）"}) {
        EXPECT_TRUE(disabled.contains(QString::fromUtf8(text))) << text;
    }
    EXPECT_FALSE(disabled.contains(QStringLiteral("关闭便签（可重新打开）")));
}

TEST_F(NoteFormatTest, CopyPictureOffersTheFileAndWarnsWhenItIsGone)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString ref = saveNoteImage(image);
    ASSERT_FALSE(ref.isEmpty());
    note->copyImageFile(ref);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(noteImagePath(ref)));
    // The form that GNOME's file manager reads: the first line says copy or cut, and the file
    // addresses follow.
    EXPECT_TRUE(QString::fromUtf8(data->data(QStringLiteral("x-special/gnome-copied-files"))).startsWith("copy\n"));

    QFile::remove(noteImagePath(ref));
    // Created after the successful copy, so the one dialog counted belongs to the missing file.
    ModalAnswerer answer;
    note->copyImageFile(ref);
    ASSERT_EQ(answer.dialogCount(), 1);
    EXPECT_TRUE(answer.dialogTexts().first().startsWith(QStringLiteral("图片文件已丢失，无法复制。")));
}

} // namespace

/*
 * Drives the note editor through real clipboard, mouse and key events and checks the resulting
 * text document. Pictures are the main thread: an inserted image appears in the text under a
 * reference and at a small inline size, while its file is written on another thread, so tests wait
 * for the writes before they look at files. The inline size depends on the scale until the user
 * drags the handle, which marks the picture as resized through its alternative text. The remaining
 * tests cover links under the pointer, double-clicks, context menu requests and paragraph indents.
 */
#include "NoteEditTestKit.h"
#include "NotesTestEnv.h"
#include "TestShots.h"

#include "dovrel/notes/DVNoteDocument.h"
#include "dovrel/notes/NoteImages.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace notestest;

// Gives a test a fresh editor in a shown host window. The host is shown because the tests work
// with real layout positions and send events to the viewport.
class NoteEditTest : public NotesEnvTest {
protected:
    void SetUp() override
    {
        NotesEnvTest::SetUp();
        // Marks the host as part of the desktop layer, the case in which the failed-save test
        // expects a warning box without a parent.
        host.setProperty("dvDesktopLayer", true);
        host.resize(420, 320);
        // The host owns the editor and deletes it, so `edit` must not be deleted by a test.
        edit = new DVNoteTextEdit(&host);
        edit->setGeometry(0, 0, 420, 320);
        host.show();
    }

    // Pastes through the clipboard, as Ctrl+V does; the clipboard owns `data`.
    void paste(QMimeData *data)
    {
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        QApplication::clipboard()->setMimeData(data);
        ASSERT_TRUE(edit->canPaste());
        edit->paste();
    }

    // Writes a real PNG of the given size into the test's own folder and returns its path, for
    // tests that put file addresses on the clipboard.
    QString pngFile(const QString &name, int w, int h)
    {
        const QString path = QString::fromStdString(env().path("files/" + name.toStdString()));
        testImage(w, h).save(path, "PNG");
        return path;
    }

    // The viewport point in the middle of the character at `position`.
    QPoint pointAt(int position)
    {
        QTextCursor c(edit->document());
        c.setPosition(position);
        // The cursor rectangle is the thin caret before the character, in viewport coordinates; 3
        // pixels to its right is inside the character. Tests that aim at a picture add a further
        // (10, -4) to get well within it.
        const QRect r = edit->cursorRect(c);
        return QPoint(r.left() + 3, r.center().y());
    }

    QWidget host;
    DVNoteTextEdit *edit = nullptr;
};

TEST_F(NoteEditTest, PastedScreenshotsTakeTheInlineSizeOfTheScale)
{
    struct Case {
        int side;
        QSize image;
        QSize inlineSize;
    };
    // The longer side is fitted to `side`: 1920x1080 at 32 gives 1080 * 32 / 1920 = 18 high. A
    // 20x20 picture is not enlarged. A 10000x100 strip would be 0.32 high at width 32, so it gets
    // a width of 256 instead, and 100 * 256 / 10000 = 2.56 rounds to 3.
    const Case cases[] = {{32, {1920, 1080}, {32, 18}}, {64, {1920, 1080}, {64, 36}}, {32, {20, 20}, {20, 20}},
                          {32, {10000, 100}, {256, 3}}};
    for (const Case &c : cases) {
        edit->clear();
        edit->imageSide = c.side;
        auto *data = new QMimeData;
        data->setImageData(testImage(c.image.width(), c.image.height()));
        paste(data);
        const auto pics = pictures(edit->document());
        ASSERT_EQ(pics.size(), 1u);
        EXPECT_EQ(QSize(qRound(pics[0].format.width()), qRound(pics[0].format.height())), c.inlineSize)
            << c.side << " " << c.image.width();
        EXPECT_FALSE(noteImagePath(pics[0].format.name()).isEmpty());
        waitForNoteImageWrites(); // written on a thread of its own
        // Only the size in the text is reduced; the file keeps the full resolution.
        EXPECT_EQ(QImage(noteImagePath(pics[0].format.name())).size(), c.image);
    }
}

// A list made up of image files is inserted as pictures. One other file in the list is enough to
// make the paste fall back to the clipboard's text, with no picture for the image beside it.
TEST_F(NoteEditTest, CopiedImageFilesBecomePicturesAndMixedListsStayText)
{
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(pngFile("a.png", 40, 30)), QUrl::fromLocalFile(pngFile("b.png", 300, 200)),
                   QUrl::fromLocalFile(pngFile("c.png", 10, 10))});
    paste(files);
    EXPECT_EQ(pictures(edit->document()).size(), 3u);

    edit->clear();
    const QString text = QString::fromStdString(env().path("files/readme.txt"));
    dvtest::writeFile(text.toStdString(), "hello");
    auto *mixed = new QMimeData;
    mixed->setUrls({QUrl::fromLocalFile(pngFile("d.png", 40, 30)), QUrl::fromLocalFile(text)});
    mixed->setText(QStringLiteral("d.png readme.txt"));
    paste(mixed);
    EXPECT_TRUE(pictures(edit->document()).empty());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("d.png readme.txt"));
}

// The picture's file cannot be written (a file stands where its folder
// should be): a warning says why, and the picture goes out of the text again.
TEST_F(NoteEditTest, FailedSaveWarnsAndInsertsNothing)
{
    ASSERT_TRUE(dvtest::writeFile(noteImagesDir().toStdString(), "a file, not a folder"));
    edit->setPlainText(QStringLiteral("before"));
    QString text;
    QString title;
    // Starts as non-null, so the null check at the end can pass only if the box was really seen.
    QWidget *parent = edit;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            title = box->windowTitle();
            parent = box->parentWidget();
            box->accept();
        }
    });
    // A modal box runs its own event loop, in which this timer still fires. Polling every 20 ms
    // finds the box, copies what it says and accepts it; without that the test would hang in the
    // box.
    watch.start(20);
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    edit->insertImage(testImage(50, 50));
    waitForNoteImageWrites();
    // The end of the write does not mean that the warning has been shown, so events are processed
    // until the timer has recorded a text, for 10 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000));
    EXPECT_TRUE(text.startsWith(QStringLiteral("图片粘贴失败：图片写入失败：") + noteImagesDir())) << text.toStdString();
    EXPECT_EQ(title, QStringLiteral("Dovrel"));
    EXPECT_EQ(parent, nullptr); // raised from the desktop layer
    EXPECT_TRUE(pictures(edit->document()).empty());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("before"));
}

// A large picture shows at once, at its inline size, from a thumbnail served
// while its files are still being written; once written, the file holds the
// whole picture and its thumbnail lies beside it.
TEST_F(NoteEditTest, ALargePictureShowsAtOnceAndItsFilesFollow)
{
    const QImage large = testImage(4000, 3000);
    edit->insertImage(large);
    const std::vector<Picture> shown = pictures(edit->document());
    ASSERT_EQ(shown.size(), 1u);
    const QString reference = shown[0].format.name();
    // 4000x3000 at the default side of 32: 3000 * 32 / 4000 = 24 high.
    EXPECT_EQ(QSize(qRound(shown[0].format.width()), qRound(shown[0].format.height())), QSize(32, 24));
    EXPECT_FALSE(loadNoteImage(reference).isNull()) << "served while it is written";
    waitForNoteImageWrites();
    const QString path = noteImagePath(reference);
    EXPECT_EQ(QImage(path).size(), large.size());
    EXPECT_EQ(QImage(noteThumbnailPath(path)).size(), QSize(96, 72));
    // Loading by reference gives the 96x72 thumbnail and not the 4000x3000 original, even after
    // the file is complete.
    EXPECT_EQ(loadNoteImage(reference).size(), QSize(96, 72));
}

TEST_F(NoteEditTest, HandleDragResizesWithinBoundsAsOneUndoStep)
{
    edit->insertImage(testImage(1920, 1080));
    ASSERT_EQ(pictures(edit->document()).size(), 1u);
    // Drops the insertion from the undo history, so that the drag is the only step left and one
    // undo must empty it.
    edit->document()->clearUndoRedoStacks();

    // A click on the picture selects it.
    const QPoint onPicture = pointAt(0) + QPoint(10, -4);
    sendMouse(*edit, QEvent::MouseButtonPress, onPicture, Qt::LeftButton, Qt::LeftButton);
    sendMouse(*edit, QEvent::MouseButtonRelease, onPicture, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(edit->selectedImagePos, 0);
    const QRect imageRect = edit->selectedImageRect();
    EXPECT_EQ(imageRect.size(), QSize(32, 18));

    const QPoint handle = edit->selectedImageHandleRect().center();
    sendMouse(*edit, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    // One press followed by three moves: far left to reach the lower bound, far right to reach the
    // upper one, then to the final place. Both extremes are clamped, and the height follows the
    // width by the picture's own ratio.
    sendMouse(*edit, QEvent::MouseMove, handle + QPoint(-500, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(qRound(pictures(edit->document())[0].format.width()), 24); // the smallest width at 100 %
    sendMouse(*edit, QEvent::MouseMove, handle + QPoint(5000, 0), Qt::NoButton, Qt::LeftButton);
    const QTextImageFormat wide = pictures(edit->document())[0].format;
    EXPECT_EQ(qRound(wide.width()), edit->viewport()->width() - 8);
    EXPECT_EQ(qRound(wide.height()), qRound(wide.width() * 1080.0 / 1920.0));
    // The width is counted from where the drag began and not from the move before: 32 + 100 = 132,
    // although the picture was nearly as wide as the viewport a moment ago.
    sendMouse(*edit, QEvent::MouseMove, handle + QPoint(100, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(*edit, QEvent::MouseButtonRelease, handle + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
    const QTextImageFormat done = pictures(edit->document())[0].format;
    EXPECT_EQ(qRound(done.width()), 132);
    // This mark is what tells a picture sized by hand from an automatic one; refitImages() leaves
    // marked pictures alone.
    EXPECT_EQ(done.property(QTextFormat::ImageAltText).toString(), QStringLiteral("已调整"));

    // The whole drag is one step.
    edit->document()->undo();
    EXPECT_EQ(qRound(pictures(edit->document())[0].format.width()), 32);
    EXPECT_FALSE(edit->document()->isUndoAvailable());
}

// Loads three pictures with sizes from an earlier scale and refits them at side 64. The unmarked
// one goes from 32x18 to 64x36, the marked one keeps 120x90, and the one whose file is missing
// keeps 5x5, as there is no original size to work from.
TEST_F(NoteEditTest, RefitFollowsTheScaleButKeepsResizedPicturesAndClearsUndo)
{
    const QString a = saveNoteImage(testImage(1920, 1080));
    const QString b = saveNoteImage(testImage(800, 600));
    // A new scale: the window sets the sizes before it loads the content.
    edit->imageSide = 64;
    edit->noteDocument()->imageBox = 64;
    edit->noteDocument()->imageMinHeight = 36;
    edit->noteDocument()->imageMaxWidth = 512;
    edit->setHtml(QStringLiteral("<p><img src=\"%1\" width=\"32\" height=\"18\" />"
                                 "<img src=\"%2\" width=\"120\" height=\"90\" alt=\"已调整\" />"
                                 "<img src=\"noteimg:missing.png\" width=\"5\" height=\"5\" /></p>")
                      .arg(a, b));
    edit->textCursor().insertText(QStringLiteral("x")); // something to undo
    ASSERT_TRUE(edit->document()->isUndoAvailable());
    edit->refitImages();
    const auto pics = pictures(edit->document());
    ASSERT_EQ(pics.size(), 3u);
    EXPECT_EQ(QSize(qRound(pics[0].format.width()), qRound(pics[0].format.height())), QSize(64, 36));
    EXPECT_EQ(QSize(qRound(pics[1].format.width()), qRound(pics[1].format.height())), QSize(120, 90));
    EXPECT_EQ(pics[1].format.property(QTextFormat::ImageAltText).toString(), QStringLiteral("已调整"));
    EXPECT_EQ(QSize(qRound(pics[2].format.width()), qRound(pics[2].format.height())), QSize(5, 5));
    // The refit empties the history, typed text included, so an undo cannot bring back sizes of
    // the earlier scale.
    EXPECT_FALSE(edit->document()->isUndoAvailable());
    // The mark survives saving as HTML.
    EXPECT_TRUE(edit->toHtml().contains(QStringLiteral("alt=\"已调整\"")));
}

TEST_F(NoteEditTest, LinkAtFindsAddressesUnderThePoint)
{
    struct Case {
        const char *text;
        const char *under; // the address text the point is on
        const char *link;
    };
    const Case cases[] = {
        {"see https://a.com/x. next", "a.com", "https://a.com/x"},
        {"go to www.example.com.", "example", "https://www.example.com"},
        {"HTTP://Up.Case/p?q=1;", "Up.Case", "HTTP://Up.Case/p?q=1"},
        {"ftp://files.host/f.zip", "files", "ftp://files.host/f.zip"},
        {"file:///tmp/a.txt", "tmp", "file:///tmp/a.txt"},
        {"write mailto:me@x.org!", "me@", "mailto:me@x.org"},
        {"（https://a.cn/路径）后", "a.cn", "https://a.cn/路径"},
        {"访问https://a.cn/p，然后。", "a.cn", "https://a.cn/p"},
        {"two http://one.io and http://two.io", "two.io", "http://two.io"},
        {"plain words only", "words", ""},
        {"https://x.io then words", "words", ""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        edit->setPlainText(text);
        // The +1 does two jobs. It aims at the second character of the wanted text, and it turns
        // the -1 of a failed search into 0, which the next check rejects. In the first case
        // "a.com" starts at 12, so the point is on character 13.
        const int at = text.indexOf(QString::fromUtf8(c.under)) + 1;
        ASSERT_GT(at, 0) << c.text;
        EXPECT_EQ(edit->linkAt(pointAt(at)).toStdString(), std::string(c.link)) << c.text;
    }
    // For an HTML anchor the target comes from the href, even though the visible word is no
    // address.
    edit->setHtml(QStringLiteral("<a href=\"https://anchor.example/\">label</a>"));
    EXPECT_EQ(edit->linkAt(pointAt(2)), QStringLiteral("https://anchor.example/"));
}

// Of the four addresses, the script and the launcher must be refused, while the text file and the
// web address are opened.
TEST_F(NoteEditTest, DoubleClickOpensAddressesButNeverLocalPrograms)
{
    UrlRecorder recorder;
    // The recorder takes the place of the desktop's own handling, so nothing is launched while the
    // test runs.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");

    const QString program = QString::fromStdString(env().path("files/run.sh"));
    dvtest::writeFile(program.toStdString(), "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The launcher is given no execute permission, unlike the script, so its refusal cannot rest
    // on that permission alone.
    const QString launcher = QString::fromStdString(env().path("files/app.desktop"));
    dvtest::writeFile(launcher.toStdString(), "[Desktop Entry]\n");
    const QString document = QString::fromStdString(env().path("files/notes.txt"));
    dvtest::writeFile(document.toStdString(), "text");

    const QString cases[] = {QStringLiteral("file://") + program, QStringLiteral("file://") + launcher,
                             QStringLiteral("file://") + document, QStringLiteral("www.example.com.")};
    for (const QString &text : cases) {
        edit->setPlainText(text);
        sendMouse(*edit, QEvent::MouseButtonDblClick, pointAt(text.size() / 2), Qt::LeftButton, Qt::LeftButton);
    }
    // The handlers point at the local recorder and have to go before it does. They are removed
    // ahead of the ASSERT, which would leave the test early on failure.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(document));
    EXPECT_EQ(recorder.opened[1], QUrl(QStringLiteral("https://www.example.com")));

    // A double-click on a picture asks the window to show it.
    edit->clear();
    edit->insertImage(testImage(300, 200));
    QString activated;
    QObject::connect(edit, &DVNoteTextEdit::imageActivated, [&](const QString &url) { activated = url; });
    sendMouse(*edit, QEvent::MouseButtonDblClick, pointAt(0) + QPoint(10, -4), Qt::LeftButton, Qt::LeftButton);
    // The signal carries the picture's reference as stored in the text, not a file path.
    EXPECT_EQ(activated, pictures(edit->document())[0].format.name());
}

TEST_F(NoteEditTest, ContextMenuRequestsGoToTheWindow)
{
    edit->setPlainText(QStringLiteral("menu"));
    QPoint global;
    QPoint local;
    QObject::connect(edit, &DVNoteTextEdit::contextMenuRequested, [&](const QPoint &g, const QPoint &l) {
        global = g;
        local = l;
    });
    // The two positions differ by (400, 300), so swapped or recomputed coordinates would show. The
    // signal passes the global point first, then the local one.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(12, 9), QPoint(412, 309));
    QApplication::sendEvent(edit->viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(local, QPoint(12, 9));
    EXPECT_EQ(global, QPoint(412, 309));
}

TEST_F(NoteEditTest, TabIndentsTheSelectedParagraphsOnly)
{
    edit->indentStep = 24;
    edit->setPlainText(QStringLiteral("first\nsecond\nthird"));
    QTextCursor c(edit->document());
    c.setPosition(2);
    // The selection runs from 2 to 6, the very start of "second". No character of that paragraph
    // is selected, so Tab indents the first one only.
    c.setPosition(edit->document()->findBlockByNumber(1).position(), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    QTest::keyClick(edit, Qt::Key_Tab);
    auto margin = [&](int block) { return edit->document()->findBlockByNumber(block).blockFormat().leftMargin(); };
    EXPECT_EQ(margin(0), 24);
    EXPECT_EQ(margin(1), 0);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("first\nsecond\nthird")); // no tab character

    c.setPosition(0);
    // Now all three paragraphs are touched. The first goes from 24 back to 0, and the others,
    // already at 0, must not become negative.
    c.setPosition(edit->document()->findBlockByNumber(2).position() + 1, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(margin(0), 0);
    EXPECT_EQ(margin(1), 0);
    EXPECT_EQ(margin(2), 0);
    // Qt commonly reports Shift+Tab as Key_Backtab, so both forms are tried; at margin 0 it
    // changes nothing.
    QTest::keyClick(edit, Qt::Key_Backtab);
    EXPECT_EQ(margin(0), 0);
    // Tab must not move the focus to another widget. Focus can be checked only in an active
    // window, which not every test platform provides.
    EXPECT_TRUE(edit->hasFocus() || !edit->isActiveWindow());

    edit->setReadOnly(true);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(margin(0), 0);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("first\nsecond\nthird"));
}

TEST_F(NoteEditTest, ScreenshotOfASelectedPictureAndAList)
{
    edit->setHtml(QStringLiteral("<p>便签 with a picture:</p><ul><li>first item</li>"
                                 "<li><span style=\"font-size:18pt\">bigger item</span></li></ul>"));
    QTextCursor c(edit->document());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    edit->setTextCursor(c);
    QImage image = testImage(640, 360, QColor(40, 120, 200));
    edit->insertImage(image);
    edit->syncListMarkerSizes();
    // The picture comes after the text and the list, so its position is read from the document and
    // not assumed.
    const int pos = pictures(edit->document())[0].position;
    sendMouse(*edit, QEvent::MouseButtonPress, pointAt(pos) + QPoint(10, -4), Qt::LeftButton, Qt::LeftButton);
    sendMouse(*edit, QEvent::MouseButtonRelease, pointAt(pos) + QPoint(10, -4), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(edit->selectedImagePos, pos);
    // The viewport is grabbed and not the whole editor, because the handle rectangle is in
    // viewport coordinates and its centre is used below to pick a pixel of this image.
    const QImage shot = edit->viewport()->grab().toImage();
    EXPECT_TRUE(saveTestShot(edit, QStringLiteral("note_editor_selected_picture")));
    // The handle is painted in the selection colour.
    const QPoint h = edit->selectedImageHandleRect().center();
    EXPECT_EQ(shot.pixelColor(h), QColor(64, 140, 230));
}

} // namespace

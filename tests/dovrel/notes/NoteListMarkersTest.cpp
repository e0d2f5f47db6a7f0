/*
 * Checks that the bullet of a list item follows the font size of the item's text, and that an item
 * with a tall picture on its line gets a bullet painted by the editor in place of Qt's. The tests
 * build items in a visible editor, let the size sync run, and then read the size from the block's
 * character format or compare pixels of a grabbed image. Painting and syncing are separate steps:
 * a paint may ask for a sync, but the document changes only later, from the event loop.
 */
#include "NoteEditTestKit.h"
#include "TestShots.h"

#include "dovrel/notes/NoteListMarkers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

using namespace notestest;

// Gives each test its own editor, shown at a fixed size so that layout and painting really take
// place.
class ListMarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit.resize(360, 240);
        edit.show();
    }

    QTextCharFormat sized(qreal points)
    {
        QTextCharFormat f;
        f.setFontPointSize(points);
        return f;
    }

    // A new list item of `style` at the end of the document.
    QTextCursor newItem(QTextListFormat::Style style)
    {
        QTextCursor c(edit.document());
        c.movePosition(QTextCursor::End);
        if (!edit.document()->isEmpty()) {
            // An empty document already has one block, which the first item takes over, so block
            // numbers follow the order of creation from 0. The fresh formats keep a new item from
            // inheriting the list and font of the one before.
            c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        }
        QTextListFormat list;
        list.setStyle(style);
        c.createList(list);
        return c;
    }

    void insertPicture(QTextCursor &c, int height)
    {
        QTextImageFormat picture;
        picture.setName(QStringLiteral("noteimg:placeholder.png"));
        picture.setWidth(40);
        picture.setHeight(height);
        // Registered under the same name as the image format uses, so the document finds the
        // picture without loading anything.
        edit.document()->addResource(QTextDocument::ImageResource, QUrl(picture.name()),
                                     testImage(40, height, QColor(220, 220, 220)));
        c.insertImage(picture);
    }

    qreal blockSize(int block) { return edit.document()->findBlockByNumber(block).charFormat().fontPointSize(); }

    DVNoteTextEdit edit;
};

TEST_F(ListMarkerTest, BulletsTakeTheSizeOfTheFirstLine)
{
    QTextCursor c = newItem(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("big"), sized(20));
    c = newItem(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("default size"));
    c = newItem(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("first line"));
    // A line separator starts a new line inside the same block, so this item has two lines but one
    // bullet.
    c.insertText(QString(QChar::LineSeparator));
    c.insertText(QStringLiteral("second"), sized(16));
    QTest::qWait(0);
    edit.syncListMarkerSizes();
    EXPECT_DOUBLE_EQ(blockSize(0), 20);
    // fontPointSize() returns 0 for an unset size, so only the property check shows that nothing
    // was written.
    EXPECT_FALSE(edit.document()->findBlockByNumber(1).charFormat().hasProperty(QTextFormat::FontPointSize));
    // The first line carries no size of its own, so the bullet takes the 16 points of the second.
    EXPECT_DOUBLE_EQ(blockSize(2), 16);

    BlockFirstLineMetrics metrics;
    EXPECT_TRUE(blockFirstLineMetrics(edit.document()->findBlockByNumber(2), metrics));
    EXPECT_EQ(metrics.firstLinePointSize, 0);
    EXPECT_EQ(metrics.blockPointSize, 16);

    QTextCursor plain(edit.document());
    plain.movePosition(QTextCursor::End);
    plain.insertBlock(QTextBlockFormat());
    plain.setBlockFormat(QTextBlockFormat());
    // A block outside any list has no marker to measure and is refused.
    EXPECT_FALSE(blockFirstLineMetrics(plain.block(), metrics));
}

TEST_F(ListMarkerTest, PaintingSchedulesOneSyncForOutdatedSizes)
{
    QTextCursor c = newItem(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("later"), sized(22));
    // repaint() paints at once without returning to the event loop, so a sync it schedules cannot
    // have run by the next check.
    edit.viewport()->repaint();
    EXPECT_NE(blockSize(0), 22); // painting never changes the document
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(blockSize(0), 22);
}

TEST_F(ListMarkerTest, TallPictureHidesTheStandardBulletAndPaintsItsOwn)
{
    const QTextListFormat::Style styles[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                             QTextListFormat::ListSquare};
    for (const QTextListFormat::Style style : styles) {
        QTextCursor c = newItem(style);
        c.insertText(QStringLiteral("pic "), sized(12));
        insertPicture(c, 60);
    }
    QTextCursor low = newItem(QTextListFormat::ListDisc);
    low.insertText(QStringLiteral("small "), sized(12));
    insertPicture(low, 16);
    edit.syncListMarkerSizes();

    ListMarkerMetrics marker;
    ASSERT_TRUE(listMarkerMetrics(&edit, edit.document()->findBlockByNumber(0), marker));
    EXPECT_TRUE(marker.hidden);
    // The standard bullet is hidden by shrinking the block's font size, not by leaving the list.
    EXPECT_DOUBLE_EQ(blockSize(0), kHiddenMarkerPointSize);
    ASSERT_TRUE(listMarkerMetrics(&edit, edit.document()->findBlockByNumber(3), marker));
    EXPECT_FALSE(marker.hidden);
    EXPECT_DOUBLE_EQ(blockSize(3), 12);

    const QImage shot = edit.viewport()->grab().toImage();
    saveTestShot(&edit, QStringLiteral("note_list_markers"));
    const QColor text = edit.viewport()->palette().color(QPalette::Text);
    for (int i = 0; i < 3; ++i) {
        const QTextBlock block = edit.document()->findBlockByNumber(i);
        const QTextLine line = block.layout()->lineAt(0);
        QTextCursor at(edit.document());
        at.setPosition(block.position() + line.textStart());
        const QRect caret = edit.cursorRect(at);
        QFont font;
        font.setPointSizeF(12);
        const QFontMetrics fm(font, edit.viewport());
        // Works out where the painted bullet should be: a third of the font height wide, one space
        // left of the text, and centred on the 12 point text, not on the line that the picture
        // stretches. With height 18, ascent 14, line ascent 60 and caret top 0, d is 6 and top is
        // 60 - 14 + 9 - 3 = 52.
        const int d = std::max(1, fm.height() / 3);
        const int left = caret.left() - d - fm.horizontalAdvance(QLatin1Char(' '));
        const int top = qRound(caret.top() + line.ascent() - fm.ascent() + fm.height() / 2.0 - d / 2.0);
        const QPoint centre(left + d / 2, top + d / 2);
        const QPoint corner(left, top);
        auto dark = [&](const QPoint &p) { return shot.pixelColor(p).lightness() < 128; };
        // The pixel checks tell dark from light, so they mean something only while the text colour
        // is dark.
        ASSERT_LT(text.lightness(), 128);
        switch (i) {
        case 0: // disc: a filled circle, its corner left blank
            EXPECT_TRUE(dark(centre));
            break;
        case 1: // circle: only the outline
            EXPECT_FALSE(dark(centre));
            // Rounding can move the outline by a pixel, so either of two rows will do.
            EXPECT_TRUE(dark(QPoint(left + d / 2, top)) || dark(QPoint(left + d / 2, top + 1)));
            break;
        default: // square: filled to its corners
            EXPECT_TRUE(dark(centre));
            EXPECT_TRUE(dark(corner + QPoint(0, 0)));
            break;
        }
    }
}

} // namespace

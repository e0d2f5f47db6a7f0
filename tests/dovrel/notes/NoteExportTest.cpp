/*
 * Compares the Markdown and plain text made from a note document with exact expected strings, and
 * checks what is written to disk. Simple Markdown cases go from HTML through one helper; others
 * build the document with a cursor where the formats or list indents matter. The picture and file
 * cases run in the notes test environment, because they store pictures and write files. There the
 * order counts: links are compared first without and then with copies in the export folder, as the
 * copies change the result.
 */
#include "NotesTestEnv.h"

#include "dovrel/notes/NoteExport.h"
#include "dovrel/notes/NoteImages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

using notestest::NotesEnvTest;

// The HTML is parsed into a document first, so the converter sees text fragments with formats, not
// tags. With no export folder, a stored picture links to its own file path.
QString markdownOf(const QString &html, const QString &exportDir = QString())
{
    QTextDocument doc;
    doc.setHtml(html);
    return noteToMarkdown(&doc, exportDir);
}

// Reads raw bytes, so encoding and line ends are compared exactly. A file that cannot be opened
// looks like an empty one, which is why the callers expect non-empty content.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(NoteMarkdownTest, GoldensFromHtml)
{
    struct Case {
        const char *html;
        const char *markdown;
    };
    // In the strike-through row the two blanks before "it" come out as one, and the blank after it
    // stays at the end of the output, outside the marks.
    const Case cases[] = {
        // Emphasis hugs the word; the blank stays outside the marks.
        {"<b>bold </b>word", "**bold** word"},
        // Underline inside italic inside bold.
        {"<b><i><u>all</u></i></b>", "***<u>all</u>***"},
        {"<s>gone</s> <i> it </i>", "~~gone~~ *it* "},
        {"<span style=\"color:#ff0000;background-color:#00ff00\">c</span>",
         "<span style=\"color:#ff0000;background-color:#00ff00;\">c</span>"},
        // Escapes: * [ \ ] ` get a backslash, < becomes &lt;, > stays.
        {"a*b [c] \\ `d` &lt;e&gt; f", "a\\*b \\[c\\] \\\\ \\`d\\` &lt;e> f"},
        // A hard break inside bold keeps its white space inside the marks.
        {"<b>one<br />two </b>", "**one  \ntwo **"},
        // Lists: "- " for every style, two blanks per deeper level, one blank
        // line before the paragraph that follows.
        {"<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul><p>after</p>", "- a\n- b\n  - c\n\nafter"},
        {"<ol><li>one</li><li>two</li></ol>", "- one\n- two"},
        {"<p>x</p><p>y</p>", "x\n\ny"},
        // Icon glyph runs become one placeholder each.
        {"\xee\x9c\x80\xee\x9c\x81 and \xee\x9c\x80x\xee\x9c\x81", "[icon] and [icon]x[icon]"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(markdownOf(QString::fromUtf8(c.html)).toStdString(), std::string(c.markdown)) << c.html;
    }
}

TEST(NoteMarkdownTest, EmptyParagraphsLeaveOneBlankLineAndNoFinalLineFeed)
{
    QTextDocument doc;
    // Each line feed starts a new paragraph, giving three empty ones between the words and two at
    // the end. The three shrink to one blank line and the last two vanish.
    doc.setPlainText(QStringLiteral("first\n\n\n\nsecond\n\n"));
    EXPECT_EQ(noteToMarkdown(&doc, QString()), QStringLiteral("first\n\nsecond"));
    EXPECT_TRUE(noteToMarkdown(nullptr, QString()).isEmpty());
}

TEST(NoteMarkdownTest, BoldLinkPutsTheLinkInsideTheMarks)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat link;
    link.setAnchor(true);
    // The underscore checks that the address goes into the link without escaping.
    link.setAnchorHref(QStringLiteral("https://example.com/a_b"));
    link.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("see"), link);
    // The blank carries a default format, which ends both the link and the bold before the next
    // word.
    cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    QTextCharFormat emptyTarget;
    // An anchor without an address is no link, so its text must come out bare.
    emptyTarget.setAnchor(true);
    cursor.insertText(QStringLiteral("plain"), emptyTarget);
    EXPECT_EQ(noteToMarkdown(&doc, QString()), QStringLiteral("**[see](https://example.com/a_b)** plain"));
}

TEST(NoteMarkdownTest, ListIndentIsRelativeToTheShallowestItem)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextListFormat deep;
    // Indent 3 is one level below the shallowest indent, 2, so this item gets (3 - 2) * 2 = 2
    // blanks. Counting from zero would push both items to the right.
    deep.setIndent(3);
    deep.setStyle(QTextListFormat::ListDecimal);
    cursor.insertList(deep);
    cursor.insertText(QStringLiteral("three"));
    // The default block format takes the new paragraph out of the first list, so that createList
    // can start a separate one.
    cursor.insertBlock(QTextBlockFormat());
    QTextListFormat shallow;
    shallow.setIndent(2);
    cursor.createList(shallow);
    cursor.insertText(QStringLiteral("two"));
    EXPECT_EQ(noteToMarkdown(&doc, QString()).toStdString(), "  - three\n- two");
}

TEST_F(NotesEnvTest, PictureLinksWithAndWithoutCopies)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString ref = saveNoteImage(image);
    ASSERT_FALSE(ref.isEmpty());
    const QString name = QFileInfo(noteImagePath(ref)).fileName();
    // The second reference climbs out of the picture folder and resolves to no file, so its link
    // must stay as written in every variant below.
    const QString html = QStringLiteral("<p>pic <img src=\"%1\" width=\"32\" height=\"16\" /> "
                                        "<img src=\"noteimg:../nope.png\" /></p>")
                             .arg(ref);

    const QString exportDir = QString::fromStdString(env().root()) + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(exportDir));
    // Nothing has been copied yet, so the link leads from the export folder back to the stored
    // picture.
    EXPECT_EQ(markdownOf(html, exportDir),
              QStringLiteral("pic ![图片](%1) ![图片](noteimg:../nope.png)")
                  .arg(QDir(exportDir).relativeFilePath(noteImagePath(ref))));

    QTextDocument doc;
    doc.setHtml(html);
    // Once the copy exists, the same document links to note_images/ instead. The unresolvable
    // reference does not make the copying fail.
    ASSERT_TRUE(copyNoteImagesForExport(exportDir, collectNoteImageRefs(doc.toHtml())));
    EXPECT_EQ(noteToMarkdown(&doc, exportDir),
              QStringLiteral("pic ![图片](note_images/%1) ![图片](noteimg:../nope.png)").arg(name));
    // Without an export folder the copy made above plays no part, and the link is the stored
    // file's path again.
    EXPECT_EQ(markdownOf(html), QStringLiteral("pic ![图片](%1) ![图片](noteimg:../nope.png)")
                                    .arg(noteImagePath(ref)));
}

TEST_F(NotesEnvTest, PlainTextExportWritesUtf8WithPlaceholders)
{
    QTextDocument doc;
    // The picture was never stored, which shows that its placeholder needs no file. The two icon
    // glyphs in a row give one placeholder, and both the hard break and the paragraph end become a
    // single line feed.
    doc.setHtml(QString::fromUtf8("<p>便签 <img src=\"noteimg:x.png\" /> \xee\x9c\x80\xee\x9c\x81!</p>"
                                  "<p>line<br />break</p>"));
    const QString path = QString::fromStdString(env().path("plain.txt"));
    QString error;
    ASSERT_TRUE(exportNotePlainText(path, &doc, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(path), QString::fromUtf8("便签 [图片] [icon]!\nline\nbreak").toUtf8());

    // An existing longer file is truncated.
    QTextDocument shorter;
    shorter.setPlainText(QStringLiteral("ok"));
    ASSERT_TRUE(exportNotePlainText(path, &shorter));
    EXPECT_EQ(fileBytes(path), QByteArray("ok"));

    EXPECT_FALSE(exportNotePlainText(path, nullptr));
    // The parent folders do not exist and are not created for the caller, so the write fails and
    // fills in the error text.
    const QString bad = QString::fromStdString(env().root()) + QStringLiteral("/missing/dir/x.md");
    EXPECT_FALSE(writeTextFile(bad, QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(NoteMarkdownTest, TextHelpers)
{
    // The underscore and the closing angle bracket pass through; only the opening bracket, the
    // star and the backtick change.
    EXPECT_EQ(escapeMarkdownText(QStringLiteral("<a>*_`")), QStringLiteral("&lt;a>\\*_\\`"));
    EXPECT_EQ(iconRunsToPlaceholder(QString::fromUtf8("\xef\xa3\xbf" "a" "\xee\x80\x80")),
              QStringLiteral("[icon]a[icon]"));
    // A character outside the icon range comes back unchanged.
    EXPECT_EQ(iconRunsToPlaceholder(QString::fromUtf8("\xef\xa4\x80")), QString::fromUtf8("\xef\xa4\x80"));
}

} // namespace

/*
 * Checks how label text is wrapped, measured and placed below an icon. The wrapping tests call
 * wrapLabelLines directly and compare the pieces of text it returns, while the measuring and
 * layout tests compare sizes and rectangles with multiples of one line height. Those heights come
 * from the font at run time, so the expectations hold whatever metrics the installed font has. The
 * tests share no state, only the small helpers that build fonts and cut out lines.
 */
#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/labels/LabelRender.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>

namespace {

QFont measureFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

int measureLineHeight()
{
    // The height is taken from the font that iconTitleHFont returns, not from the plain QFont,
    // because the expected label heights are whole multiples of that one.
    return QFontMetrics(iconTitleHFont(measureFont())).height();
}

TEST(LabelMeasureTest, MeasuresWrappedHeight)
{
    const QFont font = measureFont();
    const int line = measureLineHeight();
    struct Case {
        QString text;
        int width;
        int height;
        bool edit;
        QSize expected;
    };
    const QString word = QStringLiteral("Documents");
    const QString longWord = QStringLiteral("Averyveryverylongfilenamewithoutblanks");
    const QString sentence = QStringLiteral("one two three four five six seven eight");
    // The line count comes from the wrapper itself, so the case below checks that measuring and
    // wrapping agree. At least three lines are needed, or the case capped at two lines would cut
    // nothing.
    const int sentenceLines = wrapLabelLines(sentence, font, 60, false).lines.size();
    ASSERT_GE(sentenceLines, 3);
    // The expected width is the width of the box, not of the text: "Documents" in a box of 200
    // gives 200. An empty text or a zero side gives an empty size.
    const Case cases[] = {
        {QString(), 70, 100, false, QSize(0, 0)},
        {word, 0, 100, false, QSize(0, 0)},
        {word, 70, 0, false, QSize(0, 0)},
        {word, 200, 100, false, QSize(200, line)},
        {sentence, 60, 4096, false, QSize(60, sentenceLines * line)},
        {sentence, 60, line * 2, false, QSize(60, line * 2)},
        // A word wider than the box stays on one line unless broken anywhere.
        {longWord, 50, 4096, false, QSize(50, line)},
        {QStringLiteral("a\nb"), 70, 4096, false, QSize(70, 2 * line)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(measureLabelText(c.text, c.width, c.height, font, c.edit), c.expected) << c.text.toStdString();
    }
    // The same long word, with breaking anywhere switched on, now takes more than one line.
    EXPECT_GT(measureLabelText(longWord, 50, 4096, font, true).height(), line);
}

// A font where every character is one cell wide, so that a width reads as a count of characters.
QFont monoFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    return font;
}

QStringList wrappedLines(const QString &text, int columns, bool breakAnywhere)
{
    const QFont font = monoFont();
    const qreal cell = QFontMetricsF(iconTitleHFont(font)).horizontalAdvance(QLatin1Char('x'));
    // Rounding up keeps the last column: with a cell of 7.25, 10 columns need 72.5, and a plain
    // cast to 72 would push the tenth character out. The extra fraction of a pixel is too little
    // for another character.
    const LabelLines wrapped = wrapLabelLines(text, font, int(std::ceil(columns * cell)), breakAnywhere);
    QStringList out;
    for (const LabelLine &line : wrapped.lines) {
        // Start and length index the text held in the result. Blanks dropped at a break belong to
        // no line, so they don't show up here.
        out << wrapped.text.mid(line.start, line.length);
    }
    return out;
}

// Names break where a reader expects: blanks, hyphens, before the extension's
// dot; a word is cut only when it alone is longer than the line.
TEST(LabelMeasureTest, NamesBreakAtBlanksHyphensAndBeforeTheExtension)
{
    struct Row {
        const char *why;
        const char *text;
        int columns;
        bool breakAnywhere;
        QStringList lines;
    };
    // Worked example: in 12 columns "photo-of-" takes 9, and adding "the-" would make 13, so the
    // line ends there; the rest, "the-day.jpeg", fills exactly 12.
    const Row rows[] = {
        {"the hyphen, not inside the year", "budget-2025.xlsx", 10, true, {"budget-", "2025.xlsx"}},
        {"a name that fits stays whole", "budget-2025.xlsx", 16, true, {"budget-2025.xlsx"}},
        {"the blank before the hyphen or the dot", "annual report 2025.xlsx", 16, true, {"annual report", "2025.xlsx"}},
        {"the last hyphen that fits", "photo-of-the-day.jpeg", 12, true, {"photo-of-", "the-day.jpeg"}},
        {"before the extension's dot", "holiday.jpeg", 8, true, {"holiday", ".jpeg"}},
        {"only the last dot is the extension's", "v1.2.tar", 6, true, {"v1.2", ".tar"}},
        {"a leading hyphen is no break", "-notes.txt", 7, true, {"-notes", ".txt"}},
        {"a leading dot is no extension", ".bashrc", 4, true, {".bas", "hrc"}},
        {"a word longer than the line is cut, then the dot again", "Averyveryverylongname.txt", 8, true,
         {"Averyver", "yverylon", "gname", ".txt"}},
        {"without breaking anywhere the long word stays whole", "Averyveryverylongname.txt", 8, false,
         {"Averyveryverylongname", ".txt"}},
        {"a short word is never cut", "ab Averyverylongword", 8, true, {"ab", "Averyver", "ylongwor", "d"}},
        {"blanks end the line and are not kept", "my  notes.txt", 5, true, {"my", "notes", ".txt"}},
        {"line feeds always break", "a\nb-c", 10, true, {"a", "b-c"}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(wrappedLines(QString::fromUtf8(row.text), row.columns, row.breakAnywhere), row.lines) << row.why;
    }
}

// Chinese names still break between characters, every line within the width.
TEST(LabelMeasureTest, IdeographsBreakBetweenCharacters)
{
    const QFont font = measureFont();
    const QString name = QStringLiteral("二零二五年度预算汇总表格.xlsx");
    const int width = 60;
    const LabelLines wrapped = wrapLabelLines(name, font, width, true);
    ASSERT_GE(wrapped.lines.size(), 2);
    QString joined;
    for (const LabelLine &line : wrapped.lines) {
        EXPECT_LE(line.width, width);
        EXPECT_GT(line.length, 0);
        joined += wrapped.text.mid(line.start, line.length);
    }
    // The name has no blanks to drop, so the joined lines must give back every character once and
    // in order.
    EXPECT_EQ(joined, name);
}

TEST(LabelMeasureTest, LayoutLabelRectLimitsLines)
{
    const QFont font = measureFont();
    const int line = measureLineHeight();
    const QRect cell(100, 200, 80, 100);
    const QRect icon(116, 207, 48, 48);
    const QString many = QStringLiteral("one two three four five six seven eight nine ten");
    QRect out;
    QString text;

    ASSERT_TRUE(layoutLabelRect(font, cell, icon, many, out, text, 3, 2));
    EXPECT_EQ(text, many);
    // QRect::bottom() is 207 + 48 - 1 = 254, so the label starts at 257. It is inset by 2 on both
    // sides: 80 - 4 = 76 wide. The line limit caps the rectangle, while the returned text stays
    // whole.
    EXPECT_EQ(out, QRect(102, icon.bottom() + 3, 76, 2 * line));

    ASSERT_TRUE(layoutLabelRect(font, cell, icon, many, out, text, 3, 0));
    EXPECT_EQ(out.topLeft(), QPoint(102, icon.bottom() + 3));
    EXPECT_GT(out.height(), 2 * line); // every line, even past the cell

    ASSERT_TRUE(layoutLabelRect(font, cell, icon, QStringLiteral("Doc"), out, text, 3, 2));
    EXPECT_EQ(out.height(), line);

    // No room below the icon: an empty rectangle at the label's top.
    const QRect shallow(100, 200, 80, 50);
    // This cell ends at y = 249, above the label's top at 257.
    EXPECT_FALSE(layoutLabelRect(font, shallow, icon, many, out, text, 3, 2));
    // Corners are inclusive, so a bottom right one less than the top left in both directions gives
    // width and height 0.
    EXPECT_EQ(out, QRect(QPoint(102, icon.bottom() + 3), QPoint(101, icon.bottom() + 2)));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(text, many);
    // An empty text is refused even where there is room.
    EXPECT_FALSE(layoutLabelRect(font, cell, icon, QString(), out, text, 3, 2));
}

} // namespace

#include "dovrel/items/labels/LabelMeasure.h"
#include "dovrel/items/labels/LabelRender.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace {

QFont measureFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

int measureLineHeight()
{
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
    const int sentenceLines = wrapLabelLines(sentence, font, 60, false).lines.size();
    ASSERT_GE(sentenceLines, 3);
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
    EXPECT_GT(measureLabelText(longWord, 50, 4096, font, true).height(), line);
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
    EXPECT_EQ(out, QRect(102, icon.bottom() + 3, 76, 2 * line));

    ASSERT_TRUE(layoutLabelRect(font, cell, icon, many, out, text, 3, 0));
    EXPECT_EQ(out.topLeft(), QPoint(102, icon.bottom() + 3));
    EXPECT_GT(out.height(), 2 * line); // every line, even past the cell

    ASSERT_TRUE(layoutLabelRect(font, cell, icon, QStringLiteral("Doc"), out, text, 3, 2));
    EXPECT_EQ(out.height(), line);

    // No room below the icon: an empty rectangle at the label's top.
    const QRect shallow(100, 200, 80, 50);
    EXPECT_FALSE(layoutLabelRect(font, shallow, icon, many, out, text, 3, 2));
    EXPECT_EQ(out, QRect(QPoint(102, icon.bottom() + 3), QPoint(101, icon.bottom() + 2)));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(text, many);
    EXPECT_FALSE(layoutLabelRect(font, cell, icon, QString(), out, text, 3, 2));
}

} // namespace

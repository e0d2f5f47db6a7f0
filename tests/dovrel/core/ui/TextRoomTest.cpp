// A text measured once for its place and for its elision.
#include "dovrel/core/ui/TextRoom.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// At its own room a text is never elided, one pixel less always is, and an
// elided text never needs more room than it was given; for names whose
// widths have a fraction and fonts and sizes of every kind.
TEST(TextRoomMeasureTest, ATextFitsItsOwnRoomAndNoLess)
{
    int fractional = 0;
    for (const char *family : {"DejaVu Sans", "WenQuanYi Micro Hei"}) {
        for (int pixels : {11, 15, 19, 23, 30}) {
            for (const QString &text : {QString::fromUtf8("IT之家"), QStringLiteral("Trending"), QString::fromUtf8("少数派")}) {
                QFont font{QString::fromLatin1(family)};
                font.setPixelSize(pixels);
                font.setWeight(57);
                const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
                fractional += advance != std::floor(advance);
                const int room = textRoom(font, text);
                const std::string where = QStringLiteral("%1 %2px %3").arg(family).arg(pixels).arg(text).toStdString();
                EXPECT_GE(room, advance) << where;
                EXPECT_LT(room, advance + 1) << where;
                EXPECT_EQ(elidedToRoom(font, text, room), text) << where;
                const QString cut = elidedToRoom(font, text, room - 1);
                EXPECT_NE(cut, text) << where;
                EXPECT_LE(textRoom(font, cut), room - 1) << where;
            }
        }
    }
    EXPECT_GT(fractional, 0);
    EXPECT_EQ(textRoom(QFont(), QString()), 0);
    EXPECT_EQ(elidedToRoom(QFont(), QStringLiteral("abc"), 0), QString());
}

} // namespace

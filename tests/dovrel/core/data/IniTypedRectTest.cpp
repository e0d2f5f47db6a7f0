// Typed rectangles of the settings text whose numbers cannot make a rectangle.
#include "dovrel/core/data/IniText.h"

#include <gtest/gtest.h>

#include <QRect>

namespace {

TEST(IniTypedRect, RectangleWhoseFarEdgesPass32BitsStaysItsText)
{
    const struct {
        const char *line;
        const char *kept; // the text the value stays, or null for a rectangle
        QRect rect;
    } cases[] = {
        {"r=@Rect(1 2 3 4)", nullptr, QRect(1, 2, 3, 4)},
        // The right edge is the largest 32-bit number but one: still a rectangle.
        {"r=@Rect(2147483646 0 1 1)", nullptr, QRect(2147483646, 0, 1, 1)},
        // left + width passes 32 bits on the way to the right edge.
        {"r=@Rect(2147483647 0 1 0)", "@Rect(2147483647 0 1 0)", {}},
        {"r=@Rect(2147483647 0 100 100)", "@Rect(2147483647 0 100 100)", {}},
        {"r=@Rect(0 -2147483648 1 -1)", "@Rect(0 -2147483648 1 -1)", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QSettings::SettingsMap map = IniText::read(QByteArray(c.line) + "\nz=2\n");
        ASSERT_TRUE(map.contains(QStringLiteral("r")));
        if (c.kept) {
            EXPECT_EQ(map.value(QStringLiteral("r")), QVariant(QString::fromLatin1(c.kept)));
        } else {
            EXPECT_EQ(map.value(QStringLiteral("r")).toRect(), c.rect);
        }
        EXPECT_EQ(map.value(QStringLiteral("z")), QVariant(QStringLiteral("2")));
    }
}

} // namespace

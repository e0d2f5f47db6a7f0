// The row zones shared by clicks and painting, worked out by hand for two
// scales, three depths and every combination of what a row shows.
#include "dovrel/todo/list/TodoRowZones.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace {

struct RowZonesCase {
    const char *name;
    double scale;
    QRect row;
    int depth;
    TodoRowFlags flags;
    QRect check, expander, repeat, title, remove, due, file, note, priority;
};

// Writes a rectangle as "(x,y wxh)", the order of the QRect arguments in the table, so a failing
// check can be compared with its row directly.
std::string rowZonesText(const QRect &r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

TEST(TodoRowZonesTest, EveryZoneAtBothScales)
{
    // The flags stand for subtasks, repeat and file, in that order. Positions run in from both
    // ends: at scale 1 a depth step adds 24, so the check box moves from 8 to 32 and 56, while the
    // title ends 6 before the due zone, 29 + 258 = 287 = 293 - 6. In the narrow row that would
    // leave 37 - 29 = 8 px, so the 20 px minimum applies and the title runs into the due zone.
    const RowZonesCase cases[] = {
        {"plain, scale 1", 1.0, QRect(0, 0, 400, 30), 0, {false, false, false},
         QRect(8, 8, 14, 14), QRect(26, 8, 10, 10), QRect(25, 8, 14, 14), QRect(29, 0, 258, 30),
         QRect(377, 7, 16, 16), QRect(293, 0, 78, 30), QRect(271, 7, 16, 16), QRect(272, 7, 16, 16),
         QRect(-2, 0, 7, 30)},
        {"depth 1, subtasks only, scale 1", 1.0, QRect(0, 30, 400, 30), 1, {true, false, false},
         QRect(32, 38, 14, 14), QRect(50, 38, 10, 10), QRect(63, 38, 14, 14), QRect(63, 30, 224, 30),
         QRect(377, 37, 16, 16), QRect(293, 30, 78, 30), QRect(271, 37, 16, 16), QRect(272, 37, 16, 16),
         QRect(-2, 30, 7, 30)},
        {"depth 2, subtasks, repeat and file, scale 1", 1.0, QRect(0, 0, 400, 30), 2, {true, true, true},
         QRect(56, 8, 14, 14), QRect(74, 8, 10, 10), QRect(87, 8, 14, 14), QRect(104, 0, 183, 30),
         QRect(377, 7, 16, 16), QRect(293, 0, 78, 30), QRect(271, 7, 16, 16), QRect(253, 7, 16, 16),
         QRect(-2, 0, 7, 30)},
        {"narrow row keeps 20 px of title", 1.0, QRect(0, 0, 150, 30), 0, {false, false, false},
         QRect(8, 8, 14, 14), QRect(26, 8, 10, 10), QRect(25, 8, 14, 14), QRect(29, 0, 20, 30),
         QRect(127, 7, 16, 16), QRect(43, 0, 78, 30), QRect(21, 7, 16, 16), QRect(22, 7, 16, 16),
         QRect(-2, 0, 7, 30)},
        {"depth 1, subtasks only, scale 1.5", 1.5, QRect(0, 45, 600, 45), 1, {true, false, false},
         QRect(48, 57, 21, 21), QRect(76, 57, 15, 15), QRect(96, 57, 21, 21), QRect(96, 45, 335, 45),
         QRect(566, 55, 24, 24), QRect(440, 45, 117, 45), QRect(407, 55, 24, 24), QRect(409, 55, 24, 24),
         QRect(-2, 45, 9, 45)},
        {"depth 1, repeat and file, scale 1.5", 1.5, QRect(0, 45, 600, 45), 1, {false, true, true},
         QRect(48, 57, 21, 21), QRect(76, 57, 15, 15), QRect(74, 57, 21, 21), QRect(100, 45, 331, 45),
         QRect(566, 55, 24, 24), QRect(440, 45, 117, 45), QRect(407, 55, 24, 24), QRect(380, 55, 24, 24),
         QRect(-2, 45, 9, 45)},
        {"depth 0, subtasks and repeat, scale 1.5", 1.5, QRect(10, 0, 600, 45), 0, {true, true, false},
         QRect(22, 12, 21, 21), QRect(50, 12, 15, 15), QRect(70, 12, 21, 21), QRect(96, 0, 345, 45),
         QRect(576, 10, 24, 24), QRect(450, 0, 117, 45), QRect(417, 10, 24, 24), QRect(419, 10, 24, 24),
         QRect(8, 0, 9, 45)},
    };
    for (const RowZonesCase &c : cases) {
        // Puts the row's name into the message of a failing check, since the nine comparisons
        // below are the same lines for every row.
        SCOPED_TRACE(c.name);
        const TodoRowZones z = todoRowZones(c.row, c.scale, c.depth, c.flags);
        EXPECT_EQ(z.check, c.check) << rowZonesText(z.check);
        EXPECT_EQ(z.expander, c.expander) << rowZonesText(z.expander);
        EXPECT_EQ(z.repeat, c.repeat) << rowZonesText(z.repeat);
        EXPECT_EQ(z.title, c.title) << rowZonesText(z.title);
        EXPECT_EQ(z.remove, c.remove) << rowZonesText(z.remove);
        EXPECT_EQ(z.due, c.due) << rowZonesText(z.due);
        EXPECT_EQ(z.file, c.file) << rowZonesText(z.file);
        EXPECT_EQ(z.note, c.note) << rowZonesText(z.note);
        EXPECT_EQ(z.priority, c.priority) << rowZonesText(z.priority);
    }
}

TEST(TodoRowZonesTest, ScaledSizesRoundHalvesAwayFromZero)
{
    // 7.5 becomes 8 and, below, 4.5 becomes 5, where rounding halves to even would give 4. The
    // -7.5 has to become -8, which adding a half and flooring would turn into -7.
    EXPECT_EQ(todoScaled(5, 1.5), 8);
    EXPECT_EQ(todoScaled(1.4, 1.0), 1);
    EXPECT_EQ(todoScaled(3, 1.5), 5);
    EXPECT_EQ(todoScaled(-5, 1.5), -8);
}

TEST(TodoRowZonesTest, TheDueZoneHoldsAWholeDateInEveryRowFont)
{
    for (double scale : {1.0, 1.5}) {
        for (int pixels : {11, 12, 13, 15, 18, 22}) {
            QFont font;
            // The font grows with the scale too, so 11 px at scale 1.5 is 16.5, rounded to 17.
            font.setPixelSize(todoScaled(pixels, scale));
            TodoRowFlags flags;
            flags.dueRoom = todoDueRoom(font, scale);
            // The usual due width, 78 or 117 px, is a lower limit; a larger font may only widen
            // it.
            EXPECT_GE(flags.dueRoom, todoScaled(78, scale));
            const TodoRowZones z = todoRowZones(QRect(0, 0, todoScaled(400, scale), todoScaled(30, scale)), scale, 0,
                                                flags);
            QFont smaller = font;
            // The text is measured one pixel below the row font, with 9 as the floor. The smallest
            // font here is 11, giving 10, so the floor isn't reached.
            smaller.setPixelSize(std::max(font.pixelSize() - 1, 9));
            const QFontMetrics fm(smaller);
            const QString text = QStringLiteral("12-15 18:30");
            // The painting elides to the zone less the pill's padding.
            EXPECT_EQ(fm.elidedText(text, Qt::ElideRight, z.due.width() - 2 * todoScaled(7, scale)), text)
                << "scale " << scale << ", " << pixels << " px";
            // The wider due zone takes its room from the title, which still has to keep its
            // minimum.
            EXPECT_GE(z.title.width(), 20);
        }
    }
}

} // namespace

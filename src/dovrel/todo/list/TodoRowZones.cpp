#include "dovrel/todo/list/TodoRowZones.h"

#include "dovrel/core/ui/TextRoom.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

int todoScaled(double n, double scale)
{
    return static_cast<int>(std::lround(n * scale));
}

namespace {

// A size x size square at `left`, centred vertically in the row.
QRect centredSquare(const QRect &row, int left, int size)
{
    return QRect(left, row.top() + (row.height() - size) / 2, size, size);
}

} // namespace

int todoDueRoom(const QFont &font, double scale)
{
    // The same shrinking as in paintDue; the two have to stay in step.
    QFont smaller = font;
    if (smaller.pixelSize() > 0) {
        smaller.setPixelSize(std::max(smaller.pixelSize() - 1, 9));
    } else {
        smaller.setPointSizeF(std::max(smaller.pointSizeF() - 1.0, 8.0));
    }
    // Digits of one font are as wide as each other; the widest day and hour stand for every date.
    const int text = textRoom(smaller, QStringLiteral("12-28 08:00"));
    // Adds both paddings and 2 spare pixels. At scale 1 a 70 pixel text needs 86, while a 50 pixel
    // one stays at the minimum of 78.
    return std::max(todoScaled(78, scale), text + 2 * todoScaled(7, scale) + todoScaled(2, scale));
}

TodoRowZones todoRowZones(const QRect &row, double scale, int depth, const TodoRowFlags &flags)
{
    const auto S = [scale](double n) { return todoScaled(n, scale); };
    const int L = row.left();
    const int T = row.top();
    const int H = row.height();
    const int right = row.right();
    const int indent = L + S(8) + depth * S(24);

    TodoRowZones z;
    z.check = centredSquare(row, indent, S(14));
    z.expander = QRect(indent + S(14) + S(5) - 1, T + (H - S(14)) / 2, S(10), S(10));
    // Each icon present pushes the next part right. At scale 1 and indent 8 the title starts at 29
    // with no icons, at 39 with an expander and at 56 with a repeat icon as well.
    const int repeatLeft = flags.hasChildren ? z.expander.right() + S(4) : indent + S(14) + S(4) - 1;
    z.repeat = centredSquare(row, repeatLeft, S(14));

    int titleLeft = indent + S(14) + S(8) - 1;
    if (flags.hasChildren) {
        titleLeft = z.expander.right() + S(4);
    }
    if (flags.hasRepeat) {
        titleLeft = z.repeat.right() + S(4);
    }
    const int dueWidth = std::max(flags.dueRoom, S(78));
    // Reserves the due and delete zones with their gaps, but not the file and note icons; paint
    // shortens the title for those.
    const int available = right - titleLeft - dueWidth - S(16) - 3 * S(6);
    z.title = QRect(titleLeft, T, available > 20 ? available : 20, H);

    const int removeRight = right - S(6) - 1;
    z.remove = centredSquare(row, removeRight - S(16) + 1, S(16));
    const int dueRight = right - S(6) - S(16) - S(6) - 1;
    z.due = QRect(dueRight - dueWidth + 1, T, dueWidth, H);
    const int fileRight = z.due.left() - S(6) - 1;
    z.file = centredSquare(row, fileRight - S(16) + 1, S(16));
    // A file icon moves the note left. With the due zone at 300 and scale 1 the note ends at 294
    // without a file and at 275 with one.
    const int noteRight =
        flags.hasFile ? z.due.left() - S(6) - S(16) - S(2) - 1 : z.due.left() - S(6) + S(2) - 2;
    z.note = centredSquare(row, noteRight - S(16) + 1, S(16));
    z.priority = QRect(QPoint(L - 2, T), QPoint(L + S(4), row.bottom()));
    return z;
}

/*
 * Holds the shared paint settings, badge pictures, pen and brushes as function-local statics, each
 * built at its first use. The flags and pictures are returned as writable references, so assigning
 * to the call's result changes them for all users.
 */
#include "dovrel/items/grid/DeskPaintState.h"

namespace {

QBrush whiteBrush(int alpha)
{
    return QBrush(QColor(255, 255, 255, alpha), Qt::SolidPattern);
}

} // namespace

bool &expandSelectedLabel()
{
    static bool value = true;
    return value;
}

bool &showSelectBadge()
{
    static bool value = true;
    return value;
}

// The badges are never destroyed: a picture must not be freed after the application.
QPixmap &badgeHoverPixmap()
{
    static auto *pixmap = new QPixmap;
    return *pixmap;
}

QPixmap &badgeSelectedPixmap()
{
    static auto *pixmap = new QPixmap;
    return *pixmap;
}

const QPen &whiteItemPen()
{
    static const QPen pen(QBrush(Qt::white), 1, Qt::SolidLine);
    return pen;
}

const QBrush &hoverItemBrush()
{
    static const QBrush brush = whiteBrush(0x38);
    return brush;
}

const QBrush &selectedItemBrush()
{
    static const QBrush brush = whiteBrush(0x60);
    return brush;
}

// Slightly fainter than the plain selected brush: alpha 90 against 96.
const QBrush &selectedHoverItemBrush()
{
    static const QBrush brush = whiteBrush(0x5a);
    return brush;
}

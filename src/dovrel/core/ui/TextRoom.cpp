#include "dovrel/core/ui/TextRoom.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

int textRoom(const QFont &font, const QString &text)
{
    return text.isEmpty() ? 0 : static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString elidedToRoom(const QFont &font, const QString &text, int width)
{
    if (textRoom(font, text) <= width) {
        return text;
    }
    // A fractional width no wider than the whole-pixel room: its room fits too.
    return width <= 0 ? QString() : QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

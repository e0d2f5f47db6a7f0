/*
 * Supplies the colours for desktop boxes and works out the background to paint, preferring a
 * stored palette index over the active theme's colour. Both routes turn a transparency percentage
 * into alpha with the same result.
 */
#include "dovrel/core/theme/BoxPalettes.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/ThemeManager.h"

#include <algorithm>

const QList<QColor> &backgroundPalette()
{
    static const QList<QColor> palette = {
        QColor(QRgb(0x000000)), QColor(QRgb(0xEB6401)), QColor(QRgb(0xD8A508)), QColor(QRgb(0xFFF002)), QColor(QRgb(0x8FC420)),
        QColor(QRgb(0x22AE35)), QColor(QRgb(0x019E94)), QColor(QRgb(0xE50178)), QColor(QRgb(0x1FBDDF)), QColor(QRgb(0x8CA5E8)),
        QColor(QRgb(0x01479D)), QColor(QRgb(0xFF0101)), QColor(QRgb(0x7F013F)), QColor(QRgb(0x8757A0)),
    };
    return palette;
}

// Returned by non-const reference: what a caller inserts is seen by later callers and shifts the
// indexes behind it.
QList<QColor> &borderPalette()
{
    static QList<QColor> palette = {
        QColor(QRgb(0x000000)), QColor(QRgb(0x404040)), QColor(QRgb(0x808080)), QColor(QRgb(0xC0C0C0)), QColor(QRgb(0xFFFFFF)), QColor(QRgb(0xEB6401)),
        QColor(QRgb(0xD8A508)), QColor(QRgb(0xFFF002)), QColor(QRgb(0x8FC420)), QColor(QRgb(0x22AE35)), QColor(QRgb(0x019E94)), QColor(QRgb(0x1FBDDF)),
        QColor(QRgb(0x8CA5E8)), QColor(QRgb(0x01479D)), QColor(QRgb(0xE50178)), QColor(QRgb(0xFF0101)),
    };
    return palette;
}

QColor boxBackgroundColor()
{
    CDataConfig *config = dataConfig();
    if (config && config->HasBoxColorIndex()) {
        const BoxColor stored = config->GetBoxColor();
        const QList<QColor> &palette = backgroundPalette();
        // Clamping comes first because at() needs a valid index: -1 gives entry 0 and 20 gives
        // entry 13.
        QColor colour = palette.at(std::clamp(stored.index, 0, static_cast<int>(palette.size()) - 1));
        colour.setAlpha(std::clamp((100 - stored.trans) * 255 / 100, 0, 255));
        return colour;
    }
    const int trans = config ? config->GetBoxColorTrans() : 65;
    QColor colour = ThemeManager::instance().theme().box.color;
    // Same sum as above, multiplied out: 65 gives (25500 - 16575) / 100 = 89.
    colour.setAlpha(std::clamp((25500 - trans * 255) / 100, 0, 255));
    return colour;
}

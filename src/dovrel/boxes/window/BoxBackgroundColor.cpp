/*
 * Gives the theme's box colour an alpha from the stored transparency.
 */
#include "dovrel/boxes/window/BoxBackgroundColor.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/ThemeManager.h"

#include <algorithm>

QColor boxBackgroundColor()
{
    QColor color = ThemeManager::instance().theme().box.color;
    const int trans = std::clamp(dataConfig()->GetBoxColorTrans(), 0, 100);
    // Integer division rounds down: 30 gives 17850 / 100 = 178.
    color.setAlpha((100 - trans) * 255 / 100);
    return color;
}

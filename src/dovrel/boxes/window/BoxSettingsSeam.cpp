/*
 * Works out the box fill colour and forwards requests for the settings window to one replaceable
 * opener, held in a function static.
 */
#include "dovrel/boxes/window/BoxSettingsSeam.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/core/theme/ThemeManager.h"

#include <algorithm>

namespace {

SettingsCenterOpener &opener()
{
    static SettingsCenterOpener current = nullptr;
    return current;
}

} // namespace

QColor boxBackgroundColor()
{
    QColor color = ThemeManager::instance().theme().box.color;
    // The clamp keeps alpha within 0 to 255: a stored 130 counts as 100, fully transparent.
    const int trans = std::clamp(dataConfig()->GetBoxColorTrans(), 0, 100);
    color.setAlpha((100 - trans) * 255 / 100);
    return color;
}

QWidget *showSettingsCenter(QWidget *owner)
{
    if (opener()) {
        return opener()(owner);
    }
    logSeamCall(QStringLiteral("showSettingsCenter"));
    return nullptr;
}

void setSettingsCenterOpener(SettingsCenterOpener o)
{
    opener() = o;
}

/*
 * Turns the current user's wallpaper registry text into a position code or a colour. Both lookups
 * go through readUserRegistryText(), which answers a failed read with an empty string. A missing
 * value therefore needs no branch of its own: it matches no known style and ends in fill, or
 * splits into no parts and ends in black. Nothing is cached here, so each call reads the registry
 * again.
 */
#include "dovrel/wallpaper/WallpaperRegistry.h"

#include "dovrel/items/shell/BrokenShortcut.h"
#include "dovrel/wallpaper/WallpaperImage.h"
#include "platform/registry/Registry.h"

#include <QStringList>

namespace {

// The read buffer holds 2048 bytes of UTF-16 with its terminator; the
// expansion buffer 520 units.
constexpr int kMaxValueUnits = 1023;
constexpr int kMaxExpandedUnits = 519;

} // namespace

QString readUserRegistryText(const QString &subKey, const QString &valueName)
{
    platform::RegValue value;
    if (platform::Registry::getValue(platform::Hive::CurrentUser, subKey.toStdString(), valueName.toStdString(),
                                     value) != platform::kOk) {
        return {};
    }
    if (value.type != platform::RegType::Sz && value.type != platform::RegType::ExpandSz) {
        return {};
    }
    const QString text = QString::fromStdString(value.text);
    if (text.size() > kMaxValueUnits) {
        return {};
    }
    return expandVariables(text, kMaxExpandedUnits);
}

int systemWallpaperPosition()
{
    const QString desktop = QStringLiteral("Control Panel\\Desktop");
    // Tiling is a separate value and is checked first, so the style has no say while it is on.
    if (readUserRegistryText(desktop, QStringLiteral("TileWallpaper")) == QLatin1String("1")) {
        return PosTile;
    }
    const QString style = readUserRegistryText(desktop, QStringLiteral("WallpaperStyle"));
    if (style == QLatin1String("0")) {
        return PosCenter;
    }
    if (style == QLatin1String("2")) {
        return PosStretch;
    }
    if (style == QLatin1String("6")) {
        return PosFit;
    }
    if (style == QLatin1String("22")) {
        return PosSpan;
    }
    // Style "10" has no test of its own and ends here together with missing and unknown values.
    return PosFill;
}

QColor registryBackgroundColor()
{
    const QStringList parts = readUserRegistryText(QStringLiteral("Control Panel\\Colors"), QStringLiteral("Background"))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) {
        return QColor(Qt::black);
    }
    int rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qlonglong n = parts[i].toLongLong(&ok);
        // A part that is no number counts as 0, but a number out of range spoils the whole colour:
        // "12 x 200" gives (12, 0, 200), "12 300 200" an invalid colour.
        if (ok && (n < 0 || n > 255)) {
            return QColor();
        }
        rgb[i] = ok ? int(n) : 0;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QColor colorFromColorRef(std::uint32_t c)
{
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

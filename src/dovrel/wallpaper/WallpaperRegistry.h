#pragma once
// The classic wallpaper values of the current user ("Control Panel\Desktop",
// "Control Panel\Colors" in the emulated registry), read when the system's
// per-monitor wallpaper settings give no answer. Any thread.
#include <QColor>
#include <QString>

#include <cstdint>

// A text value (SZ or EXPAND_SZ) of the user's key, with %NAME% references
// expanded from the environment; unknown names stay as written. Empty on any
// failure or when the value is longer than 1023 characters; a result longer
// than 519 characters keeps the unexpanded text.
QString readUserRegistryText(const QString &subKey, const QString &valueName);

// TileWallpaper "1" gives tile; else WallpaperStyle "0" center, "2" stretch,
// "6" fit, "10" fill, "22" span; anything else fill.
int systemWallpaperPosition();

// "Background" as "R G B" (decimal, blanks between): three parts give that
// colour (invalid when one lies outside 0..255); any other count gives black.
QColor registryBackgroundColor();

// A Windows colour value 0x00BBGGRR.
QColor colorFromColorRef(std::uint32_t colorRef);

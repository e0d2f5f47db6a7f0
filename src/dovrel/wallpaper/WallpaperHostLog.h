#pragma once
// The host window's plain-text log as the wallpaper engine writes to it. The
// desktop layer owns that log; the composition root hands its writer in with
// setWallpaperHostLogSink. Until then each line goes to the diagnostics log
// as a "[seam] " line. Any thread.
#include <QString>

using WallpaperHostLogSink = void (*)(const QString &text);

void wallpaperHostLog(const QString &text);
// nullptr restores the stand-in.
void setWallpaperHostLogSink(WallpaperHostLogSink sink);

#pragma once
// The log of the wallpaper engine's video path: "dovrel_gl_wallpaper.log" in
// the user's runtime folder, started afresh by the first line of a run. Each
// line is the local time "yyyy-MM-dd HH:mm:ss.zzz", two blanks and the text.
// Any thread; lines never interleave; lines that cannot be written are dropped.
#include <QString>

void appendGlWallpaperLog(const QString &text);
QString glWallpaperLogPath();

// The one-time start of the video libraries, logged once per process as
// "video: MFStartup hr=0x00000000". Any thread.
void startMediaFoundation();

// Tests only: the next line starts the file afresh again.
void resetGlWallpaperLogForTest();

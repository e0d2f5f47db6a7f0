/*
 * Sends the video path's log lines to one RuntimeLog shared by the whole process.
 */
#include "dovrel/wallpaper/GlWallpaperLog.h"

#include "dovrel/wallpaper/RuntimeLog.h"

#include <mutex>

namespace {

RuntimeLog &glLog()
{
    // Built by the first caller; other threads arriving meanwhile wait for it.
    static RuntimeLog log("dovrel_gl_wallpaper.log");
    return log;
}

} // namespace

QString glWallpaperLogPath()
{
    return glLog().path();
}

void appendGlWallpaperLog(const QString &text)
{
    glLog().append(text);
}

void startMediaFoundation()
{
    static std::once_flag once;
    std::call_once(once, [] { appendGlWallpaperLog(QStringLiteral("video: MFStartup hr=0x00000000")); });
}

void resetGlWallpaperLogForTest()
{
    glLog().restart();
}

/*
 * Passes each log line to the sink held in an atomic pointer, or to the seam log while that
 * pointer is null.
 */
#include "dovrel/wallpaper/WallpaperHostLog.h"

#include "dovrel/core/seams/SeamLog.h"

#include <atomic>

namespace {

std::atomic<WallpaperHostLogSink> g_sink{nullptr};

} // namespace

void wallpaperHostLog(const QString &text)
{
    if (WallpaperHostLogSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    logSeamCall(QStringLiteral("hostDiagLog: ") + text);
}

void setWallpaperHostLogSink(WallpaperHostLogSink sink)
{
    g_sink.store(sink);
}

#include "dovrel/wallpaper/GlWallpaperLog.h"

#include "platform/fs/KnownFolders.h"

#include <QDateTime>
#include <QFile>

#include <mutex>

namespace {

std::mutex g_logMutex;
bool g_started = false; // guarded by g_logMutex

} // namespace

QString glWallpaperLogPath()
{
    return QString::fromStdString(platform::runtimeDir()) + QStringLiteral("/dovrel_gl_wallpaper.log");
}

void appendGlWallpaperLog(const QString &text)
{
    const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                             QStringLiteral("  ") + text + QLatin1Char('\n'))
                                .toUtf8();
    std::lock_guard<std::mutex> lock(g_logMutex);
    QFile file(glWallpaperLogPath());
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (g_started ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode)) {
        return;
    }
    g_started = true;
    file.write(line);
}

void startMediaFoundation()
{
    static std::once_flag once;
    std::call_once(once, [] { appendGlWallpaperLog(QStringLiteral("video: MFStartup hr=0x00000000")); });
}

void resetGlWallpaperLogForTest()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_started = false;
}

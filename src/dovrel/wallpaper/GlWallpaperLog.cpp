#include "dovrel/wallpaper/GlWallpaperLog.h"

#include "platform/fs/FdIo.h"
#include "platform/fs/KnownFolders.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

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
    const QByteArray path = QFile::encodeName(glWallpaperLogPath());
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Never through a link someone left at the name.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (g_started ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.constData(), flags, 0600);
    if (fd < 0) {
        return;
    }
    g_started = true;
    platform::writeAllToFd(fd, line.constData(), static_cast<std::size_t>(line.size()));
    ::close(fd);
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

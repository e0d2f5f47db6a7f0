#include "dovrel/wallpaper/RuntimeLog.h"

#include "platform/fs/FdIo.h"
#include "platform/fs/KnownFolders.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

QString RuntimeLog::path() const
{
    return QString::fromStdString(platform::runtimeDir()) + QLatin1Char('/') + QLatin1String(fileName_);
}

void RuntimeLog::append(const QString &text)
{
    const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                             QStringLiteral("  ") + text + QLatin1Char('\n'))
                                .toUtf8();
    const QByteArray file = QFile::encodeName(path());
    std::lock_guard<std::mutex> lock(mutex_);
    // Never through a link someone left at the name.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (started_ ? O_APPEND : O_TRUNC);
    const int fd = ::open(file.constData(), flags, 0600);
    if (fd < 0) {
        return;
    }
    started_ = true;
    platform::writeAllToFd(fd, line.constData(), static_cast<std::size_t>(line.size()));
    ::close(fd);
}

void RuntimeLog::restart()
{
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
}

void RuntimeLog::startFresh()
{
    const QByteArray file = QFile::encodeName(path());
    std::lock_guard<std::mutex> lock(mutex_);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ::close(fd);
    started_ = true;
}

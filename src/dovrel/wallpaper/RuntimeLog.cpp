#include "dovrel/wallpaper/RuntimeLog.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"

#include <QDateTime>
#include <QFile>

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
    // Never through a link or into a pipe someone left at the name: the
    // first line of a run replaces the file, the others are appended.
    const platform::Error err = started_ ? platform::appendToFile(file.toStdString(), line.toStdString(), 0600)
                                         : platform::writeFileAtomic(file.toStdString(), line.toStdString());
    if (err == platform::kOk) {
        started_ = true;
    }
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
    if (platform::writeFileAtomic(file.toStdString(), std::string()) == platform::kOk) {
        started_ = true;
    }
}

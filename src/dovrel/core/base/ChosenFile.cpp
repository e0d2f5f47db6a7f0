#include "dovrel/core/base/ChosenFile.h"

#include "dovrel/core/service/ServiceClient.h"
#include "platform/fs/UserChosenFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The folder a file at `path` would be written into, through the user's
// links, when that folder is not there; empty when it is.
QString missingFolderOf(const QString &path)
{
    QString target = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(target);
        if (!info.isSymLink()) {
            break;
        }
        target = info.symLinkTarget();
    }
    const QString folder = QFileInfo(target).absolutePath();
    return QFileInfo(folder).isDir() ? QString() : QDir::toNativeSeparators(folder);
}

} // namespace

bool writeChosenFile(const QString &path, const QByteArray &bytes, QString *why)
{
    const platform::Error err =
        path.isEmpty() ? platform::kInvalidParameter
                       : platform::writeUserChosenFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                                                       std::size_t(bytes.size()));
    if (err != platform::kOk && why) {
        const QString missing =
            err == platform::kFileNotFound || err == platform::kPathNotFound ? missingFolderOf(path) : QString();
        *why = missing.isEmpty() ? fileErrorReason(err)
                                 : QCoreApplication::translate("ChosenFile", "文件夹“%1”不存在。").arg(missing);
    }
    return err == platform::kOk;
}

QString fileErrorReason(platform::Error err)
{
    if (err == platform::kInvalidData) {
        // What the file operations answer for a pipe, socket or device in a file's place.
        return QCoreApplication::translate("ChosenFile", "那里不是普通文件。");
    }
    const QString text = win32ErrorText(err);
    return text.isEmpty() ? QCoreApplication::translate("ChosenFile", "错误 %1。").arg(err) : text;
}

#include "dovrel/core/base/ChosenFile.h"

#include "dovrel/core/service/ServiceClient.h"
#include "platform/fs/UserChosenFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

bool writeChosenFile(const QString &path, const QByteArray &bytes, QString *why)
{
    const platform::Error err =
        path.isEmpty() ? platform::kInvalidParameter
                       : platform::writeUserChosenFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                                                       std::size_t(bytes.size()));
    if (err != platform::kOk && why) {
        *why = fileErrorReason(err);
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

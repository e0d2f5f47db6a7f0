/*
 * Moves pictures between files and QImage with the encoded bytes held whole in memory in between.
 * Reading fetches the entire file and only then decodes it; writing encodes the entire picture and
 * only then hands the finished bytes to the atomic writer. A picture that cannot be encoded
 * therefore fails before the target is touched. Failures come back as a null picture or false,
 * without telling which step failed.
 */
#include "dovrel/core/base/ImageFile.h"

#include "dovrel/core/base/FileUtil.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/HiddenCopy.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QString>

QImage decodeImage(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return QImage();
    }
    QByteArray data = bytes; // QBuffer needs a non-const array; this is a shallow copy
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QImage readImageFile(const QString &path, qint64 maxBytes)
{
    QByteArray bytes;
    if (path.isEmpty() || !readWholeFile(path, bytes, maxBytes)) {
        return QImage();
    }
    return decodeImage(bytes);
}

namespace {

// The picture encoded in `format`; false when it cannot be.
bool encodeImage(const QImage &image, const char *format, QByteArray &bytes)
{
    if (image.isNull()) {
        return false;
    }
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        return false;
    }
    buffer.close();
    return true;
}

} // namespace

bool writeImageFile(const QImage &image, const QString &path, const char *format)
{
    QByteArray bytes;
    if (path.isEmpty() || !encodeImage(image, format, bytes)) {
        return false;
    }
    // Only kOk counts as written; any other result of the writer becomes false.
    return platform::writeFileAtomic(QFile::encodeName(path).toStdString(), bytes.constData(),
                                     std::size_t(bytes.size())) == platform::kOk;
}

bool writeNotedImageFile(const QImage &image, const QString &path, const char *format)
{
    QByteArray bytes;
    if (path.isEmpty() || !encodeImage(image, format, bytes)) {
        return false;
    }
    const std::string target = QFile::encodeName(path).toStdString();
    // The journal gets the final name rather than the one passed to the callback, while the
    // descriptor stands for the file itself.
    return platform::writeFileAtomic(target, bytes.toStdString(), platform::KeepPrevious::No,
                                     [&target](int fd, const std::string &) { platform::noteMadeEntry(fd, target); }) ==
           platform::kOk;
}

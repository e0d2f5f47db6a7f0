#include "dovrel/core/base/ImageFile.h"

#include "dovrel/core/base/FileUtil.h"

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

bool writeImageFile(const QImage &image, const QString &path, const char *format)
{
    if (image.isNull() || path.isEmpty()) {
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        return false;
    }
    buffer.close();
    return platform::writeFileAtomic(QFile::encodeName(path).toStdString(), bytes.constData(),
                                     std::size_t(bytes.size())) == platform::kOk;
}

#include "dovrel/core/base/ImageFile.h"

#include "dovrel/core/base/FileUtil.h"

#include <QBuffer>
#include <QByteArray>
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

#pragma once
// Pictures from the program's data, cache and theme folders: read through the
// one file reader (readWholeFile) and decoded from its bytes, never loaded by
// path, so a named pipe, a folder or a link in a picture's place gives a null
// picture at once instead of a wait.
#include <QImage>

class QByteArray;
class QString;

// The largest picture file read (covers, theme images, note images); a larger
// one is taken for damaged.
constexpr qint64 kImageFileMaxBytes = 64 * 1024 * 1024;

// Decodes a picture from its bytes; the format is told from the content. Null
// when the bytes hold no picture.
QImage decodeImage(const QByteArray &bytes);

// The picture at `path` (":/..." names a built-in resource). Null when the file
// is missing, refused by the reader, larger than `maxBytes` or no picture.
QImage readImageFile(const QString &path, qint64 maxBytes = kImageFileMaxBytes);

// Encodes the picture in `format` ("PNG", …) and writes it to `path` through
// the one writer (platform::writeFileAtomic): a link, pipe or folder planted
// at the name is never written through nor waited on. False when the picture
// cannot be encoded or the file not written.
bool writeImageFile(const QImage &image, const QString &path, const char *format);
// The same, noting the file written in the copies journal (its identity,
// under the name it takes) before it takes its name: a picture the program
// stored, which a clean-up may remove once nothing needs it.
bool writeNotedImageFile(const QImage &image, const QString &path, const char *format);

#pragma once
// Whether a QDataStream of one QVariant holds all that it claims, before
// QDataStream reads it: every count and length it names fits in the bytes
// left, lists nest no deeper than a settings file needs, and every type is
// one this check takes. A stream that fails the check is never handed to
// QDataStream, which would otherwise try to allocate what a damaged count
// claims (2^31 list items for eight bytes) and end the program; its item
// reads as its text. Bytes after the value are allowed, as QDataStream
// leaves them.
//
// The types QVariant's reading knows in the desktop program (Qt Core, Gui
// and Widgets are linked; the updater reads no streams), and what a
// settings text gets of each:
// - taken, and written back as they were read: no value; bool, int, uint,
//   long long, unsigned long long, double, float, long, unsigned long,
//   short, unsigned short, char, signed char, unsigned char; QChar; QString
//   (an even byte length), QStringList, QByteArray, QBitArray; QVariantList,
//   QVariantMap, QVariantHash (of any of these, 32 deep at most); QDate,
//   QTime; QDateTime in local time, UTC and an offset from UTC, and in a
//   time zone when the zone database lists the zone's id (or, for an
//   offset zone, the id is Qt's name of an offset, "UTC+05:30"); QUrl;
//   QUuid (in a @DateTime stream: Qt writes it by its name otherwise); QRect,
//   QRectF, QSize, QSizeF, QPoint, QPointF, QLine, QLineF; QColor of a kind
//   Qt has (no colour, RGB, HSV, CMYK, HSL, extended RGB);
// - read as their text: QDateTime in a zone this machine does not know (Qt
//   would end the program when it writes it back), named by a path, or a
//   zone of its own of another name (each such name costs a file lookup
//   and memory for the rest of the process);
//   QLocale, QRegExp, QRegularExpression (patterns nobody set), QEasingCurve
//   (its stream carries a function's address), QJsonValue, QJsonObject,
//   QJsonArray, QJsonDocument, the CBOR types, QByteArrayList, a nested
//   QVariant, std::nullptr_t; QFont, QPixmap, QBitmap, QImage, QIcon, QCursor
//   (picture decoders over foreign bytes, and a pixmap ends a program that
//   has no GUI), QBrush, QPen, QPalette (which may carry pictures), QRegion,
//   QPolygon, QPolygonF (counts of their own), QKeySequence (the program
//   keeps its hot keys as text), QTextLength, QTextFormat, QMatrix,
//   QTransform, QMatrix4x4, QVector2D, QVector3D, QVector4D, QQuaternion,
//   QColorSpace (an ICC profile), QSizePolicy; every type named by its name
//   (user types), and every number no type has.
// A value taken must still read back as itself when written again
// (IniValue.h); one that does not reads as its text too.
#include <QByteArray>
#include <QDataStream>

// For the two stream versions of the settings text: Qt_4_0 (@Variant) and
// Qt_5_15 (@DateTime).
bool variantStreamFits(const QByteArray &bytes, QDataStream::Version version);

#pragma once
// Whether a QDataStream of one QVariant holds all that it claims, before
// QDataStream reads it: every count and length it names fits in the bytes
// left, lists nest no deeper than a settings file needs, and every type is
// one this check knows (the types a settings text holds: numbers, texts,
// bytes, lists and maps of them, dates and times, geometry, colours, URLs,
// bit arrays). A stream that fails the check is never handed to QDataStream,
// which would otherwise try to allocate what a damaged count claims (2^31
// list items for eight bytes) and end the program. Bytes after the value are
// allowed, as QDataStream leaves them.
#include <QByteArray>
#include <QDataStream>

// For the two stream versions of the settings text: Qt_4_0 (@Variant) and
// Qt_5_15 (@DateTime).
bool variantStreamFits(const QByteArray &bytes, QDataStream::Version version);

#pragma once
// One value of an INI settings text, as text and back: the part of an entry
// after its "=", and the names of groups and keys. IniText.h puts these
// together into lines.
//
// A value's text is one item or a list of items split at commas outside
// quotes, by the rules of shared/ini/IniSyntax.h. An item that starts with
// "@" may hold a typed value: @Invalid(), @ByteArray(...), @String(...),
// @Variant(...) and @DateTime(...) (a QDataStream of a QVariant), @Rect(x y
// w h), @Size(w h), @Point(x y); "@@" stands for a text that starts with
// "@". A streamed value is decoded only when its bytes hold all that its
// counts and lengths claim and it is of a type the settings text takes
// (VariantStreamCheck.h). One that does not, whose decoding fails, that Qt
// could not write out again (a date and time in a time zone this machine
// does not know), or that would not read back as itself once written
// (encodeValue, then decodeValue, gives a value written otherwise) reads as
// the item's text, with one log line.
#include "shared/ini/IniSyntax.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace ini {

// The value of the text [begin, end) (what follows the "=" up to the end of
// its line or its comment).
QVariant decodeValue(const char *begin, const char *end, Charset charset);

// A group's or key's name from its text (ini::decodeName of IniSyntax.h).
QString decodeName(const char *begin, const char *end);
// The same name appended to `to` (a key after its group's prefix, say).
void appendName(QString &to, const char *begin, const char *end);

// Appends the text of the value, all in printable ASCII, which any INI
// reader reads back as this value (numbers and switches as their text).
void encodeValue(const QVariant &value, QByteArray &out);

// Appends the text of a name: letters, digits, "-", "_" and "." as they
// are, "/" as a backslash (as "%2F" at the end), anything else as "%XX" or
// "%UXXXX".
void encodeName(const QString &name, QByteArray &out);

} // namespace ini

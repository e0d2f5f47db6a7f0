#pragma once
// One value of an INI settings text, as text and back: the part of an entry
// after its "=", and the names of groups and keys. IniText.h puts these
// together into lines.
//
// A value's text is one item or a list of items split at commas outside
// quotes. Within an item, spaces and tabs around it are dropped, double
// quotes keep what they hold as it is (commas, semicolons, spaces, line
// breaks), and a backslash starts an escape: \a \b \f \n \r \t \v \" \' \?
// \\, \x and hex digits, \ and octal digits, or a line break that joins the
// next line; any other escaped character is dropped. An item that starts
// with "@" may hold a typed value: @Invalid(), @ByteArray(...),
// @String(...), @Variant(...) and @DateTime(...) (a QDataStream of a
// QVariant), @Rect(x y w h), @Size(w h), @Point(x y); "@@" stands for a
// text that starts with "@".
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace ini {

// How the bytes of values are characters: Latin-1, or UTF-8 after a byte-order mark.
enum class Charset { Latin1, Utf8 };

// The value of the text [begin, end) (what follows the "=" up to the end of
// its line or its comment).
QVariant decodeValue(const char *begin, const char *end, Charset charset);

// A group's or key's name from its text: "%XX" is the character XX (hex),
// "%UXXXX" the UTF-16 unit XXXX, and a backslash is "/". Spaces and tabs
// around the name are dropped. Names are always Latin-1.
QString decodeName(const char *begin, const char *end);

// Appends the text of the value, all in printable ASCII, which any INI
// reader reads back as this value (numbers and switches as their text).
void encodeValue(const QVariant &value, QByteArray &out);

// Appends the text of a name: letters, digits, "-", "_" and "." as they
// are, "/" as a backslash, anything else as "%XX" or "%UXXXX".
void encodeName(const QString &name, QByteArray &out);

// True for the bytes that separate an item from its neighbours' spaces.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace ini

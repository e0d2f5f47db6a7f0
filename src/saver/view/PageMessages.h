#pragma once
// Reading and writing the small JSON messages pages and host exchange. The
// readers are deliberately minimal text searches, not JSON parsers.
#include <QString>

namespace vx {

// True when the message is the page's exit request: longer than 5
// characters, and the first quoted text after the first `"type"` and its
// colon is exactly exit (escapes are not decoded).
bool IsExitMessage(const QString &json);

// The value of the "type" member: a JSON string (escapes decoded) or the raw
// text up to the next , } or ] with trailing blanks removed. False when there
// is no type.
bool ReadMessageType(const QString &json, QString &type);

// Escapes a text for a JSON string: \t \n \r \" \\ and \u00XX for the other
// control characters; everything else unchanged.
QString JsonEscape(const QString &text);

} // namespace vx

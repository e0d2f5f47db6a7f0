/*
 * Picks the type out of small JSON messages by searching the text, and escapes text for use inside
 * JSON strings. The exit test compares raw characters, while the general reader decodes string
 * escapes through a helper and also accepts unquoted values. Neither checks that the message as a
 * whole is valid JSON.
 */
#include "saver/view/PageMessages.h"

namespace vx {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// Reads a JSON string whose opening quote is at `pos`; false without its closing quote.
bool readJsonString(const QString &text, int pos, QString &out)
{
    out.clear();
    for (int i = pos + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, and the string has no closing
        // quote either.
        if (++i >= text.size()) {
            return false;
        }
        const QChar e = text.at(i);
        switch (e.unicode()) {
        case 'b': out += QChar(0x08); break;
        case 'f': out += QChar(0x0C); break;
        case 'n': out += QChar(0x0A); break;
        case 'r': out += QChar(0x0D); break;
        case 't': out += QChar(0x09); break;
        case 'u': {
            int value = 0;
            int digits = 0;
            while (digits < 4 && i + 1 < text.size() && hexValue(text.at(i + 1)) >= 0) {
                value = value * 16 + hexValue(text.at(++i));
                ++digits;
            }
            out += QChar(ushort(value));
            break;
        }
        default: out += e; break; // \" \/ \\ and any other escaped character stand for themselves
        }
    }
    return false;
}

} // namespace

// For {"type":"exit"} the key is at 1, the colon at 7 and the quotes at 8 and 13, so the 13 - 8 -
// 1 = 4 characters from 9 are compared.
bool IsExitMessage(const QString &json)
{
    if (json.size() <= 5) {
        return false;
    }
    const int key = json.indexOf(QLatin1String("\"type\""));
    if (key < 0) {
        return false;
    }
    // The quoted key is 6 characters long, so the search resumes just behind it.
    const int colon = json.indexOf(QLatin1Char(':'), key + 6);
    if (colon < 0) {
        return false;
    }
    const int open = json.indexOf(QLatin1Char('"'), colon + 1);
    if (open < 0) {
        return false;
    }
    const int close = json.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0) {
        return false;
    }
    return json.midRef(open + 1, close - open - 1) == QLatin1String("exit");
}

// Only blanks may stand between the key, its colon and the value. `type` stays untouched when the
// key or colon is missing, but may hold partial text when a string value lacks its closing quote.
bool ReadMessageType(const QString &json, QString &type)
{
    const int key = json.indexOf(QLatin1String("\"type\""));
    if (key < 0) {
        return false;
    }
    int i = key + 6;
    while (i < json.size() && isBlank(json.at(i))) {
        ++i;
    }
    if (i >= json.size() || json.at(i) != QLatin1Char(':')) {
        return false;
    }
    ++i;
    while (i < json.size() && isBlank(json.at(i))) {
        ++i;
    }
    if (i < json.size() && json.at(i) == QLatin1Char('"')) {
        return readJsonString(json, i, type);
    }
    // An unquoted value such as a number: {"type": 12 } has i = 9 and end = 12, trimming moves
    // last to 11, and the result is "12". A missing value gives an empty text and still returns
    // true.
    int end = i;
    while (end < json.size() && json.at(end) != QLatin1Char(',') && json.at(end) != QLatin1Char('}') &&
           json.at(end) != QLatin1Char(']')) {
        ++end;
    }
    int last = end;
    while (last > i && isBlank(json.at(last - 1))) {
        --last;
    }
    type = json.mid(i, last - i);
    return true;
}

QString JsonEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QLatin1String("\\u") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper();
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace vx

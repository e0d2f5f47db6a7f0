#include "dovrel/core/data/IniValue.h"

#include "platform/HexDigit.h"

#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <climits>
#include <cstring>

namespace ini {
namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

void appendChars(QString &to, const char *begin, const char *end, Charset charset)
{
    if (begin == end) {
        return;
    }
    if (charset == Charset::Utf8) {
        to += QString::fromUtf8(begin, int(end - begin));
    } else {
        to += QLatin1String(begin, int(end - begin));
    }
}

QString charsOf(const char *begin, const char *end, Charset charset)
{
    return charset == Charset::Utf8 ? QString::fromUtf8(begin, int(end - begin))
                                    : QString::fromLatin1(begin, int(end - begin));
}

// A number of escape digits: each digit shifts the unit, which keeps its low 16 bits.
const char *appendNumberEscape(const char *p, const char *end, int base, QString &item)
{
    unsigned unit = 0;
    bool any = false;
    for (; p != end; ++p) {
        const int digit = base == 16 ? platform::hexDigitValue(*p) : (isOctal(*p) ? *p - '0' : -1);
        if (digit < 0) {
            break;
        }
        unit = ((unit * unsigned(base)) + unsigned(digit)) & 0xffffu;
        any = true;
    }
    if (any) {
        item += QChar(ushort(unit));
    }
    return p;
}

// The escape whose backslash lies just before `p`: appends what it stands
// for and returns the position after it.
const char *appendEscape(const char *p, const char *end, QString &item)
{
    if (p == end) {
        return p;
    }
    const char c = *p++;
    switch (c) {
    case 'a': item += QChar('\a'); return p;
    case 'b': item += QChar('\b'); return p;
    case 'f': item += QChar('\f'); return p;
    case 'n': item += QChar('\n'); return p;
    case 'r': item += QChar('\r'); return p;
    case 't': item += QChar('\t'); return p;
    case 'v': item += QChar('\v'); return p;
    case '"':
    case '\'':
    case '?':
    case '\\': item += QChar(c); return p;
    case 'x': return appendNumberEscape(p, end, 16, item);
    case '\r': return (p != end && *p == '\n') ? p + 1 : p; // the line goes on
    default:
        return isOctal(c) ? appendNumberEscape(p - 1, end, 8, item) : p;
    }
}

// The items of a value's text, and whether it was a list (it held a comma
// outside quotes).
struct Items {
    QStringList items;
    bool list = false;
};

Items splitItems(const char *p, const char *end, Charset charset)
{
    Items out;
    QString item;
    int kept = 0;          // the item's length without blanks at its end
    bool skipping = true;  // blanks are dropped: at an item's start and after a closing quote
    bool quoted = false;
    const char *run = p;   // literal bytes not yet added to the item
    const auto flush = [&](const char *to) {
        if (run != to) {
            appendChars(item, run, to, charset);
            kept = item.size();
        }
    };
    while (p != end) {
        const char c = *p;
        if (c == '\\') {
            flush(p);
            p = appendEscape(p + 1, end, item);
            kept = item.size();
            skipping = false;
            run = p;
        } else if (c == '"') {
            flush(p);
            kept = item.size();
            quoted = !quoted;
            skipping = !quoted;
            run = ++p;
        } else if (quoted) {
            ++p;
        } else if (isBlank(c)) {
            flush(p);
            if (!skipping) {
                item += QChar(c);
            }
            run = ++p;
        } else if (c == ',') {
            flush(p);
            item.truncate(kept);
            out.items.append(item);
            item.clear();
            kept = 0;
            skipping = true;
            out.list = true;
            run = ++p;
        } else {
            skipping = false;
            ++p;
        }
    }
    flush(end);
    if (!quoted) {
        item.truncate(kept);
    }
    out.items.append(item);
    return out;
}

bool startsWithTypeMark(const QString &s)
{
    return s.startsWith(QLatin1Char('@')) && !s.startsWith(QLatin1String("@@"));
}

QVariant streamedValue(const QString &inner, QDataStream::Version version)
{
    const QByteArray bytes = inner.toLatin1();
    QDataStream in(bytes);
    in.setVersion(version);
    QVariant value;
    in >> value;
    return in.status() == QDataStream::Ok ? value : QVariant();
}

// The numbers of "@Rect(1 2 3 4)" and its kin: exactly `count` of them, one
// space apart (a part that is no number is 0); false when the text holds
// another count or a ")".
bool numbersOf(const QString &inner, int count, int *numbers)
{
    const QVector<QStringRef> parts = inner.splitRef(QLatin1Char(' '));
    if (parts.size() != count || inner.contains(QLatin1Char(')'))) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        numbers[i] = parts[i].toInt();
    }
    return true;
}

// Which QDataStream version holds the QVariant of a typed value.
constexpr QDataStream::Version kVariantStream = QDataStream::Qt_4_0;
constexpr QDataStream::Version kDateTimeStream = QDataStream::Qt_5_15;

// The value an item stands for.
QVariant typedValue(const QString &s)
{
    if (!s.startsWith(QLatin1Char('@'))) {
        return s;
    }
    if (s.startsWith(QLatin1String("@@"))) {
        return s.mid(1);
    }
    if (s == QLatin1String("@Invalid()")) {
        return QVariant();
    }
    const int open = s.indexOf(QLatin1Char('('));
    if (open < 0 || !s.endsWith(QLatin1Char(')')) || s.size() < open + 2) {
        return s;
    }
    const QStringRef kind = s.midRef(1, open - 1);
    const QString inner = s.mid(open + 1, s.size() - open - 2);
    int n[4] = {};
    if (kind == QLatin1String("ByteArray")) {
        return inner.toLatin1();
    }
    if (kind == QLatin1String("String")) {
        return inner;
    }
    if (kind == QLatin1String("Variant")) {
        return streamedValue(inner, kVariantStream);
    }
    if (kind == QLatin1String("DateTime")) {
        return streamedValue(inner, kDateTimeStream);
    }
    if (kind == QLatin1String("Rect") && numbersOf(inner, 4, n)) {
        // A rectangle whose right or bottom edge (left + width - 1) passes
        // 32 bits is no rectangle: the value stays the text it is.
        const long long right = static_cast<long long>(n[0]) + n[2] - 1;
        const long long bottom = static_cast<long long>(n[1]) + n[3] - 1;
        if (right < INT_MIN || right > INT_MAX || bottom < INT_MIN || bottom > INT_MAX) {
            return s;
        }
        return QRect(n[0], n[1], n[2], n[3]);
    }
    if (kind == QLatin1String("Size") && numbersOf(inner, 2, n)) {
        return QSize(n[0], n[1]);
    }
    if (kind == QLatin1String("Point") && numbersOf(inner, 2, n)) {
        return QPoint(n[0], n[1]);
    }
    return s;
}

// A list is a list of texts unless an item holds a typed value.
QVariant listValue(const QStringList &items)
{
    bool typed = false;
    for (const QString &item : items) {
        typed = typed || startsWithTypeMark(item);
    }
    if (typed) {
        QVariantList values;
        values.reserve(items.size());
        for (const QString &item : items) {
            values.append(typedValue(item));
        }
        return values;
    }
    QStringList texts = items;
    for (QString &text : texts) {
        if (text.startsWith(QLatin1String("@@"))) {
            text.remove(0, 1);
        }
    }
    return texts;
}

// True when the text needs no decoding beyond dropping blanks around it.
bool isPlain(const char *begin, const char *end)
{
    for (const char *p = begin; p != end; ++p) {
        if (*p == '\\' || *p == '"' || *p == ',') {
            return false;
        }
    }
    return true;
}

bool isHexDigitUnit(ushort u)
{
    return u < 0x80 && platform::hexDigitValue(char(u)) >= 0;
}

bool needsQuotes(const QString &text)
{
    return text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) ||
           (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' ')));
}

// Appends a text as one item: printable ASCII as it is, everything else as
// an escape; in quotes when commas, semicolons or outer spaces would change it.
void encodeText(const QString &text, QByteArray &out)
{
    const bool quote = needsQuotes(text);
    if (quote) {
        out += '"';
    }
    bool afterHex = false; // a hex digit here would extend the escape before it
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        const char *named = u == '\\' ? "\\\\" : u == '"' ? "\\\"" : u == '\n' ? "\\n" : u == '\r' ? "\\r"
                          : u == '\t' ? "\\t" : nullptr;
        if (named) {
            out += named;
            afterHex = false;
        } else if (u < 0x20 || u >= 0x7f || (afterHex && isHexDigitUnit(u))) {
            out += "\\x";
            out += QByteArray::number(u, 16);
            afterHex = true;
        } else {
            out += char(u);
            afterHex = false;
        }
    }
    if (quote) {
        out += '"';
    }
}

QString streamedText(const QVariant &value, QDataStream::Version version)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString typedText(const char *kind, const QString &inner)
{
    return QLatin1Char('@') + QLatin1String(kind) + QLatin1Char('(') + inner + QLatin1Char(')');
}

QString markedText(const QString &text)
{
    return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
}

void encodeItems(const QVariantList &items, QByteArray &out)
{
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        const QVariant &item = items.at(i);
        const int type = item.userType();
        if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
            encodeText(typedText("Variant", streamedText(item, kVariantStream)), out);
        } else {
            encodeValue(item, out);
        }
    }
}

} // namespace

QVariant decodeValue(const char *begin, const char *end, Charset charset)
{
    if (isPlain(begin, end)) {
        while (begin != end && isBlank(*begin)) {
            ++begin;
        }
        while (end != begin && isBlank(end[-1])) {
            --end;
        }
        const QString text = charsOf(begin, end, charset);
        return begin != end && *begin == '@' ? typedValue(text) : QVariant(text);
    }
    const Items items = splitItems(begin, end, charset);
    return items.list ? listValue(items.items) : typedValue(items.items.front());
}

QString decodeName(const char *begin, const char *end)
{
    while (begin != end && isBlank(*begin)) {
        ++begin;
    }
    while (end != begin && isBlank(end[-1])) {
        --end;
    }
    const std::size_t size = std::size_t(end - begin);
    if (!std::memchr(begin, '%', size) && !std::memchr(begin, '\\', size)) {
        return QString::fromLatin1(begin, int(size));
    }
    QString name;
    name.reserve(int(size));
    for (const char *p = begin; p != end; ++p) {
        if (*p == '\\') {
            name += QLatin1Char('/');
            continue;
        }
        if (*p == '%') {
            const int digits = (end - p > 1 && p[1] == 'U') ? 4 : 2;
            const char *first = p + (digits == 4 ? 2 : 1);
            unsigned unit = 0;
            int read = 0;
            for (; read < digits && first + read < end && platform::hexDigitValue(first[read]) >= 0; ++read) {
                unit = unit * 16 + unsigned(platform::hexDigitValue(first[read]));
            }
            if (read == digits) {
                name += QChar(ushort(unit));
                p = first + digits - 1;
                continue;
            }
        }
        name += QLatin1Char(*p);
    }
    return name;
}

void encodeValue(const QVariant &value, QByteArray &out)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        out += "@Invalid()";
        return;
    case QMetaType::QString:
        encodeText(markedText(value.toString()), out);
        return;
    case QMetaType::QStringList: {
        const QStringList texts = value.toStringList();
        if (texts.isEmpty()) {
            out += "@Invalid()";
        }
        for (int i = 0; i < texts.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            encodeText(markedText(texts.at(i)), out);
        }
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        if (items.isEmpty()) {
            out += "@Invalid()";
        } else if (items.size() == 1) { // one item alone would read back as that item
            encodeText(typedText("Variant", streamedText(value, kVariantStream)), out);
        } else {
            encodeItems(items, out);
        }
        return;
    }
    case QMetaType::QByteArray:
    {
        const QByteArray bytes = value.toByteArray();
        encodeText(typedText("ByteArray", QString::fromLatin1(bytes.constData(), bytes.size())), out);
    }
        return;
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        const QString numbers = QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        encodeText(typedText("Rect", numbers), out);
        return;
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        encodeText(typedText("Size", QStringLiteral("%1 %2").arg(s.width()).arg(s.height())), out);
        return;
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        encodeText(typedText("Point", QStringLiteral("%1 %2").arg(p.x()).arg(p.y())), out);
        return;
    }
    case QMetaType::QDateTime:
        encodeText(typedText("DateTime", streamedText(value, kDateTimeStream)), out);
        return;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QKeySequence:
        encodeText(value.toString(), out);
        return;
    default:
        encodeText(typedText("Variant", streamedText(value, kVariantStream)), out);
        return;
    }
}

void encodeName(const QString &name, QByteArray &out)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const QChar ch : name) {
        const ushort u = ch.unicode();
        const bool asIs = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '_' || u == '.';
        if (asIs) {
            out += char(u);
        } else if (u == '/') {
            out += '\\';
        } else if (u <= 0xff) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHex[(u >> shift) & 0xf];
            }
        }
    }
}

} // namespace ini

#include "dovrel/core/data/IniValue.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/VariantStreamCheck.h"

#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimeZone>
#include <QVarLengthArray>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>

namespace ini {
namespace {

// The items of a value as texts, and whether it was a list. An item's
// characters gather in a buffer of the sink's own, so that each item's text
// is allocated once, at its size.
class Items : public ItemSink {
public:
    explicit Items(Charset charset) : charset_(charset) {}

    void text(const char *begin, const char *end) override
    {
        if (charset_ == Charset::Utf8) {
            const QString chars = QString::fromUtf8(begin, int(end - begin));
            item_.append(chars.constData(), chars.size());
            return;
        }
        for (const char *p = begin; p != end; ++p) {
            item_.append(QLatin1Char(*p));
        }
    }
    void unit(char16_t u) override { item_.append(QChar(ushort(u))); }
    void endItem() override
    {
        items.append(QString(item_.constData(), item_.size()));
        item_.clear();
    }

    QStringList items;
    bool list = false;

private:
    Charset charset_;
    QVarLengthArray<QChar, 256> item_;
};

bool startsWithTypeMark(const QString &s)
{
    return s.startsWith(QLatin1Char('@')) && !s.startsWith(QLatin1String("@@"));
}

// Whether Qt can write the value out again: a date and time in a time zone
// that this machine does not know (read where the zone database lacks it)
// ends the program when it is written, as Qt writes the zone it lacks; a
// rectangle whose width or height passes 32 bits (a stream holds its
// edges) cannot be written as "@Rect(x y w h)".
bool writable(const QVariant &value, int depth = 0)
{
    switch (value.userType()) {
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        const auto inInt = [](qint64 v) { return v >= INT_MIN && v <= INT_MAX; };
        return inInt(qint64(r.right()) - r.left() + 1) && inInt(qint64(r.bottom()) - r.top() + 1);
    }
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        return at.timeSpec() != Qt::TimeZone || at.timeZone().isValid();
    }
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        return depth < 64 && std::all_of(items.cbegin(), items.cend(),
                                         [depth](const QVariant &item) { return writable(item, depth + 1); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return depth < 64 && std::all_of(map.cbegin(), map.cend(),
                                         [depth](const QVariant &item) { return writable(item, depth + 1); });
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        return depth < 64 && std::all_of(hash.cbegin(), hash.cend(),
                                         [depth](const QVariant &item) { return writable(item, depth + 1); });
    }
    default: return true;
    }
}

// Whether the value is or holds a hash (in a list or map, at any depth).
bool holdsHash(const QVariant &value, int depth = 0)
{
    switch (value.userType()) {
    case QMetaType::QVariantHash: return true;
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        return depth < 64 && std::any_of(items.cbegin(), items.cend(),
                                         [depth](const QVariant &item) { return holdsHash(item, depth + 1); });
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return depth < 64 && std::any_of(map.cbegin(), map.cend(),
                                         [depth](const QVariant &item) { return holdsHash(item, depth + 1); });
    }
    default: return false;
    }
}

// The value a QDataStream of a QVariant gives, or no value (false) when its
// bytes do not hold what it claims, it cannot be read, or Qt could not
// write it out again.
bool streamedValue(const QString &inner, QDataStream::Version version, QVariant &value)
{
    const QByteArray bytes = inner.toLatin1();
    if (!variantStreamFits(bytes, version)) {
        return false;
    }
    QDataStream in(bytes);
    in.setVersion(version);
    try {
        in >> value;
    } catch (const std::exception &) {
        return false;
    }
    return in.status() == QDataStream::Ok && writable(value);
}

QVariant decodeValueChecked(const char *begin, const char *end, Charset charset, bool checkWriteBack);

// Whether the value, written by this code, reads back as a value written
// the same way. One that does not (a date past what a date and time holds,
// a link that changes when written) reads as its text: written back, it
// keeps its bytes. Numbers, switches and one-item lists of texts count as
// themselves when they read back as their text (Qt's writer writes them so).
bool writesBackAsItself(const QVariant &value)
{
    QByteArray once;
    encodeValue(value, once);
    const QVariant again = decodeValueChecked(once.constData(), once.constData() + once.size(), Charset::Latin1, false);
    QByteArray twice;
    encodeValue(again, twice);
    // A hash writes its entries in the order of its buckets, which for keys
    // of one bucket follows the order they were put in: read back, the same
    // entries may be written in another order. Equal entries are the same value.
    return once == twice || (holdsHash(value) && again == value);
}

// A typed value that cannot be decoded reads as its text; it is said once
// per kind and process, so that a damaged file does not flood the log.
QVariant undecodable(const QString &text, Typed kind)
{
    static std::atomic<bool> told[2] = {{false}, {false}};
    if (!told[kind == Typed::DateTime ? 1 : 0].exchange(true)) {
        qWarning().noquote() << "settings: a typed value that cannot be decoded reads as its text:"
                             << text.left(48);
    }
    return text;
}

// The numbers of "@Rect(1 2 3 4)" and its kin (ini::typedArguments): false
// when the form holds another count of arguments; an argument that is no
// number is 0.
bool numbersOf(const QString &item, const TypedForm &form, int count, int *numbers)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(item.utf16());
    const std::vector<std::u16string> args = typedArguments(units + form.innerBegin, units + form.innerEnd + 1);
    if (args.size() != std::size_t(count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string &arg = args[std::size_t(i)];
        numbers[i] = QString(reinterpret_cast<const QChar *>(arg.data()), int(arg.size())).toInt();
    }
    return true;
}

// Whether the rectangle x y w h can be made; one whose edges pass 32 bits
// stays the text it is.
bool rectFits(const int *n)
{
    return rectEdgesFit(n[0], n[1], n[2], n[3]);
}

// Which QDataStream version holds the QVariant of a typed value.
constexpr QDataStream::Version kVariantStream = QDataStream::Qt_4_0;
constexpr QDataStream::Version kDateTimeStream = QDataStream::Qt_5_15;

// The value a streamed item stands for, or its text (undecodable).
QVariant streamedItem(const QString &s, const QString &inner, Typed kind, bool checkWriteBack)
{
    QVariant streamed;
    const QDataStream::Version version = kind == Typed::DateTime ? kDateTimeStream : kVariantStream;
    if (!streamedValue(inner, version, streamed) || (checkWriteBack && !writesBackAsItself(streamed))) {
        return undecodable(s, kind);
    }
    return streamed;
}

// The value an item stands for.
QVariant typedValue(const QString &s, bool checkWriteBack)
{
    const TypedForm form = typedForm(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
    const QString inner = s.mid(int(form.innerBegin), int(form.innerEnd - form.innerBegin));
    int n[4] = {};
    switch (form.kind) {
    case Typed::Text: return s;
    case Typed::AtText: return s.mid(1);
    case Typed::Invalid: return QVariant();
    case Typed::ByteArray: return inner.toLatin1();
    case Typed::String: return inner;
    case Typed::Variant:
    case Typed::DateTime: return streamedItem(s, inner, form.kind, checkWriteBack);
    case Typed::Rect: return numbersOf(s, form, 4, n) && rectFits(n) ? QVariant(QRect(n[0], n[1], n[2], n[3])) : QVariant(s);
    case Typed::Size: return numbersOf(s, form, 2, n) ? QVariant(QSize(n[0], n[1])) : QVariant(s);
    case Typed::Point: return numbersOf(s, form, 2, n) ? QVariant(QPoint(n[0], n[1])) : QVariant(s);
    }
    return s;
}

// A list is a list of texts unless an item holds a typed value.
QVariant listValue(const QStringList &items, bool checkWriteBack)
{
    bool typed = false;
    for (const QString &item : items) {
        typed = typed || startsWithTypeMark(item);
    }
    if (typed) {
        QVariantList values;
        values.reserve(items.size());
        for (const QString &item : items) {
            values.append(typedValue(item, checkWriteBack));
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

// Appends a text as one item (ini::encodeText).
void encodeText(const QString &text, QByteArray &out)
{
    ini::encodeText(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()), out);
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
    return decodeValueChecked(begin, end, charset, true);
}

namespace {

QVariant decodeValueChecked(const char *begin, const char *end, Charset charset, bool checkWriteBack)
{
    // Most values are one plain text: no quotes, escapes or commas, and no
    // type mark. Its characters are its bytes without the blanks around it.
    const char *first = begin;
    const char *last = end;
    trimBlanks(first, last);
    // (In UTF-8 a byte-order mark at the start goes: an "@" may follow it.)
    const bool marked = charset == Charset::Utf8 && last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0;
    if (first != last && *first != '@' && !marked) {
        const char *p = first;
        while (p != last && *p != '"' && *p != '\\' && *p != ',') {
            ++p;
        }
        if (p == last) {
            const int size = int(last - first);
            return charset == Charset::Utf8 ? QString::fromUtf8(first, size) : QString::fromLatin1(first, size);
        }
    }
    Items items(charset);
    items.list = decodeItems(begin, end, items);
    return items.list ? listValue(items.items, checkWriteBack) : typedValue(items.items.front(), checkWriteBack);
}

} // namespace

QString decodeName(const char *begin, const char *end)
{
    QString name;
    appendName(name, begin, end);
    return name;
}

void appendName(QString &to, const char *begin, const char *end)
{
    trimBlanks(begin, end);
    if (isPlainName(begin, end)) {
        to += QLatin1String(begin, int(end - begin));
        return;
    }
    const std::u16string units = decodeNameUnits(begin, end);
    to.append(reinterpret_cast<const QChar *>(units.data()), int(units.size()));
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
    ini::encodeName(reinterpret_cast<const char16_t *>(name.utf16()), std::size_t(name.size()), out);
}

} // namespace ini

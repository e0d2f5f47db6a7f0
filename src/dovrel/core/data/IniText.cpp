#include "dovrel/core/data/IniText.h"

#include <QDataStream>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <cstring>

// The rules below follow, step for step, how Qt 5.15's QSettings reads and
// writes INI text, so that a file is read the same by Qt and by this code and
// each reads what the other wrote.

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

enum : unsigned char { kSpace = 0x1, kSpecial = 0x2 };

unsigned char charTraits(char c)
{
    switch (c) {
    case '\t':
    case ' ': return kSpace;
    case '\n':
    case '\r': return kSpace | kSpecial;
    case '"':
    case ';':
    case '=':
    case '\\': return kSpecial;
    default: return 0;
    }
}

bool isGeneral(const QByteArray &name)
{
    return qstricmp(name.constData(), "general") == 0;
}

// One line of the text from `dataPos` on: a backslash before a line end and
// a double-quoted part carry the line on; a ";" at its start makes the rest
// of the line a comment, elsewhere (outside quotes) it ends the line. False
// at the end of the text.
bool readLine(const QByteArray &data, int &dataPos, int &lineStart, int &lineLen, int &equalsPos)
{
    const int dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;

    lineStart = dataPos;
    while (lineStart < dataLen && (charTraits(data.at(lineStart)) & kSpace)) {
        ++lineStart;
    }

    int i = lineStart;
    while (i < dataLen) {
        char ch = data.at(i);
        while (!(charTraits(ch) & kSpecial)) {
            if (++i == dataLen) {
                goto lineEnd;
            }
            ch = data.at(i);
        }

        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1) {
                equalsPos = i - 1;
            }
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                goto lineEnd;
            }
        } else if (ch == '\\') {
            if (i < dataLen) {
                const char escaped = data.at(i++);
                if (i < dataLen) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLen && (ch = data.at(i)) != '\n' && ch != '\r') {
                    ++i;
                }
                while (i < dataLen && (charTraits(data.at(i)) & kSpace)) {
                    ++i;
                }
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                goto lineEnd;
            }
        }
    }

lineEnd:
    dataPos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

// A key of the text: "\" stands for "/", "%XX" and "%UXXXX" for one
// character; other bytes are Latin-1 characters.
void unescapeKey(const QByteArray &key, int from, int to, QString &result)
{
    int i = from;
    while (i < to) {
        ushort ch = uchar(key.at(i));
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QChar(ch);
            ++i;
            continue;
        }
        int numDigits = 2;
        int firstDigitPos = i + 1;
        if (key.at(i + 1) == 'U') {
            ++firstDigitPos;
            numDigits = 4;
        }
        if (firstDigitPos + numDigits > to) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        ch = key.mid(firstDigitPos, numDigits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ch);
        i = firstDigitPos + numDigits;
    }
}

void escapeKey(const QString &key, QByteArray &result)
{
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += kHexDigits[ch / 16];
            result += kHexDigits[ch % 16];
        } else {
            result += "%U";
            QByteArray hexCode;
            for (int k = 0; k < 4; ++k) {
                hexCode.prepend(kHexDigits[ch % 16]);
                ch >>= 4;
            }
            result += hexCode;
        }
    }
}

void chopTrailingSpaces(QString &str, int limit)
{
    int n = str.size() - 1;
    QChar ch;
    while (n >= limit && ((ch = str.at(n)) == QLatin1Char(' ') || ch == QLatin1Char('\t'))) {
        str.truncate(n--);
    }
}

// A value of the text: quotes, C escapes, and "," between the items of a
// list. Raw bytes are Latin-1 characters, or UTF-8 when the text began with
// a byte-order mark. True when the value is a list.
bool unescapeValue(const QByteArray &str, int from, int to, bool utf8, QString &stringResult,
                   QStringList &stringListResult)
{
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};

    bool isStringList = false;
    bool inQuotedString = false;
    bool currentValueIsQuoted = false;
    ushort escapeVal = 0;
    int i = from;
    char ch = 0;

skipSpaces:
    while (i < to && ((ch = str.at(i)) == ' ' || ch == '\t')) {
        ++i;
    }

normal:
    int chopLimit = stringResult.length();
    while (i < to) {
        switch (str.at(i)) {
        case '\\':
            ++i;
            if (i >= to) {
                goto end;
            }
            ch = str.at(i++);
            for (const auto &escapeCode : escapeCodes) {
                if (ch == escapeCode[0]) {
                    stringResult += QLatin1Char(escapeCode[1]);
                    goto normal;
                }
            }
            if (ch == 'x') {
                escapeVal = 0;
                if (i >= to) {
                    goto end;
                }
                ch = str.at(i);
                if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F')) {
                    goto hexEscape;
                }
            } else if (ch >= '0' && ch <= '7') {
                escapeVal = ushort(ch - '0');
                goto octEscape;
            } else if (ch == '\n' || ch == '\r') {
                if (i < to) {
                    const char ch2 = str.at(i);
                    if ((ch2 == '\n' || ch2 == '\r') && ch2 != ch) {
                        ++i;
                    }
                }
            }
            // any other escaped character is dropped
            chopLimit = stringResult.length();
            break;
        case '"':
            ++i;
            currentValueIsQuoted = true;
            inQuotedString = !inQuotedString;
            if (!inQuotedString) {
                goto skipSpaces;
            }
            break;
        case ',':
            if (!inQuotedString) {
                if (!currentValueIsQuoted) {
                    chopTrailingSpaces(stringResult, chopLimit);
                }
                if (!isStringList) {
                    isStringList = true;
                    stringListResult.clear();
                }
                stringListResult.append(stringResult);
                stringResult.clear();
                currentValueIsQuoted = false;
                ++i;
                goto skipSpaces;
            }
            Q_FALLTHROUGH();
        default: {
            int j = i + 1;
            while (j < to) {
                ch = str.at(j);
                if (ch == '\\' || ch == '"' || ch == ',') {
                    break;
                }
                ++j;
            }
            if (utf8) {
                stringResult += QString::fromUtf8(str.constData() + i, j - i);
            } else {
                stringResult += QLatin1String(str.constData() + i, j - i);
            }
            i = j;
        }
        }
    }
    if (!currentValueIsQuoted) {
        chopTrailingSpaces(stringResult, chopLimit);
    }
    goto end;

hexEscape:
    if (i >= to) {
        stringResult += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= 'a') {
        ch = char(ch - ('a' - 'A'));
    }
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) {
        escapeVal = ushort(escapeVal << 4);
        escapeVal = ushort(escapeVal + (std::strchr(kHexDigits, ch) - kHexDigits));
        ++i;
        goto hexEscape;
    }
    stringResult += QChar(escapeVal);
    goto normal;

octEscape:
    if (i >= to) {
        stringResult += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= '0' && ch <= '7') {
        escapeVal = ushort(escapeVal << 3);
        escapeVal = ushort(escapeVal + (ch - '0'));
        ++i;
        goto octEscape;
    }
    stringResult += QChar(escapeVal);
    goto normal;

end:
    if (isStringList) {
        stringListResult.append(stringResult);
    }
    return isStringList;
}

void escapeValue(const QString &str, QByteArray &result)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const int startPos = result.size();

    for (const QChar c : str) {
        const uint ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=') {
            needsQuotes = true;
        }
        if (escapeNextIfDigit &&
            ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;

        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                result += char(ch);
            }
        }
    }

    if (needsQuotes ||
        (startPos < result.size() && (result.at(startPos) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(startPos, '"');
        result += '"';
    }
}

QStringList splitArgs(const QString &s, int idx)
{
    QStringList result;
    QString item;
    for (++idx; idx < s.length(); ++idx) {
        const QChar c = s.at(idx);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

QVariant stringToVariant(const QString &s)
{
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray("))) {
                return QVariant(s.midRef(11, s.size() - 12).toLatin1());
            } else if (s.startsWith(QLatin1String("@String("))) {
                return QVariant(s.midRef(8, s.size() - 9).toString());
            } else if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
                const bool dateTime = s.at(1) == QLatin1Char('D');
                QByteArray a = s.midRef(dateTime ? 10 : 9).toLatin1();
                QDataStream stream(&a, QIODevice::ReadOnly);
                stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                QVariant result;
                stream >> result;
                return result;
            } else if (s.startsWith(QLatin1String("@Rect("))) {
                const QStringList args = splitArgs(s, 5);
                if (args.size() == 4) {
                    return QVariant(QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt()));
                }
            } else if (s.startsWith(QLatin1String("@Size("))) {
                const QStringList args = splitArgs(s, 5);
                if (args.size() == 2) {
                    return QVariant(QSize(args[0].toInt(), args[1].toInt()));
                }
            } else if (s.startsWith(QLatin1String("@Point("))) {
                const QStringList args = splitArgs(s, 6);
                if (args.size() == 2) {
                    return QVariant(QPoint(args[0].toInt(), args[1].toInt()));
                }
            } else if (s == QLatin1String("@Invalid()")) {
                return QVariant();
            }
        }
        if (s.startsWith(QLatin1String("@@"))) {
            return QVariant(s.mid(1));
        }
    }
    return QVariant(s);
}

QVariant stringListToVariant(const QStringList &l)
{
    QStringList out = l;
    for (int i = 0; i < out.count(); ++i) {
        const QString &str = out.at(i);
        if (str.startsWith(QLatin1Char('@'))) {
            if (str.length() >= 2 && str.at(1) == QLatin1Char('@')) {
                out[i].remove(0, 1);
            } else {
                QVariantList variantList;
                variantList.reserve(l.count());
                for (const QString &item : l) {
                    variantList.append(stringToVariant(item));
                }
                return variantList;
            }
        }
    }
    return out;
}

QString variantToString(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray a = v.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        QString result = v.toString();
        if (result.contains(QChar::Null)) {
            result = QLatin1String("@String(") + result + QLatin1Char(')');
        } else if (result.startsWith(QLatin1Char('@'))) {
            result.prepend(QLatin1Char('@'));
        }
        return result;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = v.userType() == QMetaType::QDateTime;
        QByteArray a;
        {
            QDataStream s(&a, QIODevice::WriteOnly);
            s.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            s << v;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(a.constData(), a.size()) +
               QLatin1Char(')');
    }
    }
}

// The keys of one section's lines; lines without "=" are skipped.
void readSection(const QString &section, const QByteArray &data, bool utf8, QSettings::SettingsMap &map)
{
    int dataPos = 0;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        if (equalsPos == -1) {
            continue;
        }
        int keyEnd = equalsPos;
        char ch = 0;
        while (keyEnd > lineStart && ((ch = data.at(keyEnd - 1)) == ' ' || ch == '\t')) {
            --keyEnd;
        }
        QString key = section;
        unescapeKey(data, lineStart, keyEnd, key);

        QString strValue;
        QStringList strListValue;
        const bool isStringList =
            unescapeValue(data, equalsPos + 1, lineStart + lineLen, utf8, strValue, strListValue);
        map.insert(key, isStringList ? stringListToVariant(strListValue) : stringToVariant(strValue));
    }
}

} // namespace

QSettings::SettingsMap IniText::read(const QByteArray &data, GeneralGroup general)
{
    // The lines of each section, sections of one name joined, in name order.
    QMap<QString, QByteArray> sections;
    QString currentSection;
    int currentSectionStart = 0;
    int dataPos = 0;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;

    const auto flushSection = [&] {
        QByteArray &sectionData = sections[currentSection];
        if (!sectionData.isEmpty()) {
            sectionData.append('\n');
        }
        sectionData += data.mid(currentSectionStart, lineStart - currentSectionStart);
    };

    // A UTF-8 byte-order mark makes the values UTF-8 (the mark itself stays
    // part of the text before the first heading, as in Qt).
    const bool utf8 = data.startsWith("\xEF\xBB\xBF");
    if (utf8) {
        dataPos = 3;
    }

    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        if (data.at(lineStart) != '[') {
            continue;
        }
        flushSection();
        QByteArray iniSection;
        const int idx = data.indexOf(']', lineStart);
        if (idx == -1 || idx >= lineStart + lineLen) {
            iniSection = data.mid(lineStart + 1, lineLen - 1);
        } else {
            iniSection = data.mid(lineStart + 1, idx - lineStart - 1);
        }
        iniSection = iniSection.trimmed();

        currentSection.clear();
        if (!isGeneral(iniSection)) {
            if (qstricmp(iniSection.constData(), "%general") == 0) {
                currentSection = general == GeneralGroup::Own ? QStringLiteral("general")
                                                              : QString::fromLatin1(iniSection.constData() + 1);
            } else {
                unescapeKey(iniSection, 0, iniSection.size(), currentSection);
            }
            currentSection += QLatin1Char('/');
        }
        currentSectionStart = dataPos;
    }
    lineStart = data.size();
    flushSection();

    QSettings::SettingsMap map;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        readSection(it.key(), it.value(), utf8, map);
    }
    return map;
}

QByteArray IniText::write(const QSettings::SettingsMap &map, GeneralGroup general)
{
    // Section name -> (key within the section -> value), both in name order.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int slashPos = it.key().indexOf(QLatin1Char('/'));
        if (slashPos == -1) {
            sections[QString()].insert(it.key(), it.value());
        } else {
            sections[it.key().left(slashPos)].insert(it.key().mid(slashPos + 1), it.value());
        }
    }

    QByteArray out;
    bool first = true;
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        QByteArray heading;
        escapeKey(s.key(), heading);
        if (heading.isEmpty()) {
            heading = "[General]";
        } else if (isGeneral(heading)) {
            heading = general == GeneralGroup::Own ? "[%general]" : "[%General]";
        } else {
            heading = '[' + heading + ']';
        }
        if (!first) {
            out += '\n';
        }
        first = false;
        out += heading;
        out += '\n';

        for (auto k = s.value().cbegin(); k != s.value().cend(); ++k) {
            escapeKey(k.key(), out);
            out += '=';
            const QVariant &value = k.value();
            if (value.userType() == QMetaType::QStringList ||
                (value.userType() == QMetaType::QVariantList && value.toList().size() != 1)) {
                const QVariantList items = value.toList();
                if (items.isEmpty()) {
                    out += "@Invalid()";
                }
                for (int i = 0; i < items.size(); ++i) {
                    if (i != 0) {
                        out += ", ";
                    }
                    escapeValue(variantToString(items.at(i)), out);
                }
            } else {
                escapeValue(variantToString(value), out);
            }
            out += '\n';
        }
    }
    return out;
}

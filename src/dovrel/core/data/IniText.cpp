#include "dovrel/core/data/IniText.h"

#include "dovrel/core/data/IniValue.h"

#include <cstring>

namespace {

using ini::isBlank;

// One line of the text that holds something: a heading or an entry.
struct Line {
    const char *begin = nullptr;  // the first byte after the blanks that start it
    const char *end = nullptr;    // before its comment or its line break
    const char *equals = nullptr; // the first "=" outside quotes, if any
};

// Walks the text once, line by line, as the header describes lines. Every
// byte is looked at once, whatever the text holds.
class LineScanner {
public:
    LineScanner(const char *begin, const char *end) : p_(begin), end_(end) {}

    // The next line that is no comment and not blank; false at the end.
    bool next(Line &line)
    {
        for (;;) {
            while (p_ != end_ && (isBlank(*p_) || isBreak(*p_))) {
                ++p_;
            }
            if (p_ == end_) {
                return false;
            }
            if (*p_ != ';') {
                break;
            }
            skipToBreak();
        }
        line.begin = p_;
        line.equals = nullptr;
        bool quoted = false;
        while (p_ != end_) {
            const char c = *p_;
            if (c == '\\') {
                skipEscaped();
            } else if (c == '"') {
                quoted = !quoted;
                ++p_;
            } else if (quoted) {
                ++p_;
            } else if (isBreak(c)) {
                break;
            } else if (c == ';') {
                line.end = p_;
                skipToBreak();
                return true;
            } else {
                if (c == '=' && !line.equals) {
                    line.equals = p_;
                }
                ++p_;
            }
        }
        line.end = p_;
        return true;
    }

private:
    static bool isBreak(char c) { return c == '\n' || c == '\r'; }

    void skipToBreak()
    {
        while (p_ != end_ && !isBreak(*p_)) {
            ++p_;
        }
    }

    // Past a backslash and the byte it escapes (CR LF counts as one).
    void skipEscaped()
    {
        ++p_;
        if (p_ == end_) {
            return;
        }
        const bool crlf = *p_ == '\r' && end_ - p_ > 1 && p_[1] == '\n';
        p_ += crlf ? 2 : 1;
    }

    const char *p_;
    const char *end_;
};

bool sameLetters(const char *begin, const char *end, const char *word)
{
    return QLatin1String(begin, int(end - begin)).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// What a heading line makes of the keys after it: the group's name and "/",
// or nothing for keys of no group.
QString groupPrefix(const Line &line, IniText::GeneralGroup general)
{
    const char *begin = line.begin + 1;
    const char *close = static_cast<const char *>(std::memchr(begin, ']', std::size_t(line.end - begin)));
    const char *end = close ? close : line.end;
    while (begin != end && isBlank(*begin)) {
        ++begin;
    }
    while (end != begin && isBlank(end[-1])) {
        --end;
    }
    if (sameLetters(begin, end, "general")) {
        return QString();
    }
    if (sameLetters(begin, end, "%general")) {
        const QString name = general == IniText::GeneralGroup::Own ? QStringLiteral("general")
                                                                   : QString::fromLatin1(begin + 1, int(end - begin - 1));
        return name + QLatin1Char('/');
    }
    return ini::decodeName(begin, end) + QLatin1Char('/');
}

void writeEntry(const QString &name, const QVariant &value, QByteArray &out)
{
    ini::encodeName(name, out);
    out += '=';
    ini::encodeValue(value, out);
    out += '\n';
}

void writeHeading(const QString &group, QByteArray &out)
{
    if (!out.isEmpty()) {
        out += '\n';
    }
    if (group.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
        out += "[%" + group.toLatin1() + "]\n"; // a plain "[General]" would be keys of no group
        return;
    }
    out += '[';
    ini::encodeName(group, out);
    out += "]\n";
}

// Where the lines of the text start. After a byte-order mark the first line
// is a heading when one follows the mark; any other first line starts with
// the mark's bytes, as Qt's reader takes them.
const char *firstLine(const QByteArray &text, bool marked)
{
    const char *begin = text.constData();
    if (!marked) {
        return begin;
    }
    const char *p = begin + 3;
    const char *end = begin + text.size();
    while (p != end && isBlank(*p)) {
        ++p;
    }
    return p != end && *p == '[' ? p : begin;
}

} // namespace

QSettings::SettingsMap IniText::read(const QByteArray &text, GeneralGroup general)
{
    const bool marked = text.startsWith("\xEF\xBB\xBF");
    const ini::Charset charset = marked ? ini::Charset::Utf8 : ini::Charset::Latin1;
    LineScanner lines(firstLine(text, marked), text.constData() + text.size());
    QSettings::SettingsMap map;
    QString prefix;
    Line line;
    while (lines.next(line)) {
        if (*line.begin == '[') {
            prefix = groupPrefix(line, general);
        } else if (line.equals) {
            map.insert(prefix + ini::decodeName(line.begin, line.equals),
                       ini::decodeValue(line.equals + 1, line.end, charset));
        }
    }
    return map;
}

QByteArray IniText::write(const QSettings::SettingsMap &map)
{
    QByteArray out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.key().contains(QLatin1Char('/'))) {
            writeEntry(it.key(), it.value(), out);
        }
    }
    // The keys of one group are next to each other in the map: they share
    // the beginning "group/".
    QString group;
    bool inGroup = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            continue;
        }
        if (!inGroup || key.leftRef(slash) != group) {
            group = key.left(slash);
            inGroup = true;
            writeHeading(group, out);
        }
        writeEntry(key.mid(slash + 1), it.value(), out);
    }
    return out;
}

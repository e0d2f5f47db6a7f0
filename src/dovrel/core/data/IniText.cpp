#include "dovrel/core/data/IniText.h"

#include "dovrel/core/data/IniValue.h"

#include <QStringList>

#include <algorithm>

namespace {

// What a heading line makes of the keys after it: the group's name and "/",
// or nothing for keys of no group.
QString groupPrefix(const ini::Line &line, IniText::GeneralGroup general)
{
    const ini::Heading heading = ini::headingOf(line);
    switch (heading.kind) {
    case ini::Heading::Kind::NoGroup:
        return QString();
    case ini::Heading::Kind::QtGeneral:
        return (general == IniText::GeneralGroup::Own
                    ? QStringLiteral("general")
                    : QString::fromLatin1(heading.begin, int(heading.end - heading.begin))) +
               QLatin1Char('/');
    case ini::Heading::Kind::Named:
        break;
    }
    return ini::decodeName(heading.begin, heading.end) + QLatin1Char('/');
}

void writeEntry(const QString &key, const QString &name, const QVariant &value, const IniSource *source,
                QByteArray &out)
{
    ini::encodeName(name, out);
    out += '=';
    const QByteArray asRead = source ? source->textOf(key, value) : QByteArray();
    if (asRead.isNull()) {
        ini::encodeValue(value, out);
    } else {
        out += asRead;
    }
    out += '\n';
}

void writeHeading(const QString &group, QByteArray &out)
{
    if (!out.isEmpty()) {
        out += '\n';
    }
    if (group == QLatin1String("general")) {
        out += "[%general]\n"; // a plain "[general]" would be keys of no group
        return;
    }
    out += '[';
    if (group.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
        // "[%General]" reads as "general" where the reader asks for its own
        // group: the first letter as a number keeps the name as it is.
        static const char kHex[] = "0123456789ABCDEF";
        const ushort first = group.at(0).unicode();
        out += '%';
        out += kHex[(first >> 4) & 0xf];
        out += kHex[first & 0xf];
        out += group.mid(1).toLatin1();
    } else {
        ini::encodeName(group, out);
    }
    out += "]\n";
}

// True when the bytes stand as the value of a line of their own: printable
// ASCII that closes every quote it opens, ends in no backslash (which would
// carry the line on) and holds no ";" outside quotes (a comment).
bool standsOnItsOwnLine(const char *begin, const char *end)
{
    bool quoted = false;
    for (const char *p = begin; p != end; ++p) {
        const char c = *p;
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
        if (c == '\\') {
            if (++p == end || *p < 0x20 || *p > 0x7e) {
                return false;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            return false;
        }
    }
    return !quoted;
}

template <class T>
bool same(const QVariant &a, const QVariant &b)
{
    return *static_cast<const T *>(a.constData()) == *static_cast<const T *>(b.constData());
}

// Whether two values are one: of the same type and written the same way.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const int type = a.userType();
    if (type != b.userType()) {
        return false;
    }
    switch (type) {
    case QMetaType::UnknownType: return true;
    case QMetaType::QString: return same<QString>(a, b);
    case QMetaType::QStringList: return same<QStringList>(a, b);
    case QMetaType::QByteArray: return same<QByteArray>(a, b);
    default: break;
    }
    QByteArray first;
    QByteArray second;
    ini::encodeValue(a, first);
    ini::encodeValue(b, second);
    return first == second;
}

} // namespace

void IniSource::add(const QString &key, const QVariant &value, const char *begin, const char *end)
{
    Entry entry;
    entry.key = key;
    entry.value = value;
    entry.begin = int(begin - text_.constData());
    entry.end = int(end - text_.constData());
    entry.standsAlone = standsOnItsOwnLine(begin, end);
    sorted_ = sorted_ && (entries_.empty() || entries_.back().key < key);
    entries_.push_back(std::move(entry));
}

void IniSource::finish()
{
    if (sorted_) {
        return;
    }
    // The last line of a key wins, as in the map.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry &a, const Entry &b) { return a.key < b.key; });
    std::vector<Entry> unique;
    unique.reserve(entries_.size());
    for (Entry &entry : entries_) {
        if (!unique.empty() && unique.back().key == entry.key) {
            unique.back() = std::move(entry);
        } else {
            unique.push_back(std::move(entry));
        }
    }
    entries_.swap(unique);
    sorted_ = true;
}

const IniSource::Entry *IniSource::find(const QString &key) const
{
    const auto it = std::lower_bound(entries_.cbegin(), entries_.cend(), key,
                                     [](const Entry &entry, const QString &k) { return entry.key < k; });
    return it == entries_.cend() || it->key != key ? nullptr : &*it;
}

QByteArray IniSource::textOf(const QString &key, const QVariant &value) const
{
    const Entry *entry = find(key);
    if (!entry || !entry->standsAlone || !sameValue(entry->value, value)) {
        return QByteArray();
    }
    return text_.mid(entry->begin, entry->end - entry->begin);
}

QByteArray IniSource::bytesOf(const QString &key) const
{
    const Entry *entry = find(key);
    return entry ? QByteArray(text_.constData() + entry->begin, entry->end - entry->begin) : QByteArray();
}

QSettings::SettingsMap IniText::read(const QByteArray &text, GeneralGroup general, IniSource *source)
{
    if (source) {
        *source = IniSource();
        source->text_ = text;
    }
    const ini::Body body = ini::bodyOf(text.constData(), text.constData() + text.size());
    ini::LineScanner lines(body);
    QSettings::SettingsMap map;
    QString prefix;
    QString largest; // the largest key so far
    ini::Line line;
    while (lines.next(line)) {
        if (*line.begin == '[') {
            prefix = groupPrefix(line, general);
        } else if (line.equals) {
            QString key;
            key.reserve(prefix.size() + int(line.equals - line.begin));
            key += prefix;
            ini::appendName(key, line.begin, line.equals);
            QVariant value = ini::decodeValue(line.equals + 1, line.end, body.charset);
            if (source) {
                source->add(key, value, line.equals + 1, line.end);
            }
            // A text written in the map's order (as ours and Qt's writers
            // write it) adds each key after the last one: no search.
            if (map.isEmpty() || largest < key) {
                largest = key;
                map.insert(map.cend(), key, value);
            } else {
                map.insert(key, value);
            }
        }
    }
    if (source) {
        source->finish();
    }
    return map;
}

QByteArray IniText::write(const QSettings::SettingsMap &map, const IniSource *source)
{
    QByteArray out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.key().contains(QLatin1Char('/'))) {
            writeEntry(it.key(), it.key(), it.value(), source, out);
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
        writeEntry(key, key.mid(slash + 1), it.value(), source, out);
    }
    return out;
}

#include "dovrel/core/data/IniText.h"

#include "dovrel/core/data/IniValue.h"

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

} // namespace

QSettings::SettingsMap IniText::read(const QByteArray &text, GeneralGroup general)
{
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

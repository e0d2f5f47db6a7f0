#pragma once
// Qt's INI text, read and written in memory: the same text that Qt's own
// QSettings::IniFormat writes for a map of settings, and the same keys and
// values that it reads from any text, line for line (sections, "%"-escaped
// keys, quoted and escaped values, lists, "@ByteArray(...)", "@Variant(...)",
// "@Rect(...)" and the other typed values, ";" comments, lines it skips, a
// UTF-8 byte-order mark, CR LF line ends). Nothing touches a disk.
//
// One choice differs from Qt where the caller asks for it: Qt writes a group
// named "general" under the heading "[%General]" and reads that heading back
// as the group "General". With `GeneralGroup::Own` the group is written as
// "[%general]" and every "[%general]" heading, whatever its case, is read as
// the group "general".
#include <QByteArray>
#include <QSettings>

class IniText {
public:
    enum class GeneralGroup { AsQt, Own };

    // Every key the text holds. Reading never fails: lines that are no keys
    // are skipped, as Qt skips them.
    static QSettings::SettingsMap read(const QByteArray &text, GeneralGroup general = GeneralGroup::AsQt);

    // The text of the map: groups in the order of their names, keys in the
    // order of their names within a group, lines ending in LF.
    static QByteArray write(const QSettings::SettingsMap &map, GeneralGroup general = GeneralGroup::AsQt);
};

#pragma once
// The INI text of a map of settings, read and written in memory, in one
// pass over the text: what Qt's QSettings::IniFormat reads from a text is
// what `read` gives (sections, "%"-escaped keys, quoted and escaped values,
// lists, typed values such as "@ByteArray(...)" and "@Rect(...)", ";"
// comments, lines that hold no key, a UTF-8 byte-order mark, CR LF or CR
// line ends), and what `write` gives reads back, in Qt's reader and ours,
// as the map it was written from. Nothing touches a disk. The form of one
// value and one name is in IniValue.h.
//
// The lines of the text: "[name]" starts the group "name"; "key=value" is an
// entry of the current group; a line whose first byte after blanks is ";" is
// a comment, and so is the rest of a line from a ";" outside quotes. A line
// goes on past its line break within quotes or after a backslash. Anything
// else on a line of its own is skipped. Keys before the first heading, and
// under a "[General]" heading of any case, belong to no group.
//
// The heading "[%General]" names the group "General". One choice differs
// from Qt where the reader asks for it: with `GeneralGroup::Own` every
// "[%general]" heading, whatever its case, is the group "general" (Qt reads
// it under the name as written). The writer writes a group of that name, in
// any case, as "[%" + name + "]", which both read back under its own name.
#include <QByteArray>
#include <QSettings>

class IniText {
public:
    enum class GeneralGroup { AsQt, Own };

    // Every key the text holds. Reading never fails: lines that are no keys
    // are skipped, as Qt skips them. Bytes are Latin-1, except that values
    // are UTF-8 after a byte-order mark at the start. Time and memory are
    // linear in the text (and the map's own cost).
    static QSettings::SettingsMap read(const QByteArray &text, GeneralGroup general = GeneralGroup::AsQt);

    // The text of the map, all in printable ASCII: keys without a group
    // first, then one section per group (the key's part before its first
    // "/"), keys in the map's order, lines ending in LF.
    static QByteArray write(const QSettings::SettingsMap &map);
};

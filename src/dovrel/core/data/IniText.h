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
// The lines, names and escapes of the text are those of the settings
// file's one syntax, shared with the updater (shared/ini/IniSyntax.h); this
// class adds Qt's typed values. Where it differs from Qt on purpose: NUL
// bytes with nothing but blanks and line breaks after them end the text,
// and a typed value that cannot be decoded from its bytes reads as its text
// (IniValue.h), where Qt gives no value or throws. Not measured against Qt,
// as no writer makes them and Qt reads them in ways of its own: a doubled
// byte-order mark, a heading "[]", a key of no name, and a NUL byte with
// text after it (the settings file's format deals with those).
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

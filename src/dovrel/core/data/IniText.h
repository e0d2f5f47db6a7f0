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
// A value the program read and did not change is written back as the text
// it was read from (IniSource below); only what the program set is encoded
// anew. A typed value that could not be written back as itself (IniValue.h)
// reads as its text.
//
// Where the updater, which reads the same file without Qt
// (shared/ini/IniProfile.h), takes a key otherwise than this class: a
// streamed value (@Variant(...), @DateTime(...)) and @ByteArray(...) of
// bytes past ASCII have no text for it (it keeps its own default), where
// this class decodes them (or, where it cannot, reads the item's text);
// everything else, the settings file's format included (lines that hold a
// NUL byte are dropped, SettingsFileFormat.h), reads alike.
//
// Where both differ from Qt on purpose, besides the above: a key written
// under two differently named headings (a "b" under "[a]" and an "a\b"
// outside any heading, or a "b\c" under "[a]" and a "c" under "[a\b]")
// has the value of its last line, where Qt takes the line under the
// heading whose decoded name sorts last (and the last line among headings
// of the same name). No writer makes such a pair.
//
// The heading "[%General]" names the group "General". One choice differs
// from Qt where the reader asks for it: with `GeneralGroup::Own` every
// "[%general]" heading, whatever its case, is the group "general" (Qt reads
// it under the name as written). The writer writes a group of that name, in
// any case, as "[%" + name + "]", which both read back under its own name.
#include <QByteArray>
#include <QSettings>

#include <vector>

// What a read saw of each key: the bytes of its value's text and the value
// they gave. A write given it writes a value the map still holds as it was
// read as those bytes. Only bytes that stand as a value of a line of their
// own keep: printable ASCII (so the same in any charset) that closes every
// quote it opens, ends in no backslash and holds no comment.
class IniSource {
public:
    // The bytes of `key`'s value when `value` is what they gave (of the
    // same type, and written the same way); a null array otherwise.
    QByteArray textOf(const QString &key, const QVariant &value) const;
    // The bytes of `key`'s value as they were read, whether they stand on a
    // line of their own or not (with their line breaks, if the value went on
    // over several lines); a null array for a key the read did not see.
    QByteArray bytesOf(const QString &key) const;

private:
    friend class IniText;
    struct Entry {
        QString key;
        QVariant value;
        int begin = 0;
        int end = 0;
        bool standsAlone = false; // the bytes stand as a value of a line of their own
    };
    const Entry *find(const QString &key) const;
    void add(const QString &key, const QVariant &value, const char *begin, const char *end);
    void finish();

    QByteArray text_;
    std::vector<Entry> entries_; // by key once read, one per key (the last line)
    bool sorted_ = true;
};

class IniText {
public:
    enum class GeneralGroup { AsQt, Own };

    // Every key the text holds. Reading never fails: lines that are no keys
    // are skipped, as Qt skips them. Bytes are Latin-1, except that values
    // are UTF-8 after a byte-order mark at the start. Time and memory are
    // linear in the text (and the map's own cost). With `source`, what the
    // read saw of each value is kept there (it replaces what it held).
    static QSettings::SettingsMap read(const QByteArray &text, GeneralGroup general = GeneralGroup::AsQt,
                                       IniSource *source = nullptr);

    // The text of the map, all in printable ASCII: keys without a group
    // first, then one section per group (the key's part before its first
    // "/"), keys in the map's order, lines ending in LF. With `source`, a
    // value that is still what the source read is written as its bytes.
    static QByteArray write(const QSettings::SettingsMap &map, const IniSource *source = nullptr);
};

#pragma once
// Qt's own QSettings::IniFormat as the judge of the settings text: what it
// reads from a text, and whether a text is one it judges (none of what
// IniText.h declares Qt reads otherwise on purpose).
#include <QByteArray>
#include <QSettings>

namespace dvfuzz {

class ByteSource;

// Every key Qt reads from the text, with its value; an empty map when the
// text cannot be put in a file. Qt lists a key under a heading of no name
// ("[" or "[ ]") as "/k", which its value() looks up as "k", another key or
// none: a key Qt lists under a name it does not look up by (a "/" at either
// end, or two together) is left out of the map, and with `unfetched` it is
// listed there as Qt lists it ("/k").
QSettings::SettingsMap qtIniReads(const QByteArray &text, QStringList *unfetched = nullptr);

// True when the text holds none of what IniText.h declares Qt reads
// otherwise: a NUL byte, a byte-order mark past the start, a heading "[]", a
// key of no name, a typed value (Qt may throw on one it cannot decode; with
// `writtenTypedValues` the text is one our writer made, whose typed values
// Qt decodes, and they are judged too), and,
// as a key written under two differently named headings needs them, a "\\",
// "/" or "%" in a heading or a key.
bool qtJudgesIniText(const QByteArray &text, bool writtenTypedValues = false);

// A map of settings the fuzz bytes make, of every kind of value Qt's
// settings take (texts of any characters, also starting with "@", lists,
// numbers, switches, bytes, rectangles, sizes, points, dates, nested lists),
// under keys of any characters but "/" and "\\" in the groups given ("" for
// none), or of the names given.
QSettings::SettingsMap generatedSettings(ByteSource &bytes, const QStringList &groups,
                                         const QStringList &names = QStringList());

// The text Qt's QSettings::IniFormat writes for `map` (Qt's own writer).
QByteArray qtIniWrites(const QSettings::SettingsMap &map);

} // namespace dvfuzz

#pragma once
// The text format of the settings file "dvconfig.dat": Qt's INI text, read
// and written in memory (IniText.h), with one difference. Qt writes a group
// named "general" under the heading "[%General]", which it reads back as the
// group "General", so keys such as "general/create-desktop-icon" were lost at
// every restart. This format writes that group as "[%general]", which Qt's
// INI reader also reads back under its own name, and reads files that hold
// "[%General]" sections (all of them, the later value winning) into the group
// "general". Any INI reader of the file sees the same keys and values.
//
// A text is refused only when it is no settings text at all: larger than
// kSettingsFileMaxBytes, not read whole, or not a text (a NUL byte with
// other bytes after it). NUL bytes after the last line that holds anything
// else (what an interrupted write leaves at a file's end, or "x=1\0") are
// no part of the text: they cost no key. Lines that hold no key (a note, a
// stray word, a byte-order mark) are skipped, as Qt's INI reader skips them.
// A file whose last read was refused is never written over by this format:
// Qt then writes only the keys set since, which would lose every other
// setting of the file.
#include <QByteArray>
#include <QSettings>

// The largest settings file read.
constexpr qint64 kSettingsFileMaxBytes = 16 * 1024 * 1024;

// The format, registered with Qt on the first call. Thread-safe. During the
// process's exit (static destruction) it no longer reads or writes.
QSettings::Format settingsFileFormat();

// True when the settings text holds a "[%General]" heading (written before
// the format above), which the next write of the file replaces.
bool holdsQtGeneralHeading(const QByteArray &text);

// True when the bytes can be settings text at all (see above).
bool isSettingsText(const QByteArray &text);

// The two halves of the format, on text rather than on a file. Reading is
// false only for a text that is no settings text (isSettingsText); writing always succeeds.
bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map);
QByteArray writeSettingsText(const QSettings::SettingsMap &map);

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
// kSettingsFileMaxBytes, not read whole, or bytes that hold a NUL byte and
// not one line that reads as a key (random bytes, a file of another kind).
// NUL bytes after the last line that holds anything else (what an
// interrupted write leaves at a file's end, or "x=1\0") are no part of the
// text: they cost no key. A line with a NUL byte inside the text (a block of
// the disk lost in a power cut) cannot be read: that line alone is dropped,
// every other line is read. Lines that hold no key (a note, a stray word, a
// byte-order mark) are skipped, as Qt's INI reader skips them.
// A file whose last read was refused is never written over by this format:
// Qt then writes only the keys set since, which would lose every other
// setting of the file. Nor is a file whose last read dropped lines: the store
// mends it when it opens it, keeping the file as it was beside it.
#include <QByteArray>
#include <QSettings>
#include <QVector>

class IniSource;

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

// The text without its NUL tail and without the lines that hold a NUL byte
// (their line ends go with them); `dropped` lists those lines' numbers,
// counted from 1, and `holdsKey`, when lines were dropped, whether a line
// that is left reads as a key. Without NUL bytes inside, `text` is the text
// as it was and nothing is dropped.
struct UnreadableLines {
    QByteArray text;
    QVector<int> dropped;
    bool holdsKey = false;
};
UnreadableLines dropUnreadableLines(const QByteArray &text);

// The two halves of the format, on text rather than on a file. Reading is
// false only for a text that is no settings text (isSettingsText); writing
// always succeeds. With `source`, the read keeps there what it saw of each
// value, and a write given it writes every value still as it was read as
// the text it was read from (IniText.h). The format does so for each file:
// a value the program did not change keeps its text in the file.
bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map, IniSource *source = nullptr);
QByteArray writeSettingsText(const QSettings::SettingsMap &map, const IniSource *source = nullptr);

// What identifies the bytes of an open file: its device and inode, its size
// and the time it was last written, in nanoseconds.
struct SettingsFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
};
bool settingsFileIdentity(int fd, SettingsFileIdentity &identity);

// The file is read once per start. The store reads the bytes itself first
// (to check them) and hands them here with the identity of the file it read
// them from; the format's next read of that path uses them instead of reading
// the file again, as long as the file open then has the same identity (else
// it reads the file as always). takePrimedSettingsText gives the text back
// and forgets it.
void primeSettingsRead(const QString &path, const QByteArray &text, const SettingsFileIdentity &identity);
QByteArray takePrimedSettingsText(const QString &path);

// How often this process read the bytes of a settings file and wrote one
// (each write replaces the file), for the diagnostics log.
struct SettingsFileCounts {
    int reads = 0;
    int writes = 0;
};
void countSettingsFileRead();
SettingsFileCounts settingsFileCounts();

// How many keys the file at `path` held when the format last read or wrote
// it (what QSettings::allKeys lists then, without walking the map again); -1
// when the format has not read or written that file.
int settingsKeysLastRead(const QString &path);

#pragma once
// The text format of the settings file "dvconfig.dat": Qt's INI text, with
// one difference. Qt writes a group named "general" under the heading
// "[%General]", which it reads back as the group "General", so keys such as
// "general/create-desktop-icon" were lost at every restart. This format
// writes that group as "[%general]", which Qt's INI reader also reads back
// under its own name, and reads files that hold "[%General]" sections (all
// of them, the later value winning) into the group "general". Values are
// written and read by Qt's own INI code, so any INI reader of the file sees
// the same keys and values.
#include <QByteArray>
#include <QSettings>

// The format, registered with Qt on the first call. Thread-safe. During the
// process's exit (static destruction) it no longer reads or writes.
QSettings::Format settingsFileFormat();

// True when the settings text holds a "[%General]" heading (written before
// the format above), which the next write of the file replaces.
bool holdsQtGeneralHeading(const QByteArray &text);

// The two halves of the format, on text rather than on a file (for tests).
// False when Qt's INI code could not run (no temporary folder).
bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map);
bool writeSettingsText(const QSettings::SettingsMap &map, QByteArray &text);

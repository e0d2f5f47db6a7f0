#pragma once
// Reading and writing single values of the current user's registry for the
// settings that live there rather than in the settings file.
#include <QString>

namespace dovrel {

// The string value (an expandable one arrives expanded), cut at its first
// NUL; empty when missing, of another type or unreadable.
QString readHkcuString(const QString &subKey, const QString &name);

// A 32-bit number (taken as signed) or a string holding a decimal number
// between blanks. False, `out` untouched, when there is none.
bool readHkcuDword(const QString &subKey, const QString &name, int &out);

// Writes a string value, creating the key. Reports nothing.
void writeHkcuString(const QString &subKey, const QString &name, const QString &text);

// Writes a 32-bit number under Software\VXGlimra, creating the key. Reports nothing.
void writeSaverDword(const QString &name, int value);

} // namespace dovrel

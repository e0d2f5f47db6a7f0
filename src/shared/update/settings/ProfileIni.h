#pragma once
// One-key access to an INI file in the form both the desktop program's
// settings store and the updater use ("[section]" headers, "key=value" lines,
// ";" or "#" comments). A write edits only the line of its key, so every
// other section, comment and key keeps its text and order.
#include <string>

namespace update_engine {

// Looks the key up in the INI text (section and key names without regard to
// ASCII letter case; the value trimmed, one pair of surrounding quotes removed).
bool findProfileValue(const std::string &text, const std::string &section, const std::string &key,
                      std::string &value);

// The INI text with `key=value` set in `section`: the key's line is replaced,
// or added after the section's last entry, or the section is appended. The
// file's line ends ("\r\n" or "\n") are kept.
std::string setProfileValue(const std::string &text, const std::string &section, const std::string &key,
                            const std::string &value);

// File forms. Reading a missing or unreadable file gives false. Writing keeps
// the rest of the file, refuses a value with a line break, and replaces the
// file atomically; an existing file that cannot be read is left alone.
bool readProfileValue(const std::string &path, const std::string &section, const std::string &key,
                      std::string &value);
bool writeProfileValue(const std::string &path, const std::string &section, const std::string &key,
                       const std::string &value, std::string &error);

} // namespace update_engine

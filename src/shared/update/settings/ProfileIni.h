#pragma once
// One-key access to the settings file that the desktop program's settings
// store and the updater share, by the file's one syntax (shared/ini): what
// the updater reads as a key's text is what the desktop program reads, and
// a write edits only the value of its key (or adds the key's line), so every
// other section, comment and key keeps its text and order.
#include <string>

namespace update_engine {

// The text of `section`/`key` as the desktop program reads it (letter case
// counts, the last line of a key wins, a line with a NUL byte inside is not
// there). False when the text holds no such key, or a value that is no text
// (a streamed @Variant or @DateTime, bytes past ASCII).
bool findProfileValue(const std::string &text, const std::string &section, const std::string &key,
                      std::string &value);

// The text with `section`/`key` set to `value` in `out`: the key's value is
// replaced, or its line added after the section's last entry, or the
// section appended. The file's line ends ("\r\n" or "\n") are kept, a tail
// of NUL bytes goes. False when the result would not read back with every
// other key as it was (an open quote at the end of the text, say).
bool setProfileValue(const std::string &text, const std::string &section, const std::string &key,
                     const std::string &value, std::string &out);

// File forms. Reading a missing or unreadable file gives false. Writing keeps
// the rest of the file, refuses a value with a line break, and replaces the
// file atomically; an existing file that cannot be read is left alone.
bool readProfileValue(const std::string &path, const std::string &section, const std::string &key,
                      std::string &value);
bool writeProfileValue(const std::string &path, const std::string &section, const std::string &key,
                       const std::string &value, std::string &error);

} // namespace update_engine

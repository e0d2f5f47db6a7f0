#pragma once
// The text layer of freedesktop ".desktop" files: value escapes and
// "Key=value" lines. No file access here.
#include <string>
#include <vector>

namespace platform {

// The escapes of a string value: "\s" (a leading blank), "\n", "\t", "\r", "\\".
std::string escapeEntryValue(const std::string &value);
std::string unescapeEntryValue(const std::string &value);

// The lines of a text, without their "\n" or "\r\n" endings.
std::vector<std::string> entryTextLines(const std::string &text);

// Splits "Key = value" (value unescaped); false for comments, group lines and
// lines without "=".
bool entryKeyValue(const std::string &line, std::string &key, std::string &value);

} // namespace platform

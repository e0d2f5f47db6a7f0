#pragma once
// The text layer of freedesktop ".desktop" files: value escapes and
// "Key=value" lines. No file access here.
#include <map>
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

// One group of a key file, as every reader of desktop entries here takes it:
// each key with the value of its first line in the group (the Desktop Entry
// rules make a key set twice an error; the first is the one every use reads)
// and that line's index. A heading met again goes on with its group.
struct EntryGroup {
    struct Key {
        std::string value;
        std::size_t line = 0;
    };
    std::map<std::string, Key> keys;
    // The index of the line after the group's first run of lines (the next
    // heading, or the number of lines): where a new key of the group goes.
    std::size_t end = 0;

    const Key *find(const std::string &key) const;
    // The key's value; "" when the group does not hold it.
    std::string value(const std::string &key) const;
};

// The groups of a key file's lines, by name: a line that starts with "[" is
// a heading, naming the group between its "[" and a closing "]" at the
// line's end; a heading without that "]" names no group, and the lines
// under it belong to none.
std::map<std::string, EntryGroup> entryGroups(const std::vector<std::string> &lines);

} // namespace platform

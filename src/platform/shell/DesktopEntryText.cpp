/*
 * Turns the text of a desktop entry into lines and groups, and converts values between their plain
 * and escaped forms. A reader passes the text through entryTextLines and then entryGroups, which
 * uses entryKeyValue on each line and so stores values already unescaped. Groups keep line indexes
 * into that same vector, which lets a caller replace one line and leave the rest as it was. The
 * indexes hold only while no line is added or removed.
 */
#include "platform/shell/DesktopEntryText.h"

#include <sstream>

namespace platform {

std::string unescapeEntryValue(const std::string &value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        // The character after a backslash is consumed with it, so two backslashes followed by n
        // give a backslash and the letter n, not a line break.
        const char n = value[++i];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // Unknown escapes keep both characters, leaving them for a later layer to interpret.
        default: out += '\\'; out += n;
        }
    }
    return out;
}

std::string escapeEntryValue(const std::string &value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // Only the first blank needs this, since entryKeyValue skips blanks after "=" and stops at the
    // backslash. Two leading blanks become "\s" and a plain blank, and both survive.
    if (!out.empty() && out.front() == ' ') {
        out.replace(0, 1, "\\s");
    }
    return out;
}

std::vector<std::string> entryTextLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Takes off one return only: a line ending in two keeps the other, and
        // rewriteLauncherLines depends on that.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

bool entryKeyValue(const std::string &line, std::string &key, std::string &value)
{
    if (line.empty() || line[0] == '#' || line[0] == '[') {
        return false;
    }
    // The first "=" splits the line, so "Exec=a b=c" has the value "a b=c". On false, key and
    // value are left untouched.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    std::size_t start = eq + 1;
    while (start < line.size() && line[start] == ' ') {
        ++start;
    }
    value = unescapeEntryValue(line.substr(start));
    return true;
}

const EntryGroup::Key *EntryGroup::find(const std::string &key) const
{
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

std::string EntryGroup::value(const std::string &key) const
{
    const Key *found = find(key);
    return found ? found->value : std::string();
}

std::map<std::string, EntryGroup> entryGroups(const std::vector<std::string> &lines)
{
    std::map<std::string, EntryGroup> groups;
    EntryGroup *current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (!line.empty() && line[0] == '[') {
            current = nullptr;
            if (line.size() >= 2 && line.back() == ']') {
                const std::string name = line.substr(1, line.size() - 2);
                // Must be asked before the indexing below, which creates the group. The pointer
                // taken there stays valid as more groups are added, because map elements don't
                // move.
                const bool fresh = groups.find(name) == groups.end();
                current = &groups[name];
                if (fresh) {
                    current->end = lines.size();
                    // The first run of lines ends at the next heading.
                    for (std::size_t j = i + 1; j < lines.size(); ++j) {
                        if (!lines[j].empty() && lines[j][0] == '[') {
                            current->end = j;
                            break;
                        }
                    }
                }
            }
            continue;
        }
        std::string key, value;
        if (current && entryKeyValue(line, key, value)) {
            current->keys.emplace(key, EntryGroup::Key{value, i}); // a key set again keeps its first value
        }
    }
    return groups;
}

} // namespace platform

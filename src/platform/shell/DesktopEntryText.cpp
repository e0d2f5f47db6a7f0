#include "platform/shell/DesktopEntryText.h"

#include <sstream>

namespace platform {

std::string unescapeEntryValue(const std::string &value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const char n = value[++i];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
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

} // namespace platform

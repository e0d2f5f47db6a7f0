#include "shared/update/settings/ProfileIni.h"

#include "platform/fs/AtomicFile.h"

#include <vector>

namespace update_engine {

namespace {

struct Line {
    std::string body; // without its line end
    std::string end;  // "\r\n", "\n" or "" (last line without one)
};

std::vector<Line> splitLines(const std::string &text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({text.substr(pos), ""});
            break;
        }
        const bool crlf = nl > pos && text[nl - 1] == '\r';
        lines.push_back({text.substr(pos, nl - pos - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        pos = nl + 1;
    }
    return lines;
}

std::string trim(const std::string &s)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool equalsNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The body without a UTF-8 byte-order mark (only the first line can carry one).
std::string content(const Line &line, std::size_t index)
{
    if (index == 0 && line.body.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return line.body.substr(3);
    return line.body;
}

bool sectionHeader(const std::string &body, std::string &name)
{
    const std::string t = trim(body);
    if (t.empty() || t[0] != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

bool keyLine(const std::string &body, std::string &key, std::string &value)
{
    const std::string t = trim(body);
    if (t.empty() || t[0] == ';' || t[0] == '#')
        return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// Where a section and a key sit in the lines: indices or npos.
struct Location {
    std::size_t header = std::string::npos;
    std::size_t keyLine = std::string::npos;
    std::size_t lastEntry = std::string::npos; // the section's last key line
    std::string value;
};

Location locate(const std::vector<Line> &lines, const std::string &section, const std::string &key)
{
    Location loc;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string body = content(lines[i], i);
        std::string name;
        if (sectionHeader(body, name)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = equalsNoCase(name, section);
            if (inSection)
                loc.header = i;
            continue;
        }
        std::string k;
        std::string v;
        if (inSection && keyLine(body, k, v)) {
            loc.lastEntry = i;
            if (loc.keyLine == std::string::npos && equalsNoCase(k, key)) {
                loc.keyLine = i;
                loc.value = v;
            }
        }
    }
    return loc;
}

std::string joinLines(const std::vector<Line> &lines)
{
    std::string out;
    for (const Line &line : lines)
        out += line.body + line.end;
    return out;
}

} // namespace

bool findProfileValue(const std::string &text, const std::string &section, const std::string &key,
                      std::string &value)
{
    const Location loc = locate(splitLines(text), section, key);
    if (loc.keyLine == std::string::npos)
        return false;
    value = loc.value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

std::string setProfileValue(const std::string &text, const std::string &section, const std::string &key,
                            const std::string &value)
{
    std::vector<Line> lines = splitLines(text);
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string entry = key + "=" + value;
    const Location loc = locate(lines, section, key);
    if (loc.keyLine != std::string::npos) {
        // Keep a byte-order mark that sits in front of the replaced line.
        const std::string bom = lines[loc.keyLine].body.size() != content(lines[loc.keyLine], loc.keyLine).size()
                                    ? "\xEF\xBB\xBF"
                                    : "";
        lines[loc.keyLine].body = bom + entry;
        return joinLines(lines);
    }
    if (loc.header != std::string::npos) {
        const std::size_t after = (loc.lastEntry != std::string::npos ? loc.lastEntry : loc.header) + 1;
        if (lines[after - 1].end.empty())
            lines[after - 1].end = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), Line{entry, eol});
        return joinLines(lines);
    }
    if (!lines.empty() && lines.back().end.empty())
        lines.back().end = eol;
    if (!lines.empty() && !trim(lines.back().body).empty())
        lines.push_back({"", eol});
    lines.push_back({"[" + section + "]", eol});
    lines.push_back({entry, eol});
    return joinLines(lines);
}

bool readProfileValue(const std::string &path, const std::string &section, const std::string &key,
                      std::string &value)
{
    std::string text;
    if (platform::readWholeFile(path, text) != platform::kOk)
        return false;
    return findProfileValue(text, section, key, value);
}

bool writeProfileValue(const std::string &path, const std::string &section, const std::string &key,
                       const std::string &value, std::string &error)
{
    if (key.empty() || key.find_first_of("\r\n=[]") != std::string::npos) {
        error = "设置项名称无效：" + key;
        return false;
    }
    if (value.find_first_of("\r\n") != std::string::npos) {
        error = "设置值不能包含换行";
        return false;
    }
    std::string text;
    const platform::Error readErr = platform::readWholeFile(path, text);
    if (readErr != platform::kOk && readErr != platform::kFileNotFound && readErr != platform::kPathNotFound) {
        error = "读取设置文件失败：" + path + " err=" + std::to_string(readErr);
        return false;
    }
    if (readErr != platform::kOk)
        text.clear();
    const platform::Error writeErr = platform::writeFileAtomic(path, setProfileValue(text, section, key, value));
    if (writeErr != platform::kOk) {
        error = "写入设置文件失败：" + path + " err=" + std::to_string(writeErr);
        return false;
    }
    return true;
}

} // namespace update_engine

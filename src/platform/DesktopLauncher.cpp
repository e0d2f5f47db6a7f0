/*
 * Writes and reads desktop entry files that start one program. On the way out the target passes
 * through two layers, quoteExecWord for the command line and then escapeValue for the file's
 * string syntax; readLauncherTarget undoes them in reverse, unescapeValue first and firstExecWord
 * second. A change to one side needs the matching change on the other, or targets with special
 * characters no longer survive the round trip.
 */
#include "platform/DesktopLauncher.h"

#include "platform/AtomicFile.h"

#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr std::size_t kMaxLauncherBytes = 64 * 1024;

// Escapes of a string value: "\\", "\n", "\t", "\r".
std::string escapeValue(const std::string &value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // The reader skips spaces after '=', so a leading space has to be written as \s to survive.
    // Escaping the first one is enough, since the skipping stops there.
    if (!out.empty() && out.front() == ' ') {
        out.replace(0, 1, "\\s");
    }
    return out;
}

std::string unescapeValue(const std::string &value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const char n = value[++i];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps both its characters, so \q stays \q.
        default: out += '\\'; out += n;
        }
    }
    return out;
}

// "%%" stands for one "%", inside quotes or not.
std::string collapsePercent(const std::string &word)
{
    std::string plain;
    for (std::size_t k = 0; k < word.size(); ++k) {
        plain += word[k];
        if (word[k] == '%' && k + 1 < word.size() && word[k + 1] == '%') {
            ++k;
        }
    }
    return plain;
}

// The first word of an (already unescaped) Exec value.
bool firstExecWord(const std::string &exec, std::string &word)
{
    std::size_t i = exec.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return false;
    }
    word.clear();
    if (exec[i] == '"') {
        for (++i; i < exec.size(); ++i) {
            const char c = exec[i];
            if (c == '"') {
                word = collapsePercent(word);
                return !word.empty();
            }
            if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
        }
        return false; // unterminated quote
    }
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) {
        word += exec[i];
    }
    word = collapsePercent(word);
    return !word.empty();
}

} // namespace

// Each character that gets a backslash is also in the reserved list, so backslashes appear only
// inside quotes. A percent sign is doubled but does not force quoting. For example a$b becomes
// "a\$b", which escapeValue then stores as "a\\$b", while 50% becomes 50%% without quotes.
std::string quoteExecWord(const std::string &word)
{
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string body;
    // An empty word needs quotes, or it would vanish from the command line.
    bool quote = word.empty();
    for (char c : word) {
        if (reserved.find(c) != std::string::npos) {
            quote = true;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            body += '\\';
        }
        body += c;
        if (c == '%') {
            body += '%';
        }
    }
    return quote ? "\"" + body + "\"" : body;
}

std::string launcherText(const LauncherSpec &spec)
{
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + escapeValue(spec.name) + "\n";
    if (!spec.comment.empty()) {
        text += "Comment=" + escapeValue(spec.comment) + "\n";
    }
    text += "Exec=" + escapeValue(quoteExecWord(spec.target)) + "\n";
    if (!spec.workingDir.empty()) {
        text += "Path=" + escapeValue(spec.workingDir) + "\n";
    }
    if (!spec.icon.empty()) {
        text += "Icon=" + escapeValue(spec.icon) + "\n";
    }
    text += "Terminal=false\n";
    // These lines go in unescaped, so the caller must supply them in finished key=value form,
    // without line breaks.
    for (const std::string &line : spec.extraLines) {
        text += line + "\n";
    }
    return text;
}

// If the write fails, its error is returned before the file mode is touched.
Error writeLauncher(const std::string &path, const LauncherSpec &spec)
{
    const Error err = writeFileAtomic(path, launcherText(spec));
    if (err != kOk) {
        return err;
    }
    ::chmod(path.c_str(), 0755);
    return kOk;
}

// The target is empty after any failure. A file without Type=Application, or without a usable Exec
// in its [Desktop Entry] group, gives kInvalidData.
Error readLauncherTarget(const std::string &path, std::string &target)
{
    target.clear();
    std::string text;
    const Error err = readWholeFile(path, text, kMaxLauncherBytes);
    if (err != kOk) {
        return err;
    }
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    bool application = false;
    std::string exec;
    bool haveExec = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Keys of other groups, such as actions with an Exec of their own, must not be taken
            // for the main entry's.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        std::size_t start = eq + 1;
        while (start < line.size() && line[start] == ' ') {
            ++start;
        }
        const std::string value = line.substr(start);
        if (key == "Type") {
            application = value == "Application";
        } else if (key == "Exec" && !haveExec) {
            exec = unescapeValue(value);
            haveExec = true;
        }
    }
    if (!application || !haveExec || !firstExecWord(exec, target)) {
        target.clear();
        return kInvalidData;
    }
    return kOk;
}

} // namespace platform

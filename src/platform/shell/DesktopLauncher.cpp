#include "platform/shell/DesktopLauncher.h"

#include "platform/fs/AtomicFile.h"
#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/ShellLink.h"

#include <sys/stat.h>

namespace platform {

namespace {

constexpr std::size_t kMaxLauncherBytes = 64 * 1024;

} // namespace

std::string quoteExecWord(const std::string &word)
{
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string body;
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
    text += "Name=" + escapeEntryValue(spec.name) + "\n";
    if (!spec.comment.empty()) {
        text += "Comment=" + escapeEntryValue(spec.comment) + "\n";
    }
    text += "Exec=" + escapeEntryValue(quoteExecWord(spec.target)) + "\n";
    if (!spec.workingDir.empty()) {
        text += "Path=" + escapeEntryValue(spec.workingDir) + "\n";
    }
    if (!spec.icon.empty()) {
        text += "Icon=" + escapeEntryValue(spec.icon) + "\n";
    }
    text += "Terminal=false\n";
    for (const std::string &line : spec.extraLines) {
        text += line + "\n";
    }
    return text;
}

Error writeLauncher(const std::string &path, const LauncherSpec &spec)
{
    const Error err = writeFileAtomic(path, launcherText(spec));
    if (err != kOk) {
        return err;
    }
    ::chmod(path.c_str(), 0755);
    return kOk;
}

Error readLauncherTarget(const std::string &path, std::string &target)
{
    target.clear();
    std::string text;
    const Error err = readWholeFile(path, text, kMaxLauncherBytes);
    if (err != kOk) {
        return err;
    }
    bool inEntry = false;
    bool application = false;
    std::string exec;
    bool haveExec = false;
    for (const std::string &line : entryTextLines(text)) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        std::string key, value;
        if (!inEntry || !entryKeyValue(line, key, value)) {
            continue;
        }
        if (key == "Type") {
            application = value == "Application";
        } else if (key == "Exec" && !haveExec) {
            exec = value;
            haveExec = true;
        }
    }
    std::vector<std::string> words;
    if (!application || !haveExec || !splitExecLine(exec, words)) {
        return kInvalidData;
    }
    target = words.front();
    return kOk;
}

} // namespace platform

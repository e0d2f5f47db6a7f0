/*
 * Writes application launchers and reads or edits desktop entry files. Writing goes from a
 * LauncherSpec through launcherText to an atomic file write. Reading goes through
 * readDesktopEntryFile, which yields the raw lines and the "Desktop Entry" group; the target, the
 * shown texts and renaming all start from there. Renaming finds the line that the given locale
 * would show, replaces it and writes all the lines back, so comments, other groups and other
 * languages survive.
 */
#include "platform/shell/DesktopLauncher.h"

#include "platform/Utf8Text.h"
#include "platform/fs/AtomicFile.h"
#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/ShellLink.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform {

namespace {

// 64 * 1024 = 65536 bytes, the limit passed on for each launcher read.
constexpr std::size_t kMaxLauncherBytes = 64 * 1024;

} // namespace

// Makes one word of an Exec line. Inside double quotes four characters still need a backslash, and
// "%" is doubled because it starts a field code. So 50% becomes 50%% without quotes, and an empty
// word becomes "" so that it still counts as a word.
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
    // Two layers, in this order: the word is quoted for Exec, then the result is escaped as an
    // entry value, which doubles its backslashes. The target /opt/a $b is quoted as "/opt/a \$b"
    // and written as "/opt/a \\$b". The whole target is one word, so arguments can't be passed in
    // it.
    text += "Exec=" + escapeEntryValue(quoteExecWord(spec.target)) + "\n";
    if (!spec.workingDir.empty()) {
        text += "Path=" + escapeEntryValue(spec.workingDir) + "\n";
    }
    if (!spec.icon.empty()) {
        text += "Icon=" + escapeEntryValue(spec.icon) + "\n";
    }
    text += "Terminal=false\n";
    // Added without escaping, so each must be a complete line. They come last and belong to the
    // "Desktop Entry" group unless one opens another group.
    for (const std::string &line : spec.extraLines) {
        text += line + "\n";
    }
    return text;
}

Error writeLauncher(const std::string &path, const LauncherSpec &spec)
{
    // The mode is changed only after the new file is in place. chmod doesn't apply the umask by
    // itself, hence the call that takes it into account.
    const Error err = writeFileAtomic(path, launcherText(spec));
    if (err != kOk) {
        return err;
    }
    // Executable, so that file managers start it, as far as the umask lets
    // any new program be.
    ::chmod(path.c_str(), modeAfterUmask(0777));
    return kOk;
}

// On success the line indexes in entry refer to lines, so the two must be kept together. On
// failure both are empty.
Error readDesktopEntryFile(const std::string &path, std::vector<std::string> &lines, EntryGroup &entry)
{
    lines.clear();
    entry = EntryGroup();
    struct stat st {};
    // Follows symbolic links, so a link to a regular file is accepted. Checking the type before
    // reading keeps a pipe from blocking the read and turns directories away.
    if (::stat(path.c_str(), &st) != 0) {
        return lastError();
    }
    if (!S_ISREG(st.st_mode)) {
        return kInvalidData;
    }
    std::string text;
    const Error err = readWholeFile(path, text, kMaxLauncherBytes);
    if (err != kOk) {
        return err;
    }
    lines = entryTextLines(text);
    std::map<std::string, EntryGroup> groups = entryGroups(lines);
    const auto it = groups.find("Desktop Entry");
    if (it == groups.end()) {
        lines.clear();
        return kInvalidData;
    }
    entry = std::move(it->second);
    return kOk;
}

bool applicationCommand(const EntryGroup &entry, std::vector<std::string> &words)
{
    words.clear();
    const EntryGroup::Key *exec = entry.find("Exec");
    // The value has already been unescaped, so splitExecLine only has the Exec quoting left to
    // undo. A missing Type reads as "" and fails the comparison.
    return entry.value("Type") == "Application" && exec && splitExecLine(exec->value, words);
}

Error readLauncherTarget(const std::string &path, std::string &target)
{
    target.clear();
    std::vector<std::string> lines;
    EntryGroup entry;
    const Error err = readDesktopEntryFile(path, lines, entry);
    if (err != kOk) {
        return err;
    }
    std::vector<std::string> words;
    if (!applicationCommand(entry, words)) {
        return kInvalidData;
    }
    // Relies on splitExecLine giving at least one word whenever it returns true.
    target = words.front();
    return kOk;
}

std::string messagesLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // A variable set to an empty string counts as unset and the next one is tried, as POSIX
        // has it.
        if (value && *value) {
            return value;
        }
    }
    return {};
}

namespace {

// The localised key suffixes to try for `locale`, best first, then "".
std::vector<std::string> localeSuffixes(const std::string &locale)
{
    std::string lang = locale;
    std::string modifier;
    // The parts are cut from the back, as a locale reads language_COUNTRY.ENCODING@modifier.
    // "sr_RS.UTF-8@latin" gives sr_RS@latin, sr_RS, sr@latin, sr and "". The encoding takes no
    // part in the match.
    const std::size_t at = lang.find('@');
    if (at != std::string::npos) {
        modifier = lang.substr(at + 1);
        lang.erase(at);
    }
    const std::size_t dot = lang.find('.');
    if (dot != std::string::npos) {
        lang.erase(dot);
    }
    std::string country;
    const std::size_t underscore = lang.find('_');
    if (underscore != std::string::npos) {
        country = lang.substr(underscore + 1);
        lang.erase(underscore);
    }
    std::vector<std::string> out;
    // "C.UTF-8" has been cut to "C" by now; such locales have no language, so only the plain key
    // is tried.
    if (!lang.empty() && lang != "C" && lang != "POSIX") {
        if (!country.empty() && !modifier.empty()) {
            out.push_back(lang + "_" + country + "@" + modifier);
        }
        if (!country.empty()) {
            out.push_back(lang + "_" + country);
        }
        if (!modifier.empty()) {
            out.push_back(lang + "@" + modifier);
        }
        out.push_back(lang);
    }
    out.emplace_back();
    return out;
}

// The line of the entry holding `base` ("Name" or "Comment") in the best
// of `suffixes` whose value is UTF-8 (a text shown is UTF-8: a line of
// another encoding counts as missing, as the desktops take it); `lines`
// when there is none. `bestKey` and `bestValue` receive that line's key and
// value.
std::size_t bestLocalisedLine(const EntryGroup &entry, std::size_t lines, const std::vector<std::string> &suffixes,
                              const std::string &base, std::string &bestKey, std::string &bestValue)
{
    for (const std::string &suffix : suffixes) {
        const std::string key = suffix.empty() ? base : base + "[" + suffix + "]";
        const EntryGroup::Key *found = entry.find(key);
        // An empty value is valid UTF-8 and ends the search, so callers test for an empty text
        // themselves.
        if (found && IsValidUtf8(found->value)) {
            bestKey = key;
            bestValue = found->value;
            return found->line;
        }
    }
    bestKey.clear();
    bestValue.clear();
    // The number of lines is never a valid index, so it serves as the "not found" result.
    return lines;
}

} // namespace

Error readLauncherTexts(const std::string &path, const std::string &locale, LauncherTexts &out)
{
    out = LauncherTexts();
    std::vector<std::string> lines;
    EntryGroup entry;
    const Error err = readDesktopEntryFile(path, lines, entry);
    if (err != kOk) {
        // A missing file stays distinguishable; other read errors are reported as invalid data.
        return err == kFileNotFound ? err : kInvalidData;
    }
    const std::vector<std::string> suffixes = localeSuffixes(locale);
    std::string key;
    bestLocalisedLine(entry, lines.size(), suffixes, "Name", key, out.name);
    bestLocalisedLine(entry, lines.size(), suffixes, "Comment", key, out.comment);
    // A name is required, a comment is not. Resetting out keeps a comment from being returned
    // without its name.
    if (out.name.empty()) {
        out = LauncherTexts();
        return kInvalidData;
    }
    return kOk;
}

Error setLauncherName(const std::string &path, const std::string &locale, const std::string &name)
{
    std::vector<std::string> lines;
    EntryGroup entry;
    const Error err = readDesktopEntryFile(path, lines, entry);
    if (err != kOk) {
        return err == kFileNotFound ? err : kInvalidData;
    }
    std::string key, current;
    // Picks the line that readLauncherTexts would show for this locale. With de_DE and a file
    // holding Name and Name[de], the second is rewritten and the plain Name stays.
    const std::size_t line = bestLocalisedLine(entry, lines.size(), localeSuffixes(locale), "Name", key, current);
    if (line >= lines.size() || current.empty()) {
        return kInvalidData;
    }
    // The key found in the file is reused, including its language suffix. The index is valid
    // because lines is unchanged since the read.
    lines[line] = key + "=" + escapeEntryValue(name);
    return rewriteLauncherLines(path, lines);
}

// Each line gets an ending, the last one too, and a file read with "\r\n" endings is written with
// "\n".
Error rewriteLauncherLines(const std::string &path, const std::vector<std::string> &lines)
{
    std::string updated;
    for (const std::string &line : lines) {
        // The reader takes one return before a line break as the line's end:
        // a line whose text ends in a return keeps it behind one more.
        updated += line + (!line.empty() && line.back() == '\r' ? "\r\n" : "\n");
    }
    // The writer keeps the launcher's permission bits (a link's target never lends its own).
    return writeFileAtomic(path, updated);
}

} // namespace platform

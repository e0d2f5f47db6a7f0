/*
 * Reads three kinds of shortcut into one ShortcutInfo, writes desktop launchers from such a
 * record, and splits and joins command lines. The kind is settled first, by name and then by a
 * look at the file, and readShortcut picks the reader from it. Arguments travel through the record
 * as a single text: joinCommandLine quotes the words of a launcher so that splitCommandLine gets
 * the same words back. Exec lines follow different quoting rules and have their own splitter,
 * splitExecLine.
 */
#include "platform/shell/ShellLink.h"

#include "platform/fs/AtomicFile.h"
#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/DesktopLauncher.h"
#include "platform/shell/LnkReader.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char *const kEntryGroup = "[Desktop Entry]";

// Compares from the last character backwards; the size test keeps the walk over the suffix from
// running past the start of a shorter text.
bool endsWithNoCase(const std::string &text, const std::string &suffix)
{
    if (text.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The whole word must be the code: "%f" matches, while "--file=%f" and "%%" do not.
bool isFieldCode(const std::string &word)
{
    return word.size() == 2 && word[0] == '%' && std::string("fFuUdDnNickvm").find(word[1]) != std::string::npos;
}

std::string localPathOfUrl(const std::string &url)
{
    const std::string prefix = "file://";
    if (url.compare(0, prefix.size(), prefix) != 0) {
        return url;
    }
    std::string out;
    const std::string rest = url.substr(prefix.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    return out;
}

// Works on bytes, so a two-byte UTF-8 character becomes two escapes; a space (0x20) gives hex[2]
// and hex[0], "%20". The unsigned loop variable keeps c >> 4 within 0 to 15 for bytes above 127.
std::string fileUrlOf(const std::string &path)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string("/-._~").find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// What a double click on a launcher runs, read by the one reader of desktop
// entries, so that it takes the same Exec as the check of the program's own
// shortcut (readLauncherTarget).
Error readDesktopEntry(const std::string &path, ShortcutInfo &out)
{
    std::vector<std::string> lines;
    EntryGroup entry;
    const Error err = readDesktopEntryFile(path, lines, entry);
    if (err != kOk) {
        return err;
    }
    out.workingDir = entry.value("Path");
    out.iconLocation = entry.value("Icon");
    out.description = entry.value("Comment");
    if (entry.value("Type") == "Link") {
        out.target = localPathOfUrl(entry.value("URL"));
        return out.target.empty() ? kInvalidData : kOk;
    }
    std::vector<std::string> words;
    if (!applicationCommand(entry, words)) {
        return kInvalidData;
    }
    // The program moves to target and the remaining words are quoted into one text, so a word
    // holding a blank is still one word after splitCommandLine.
    out.target = words.front();
    words.erase(words.begin());
    out.arguments = joinCommandLine(words);
    return kOk;
}

// Decides between an Application and a Link launcher. A folder has execute bits but is no regular
// file, so it counts as a document.
bool isProgramTarget(const std::string &target)
{
    if (target.find("://") != std::string::npos) {
        return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        return true; // a program that is not there yet
    }
    return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

} // namespace

ShortcutKind shortcutKindOf(const std::string &path)
{
    if (endsWithNoCase(path, ".desktop")) {
        return ShortcutKind::DesktopEntry;
    }
    if (endsWithNoCase(path, ".lnk")) {
        return ShortcutKind::WindowsLink;
    }
    // lstat looks at the link itself; stat would follow it and S_ISLNK could never hold. The name
    // tests come first, so a symbolic link called "x.desktop" is a DesktopEntry.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return ShortcutKind::SymLink;
    }
    return ShortcutKind::None;
}

Error readShortcut(const std::string &path, ShortcutInfo &out)
{
    out = ShortcutInfo();
    out.kind = shortcutKindOf(path);
    switch (out.kind) {
    case ShortcutKind::DesktopEntry:
        return readDesktopEntry(path, out);
    case ShortcutKind::WindowsLink: {
        LnkInfo lnk;
        const Error err = readLnkFile(path, lnk);
        if (err != kOk) {
            return err;
        }
        out.target = lnk.target();
        out.arguments = lnk.arguments;
        out.workingDir = lnk.workingDir;
        out.description = lnk.description;
        out.dataFlags = lnk.dataFlags;
        // The index is joined on only when there is an icon file; without this test a link with no
        // icon would yield ",0".
        out.iconLocation = lnk.iconLocation.empty()
                               ? std::string()
                               : lnk.iconLocation + "," + std::to_string(lnk.iconIndex);
        return kOk;
    }
    case ShortcutKind::SymLink: {
        std::vector<char> buffer(4096);
        // readlink adds no terminating zero and cuts a long target without an error. A result that
        // fills the buffer may therefore be cut, and is refused below.
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return lastError();
        }
        if (static_cast<std::size_t>(n) >= buffer.size()) {
            return kInvalidData;
        }
        // Stored as written in the link: a relative target is relative to the link's folder, not
        // to the current one.
        out.target.assign(buffer.data(), static_cast<std::size_t>(n));
        return kOk;
    }
    case ShortcutKind::None:
        break;
    }
    return kNotSupported;
}

Error writeDesktopShortcut(const std::string &path, const ShortcutInfo &info)
{
    if (info.target.empty()) {
        return kInvalidParameter;
    }
    // The shown name is the file name without its 8-character ".desktop" ending. A file called
    // just ".desktop" leaves nothing, and the target serves as Name instead.
    std::string name = fileNamePart(path);
    if (endsWithNoCase(name, ".desktop")) {
        name.resize(name.size() - 8);
    }
    std::string text = std::string(kEntryGroup) + "\n";
    const bool program = isProgramTarget(info.target);
    if (!program && !info.arguments.empty()) {
        return kInvalidParameter;
    }
    text += program ? "Type=Application\n" : "Type=Link\n";
    text += "Version=1.0\nName=" + escapeEntryValue(name.empty() ? info.target : name) + "\n";
    if (!info.description.empty()) {
        text += "Comment=" + escapeEntryValue(info.description) + "\n";
    }
    if (program) {
        // Two layers of escaping, in this order: each word is quoted by the Exec rules, then the
        // finished line is escaped as an entry value. A reader undoes them in reverse, the value
        // first and then the words.
        std::string exec = quoteExecWord(info.target);
        for (const std::string &word : splitCommandLine(info.arguments)) {
            exec += " " + quoteExecWord(word);
        }
        text += "Exec=" + escapeEntryValue(exec) + "\n";
        if (!info.workingDir.empty()) {
            text += "Path=" + escapeEntryValue(info.workingDir) + "\n";
        }
        text += "Terminal=false\n";
    } else {
        const bool url = info.target.find("://") != std::string::npos;
        text += "URL=" + escapeEntryValue(url ? info.target : fileUrlOf(info.target)) + "\n";
    }
    if (!info.iconLocation.empty()) {
        text += "Icon=" + escapeEntryValue(info.iconLocation) + "\n";
    }
    const Error err = writeFileAtomic(path, text);
    if (err != kOk) {
        return err;
    }
    ::chmod(path.c_str(), modeAfterUmask(0777));
    return kOk;
}

Error setDesktopShortcutWorkingDir(const std::string &path, const std::string &workingDir)
{
    if (shortcutKindOf(path) != ShortcutKind::DesktopEntry) {
        return kNotSupported;
    }
    // Only the error matters here: a launcher that cannot be read as a shortcut is refused before
    // its lines are touched.
    ShortcutInfo check;
    const Error err = readDesktopEntry(path, check);
    if (err != kOk) {
        return err;
    }
    // The Path line every reader takes (the first), or a new one at the end
    // of the entry's first run of lines.
    std::vector<std::string> lines;
    EntryGroup entry;
    const Error read = readDesktopEntryFile(path, lines, entry);
    if (read != kOk) {
        return read;
    }
    const std::string pathLine = "Path=" + escapeEntryValue(workingDir);
    // The key remembers the index of its line, so the replacement leaves the other lines and their
    // order alone.
    if (const EntryGroup::Key *current = entry.find("Path")) {
        lines[current->line] = pathLine;
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(entry.end), pathLine);
    }
    return rewriteLauncherLines(path, lines);
}

// For example, a "b c" "" gives three words: a, b c and an empty one. inWord is what keeps the
// empty word, since the text collected for it is empty. A quote left open runs to the end of the
// text without an error.
std::vector<std::string> splitCommandLine(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Holds inside and outside quotes. A backslash before any other character is an ordinary
        // one, so C:\dir stays as it is.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            word += text[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

std::string joinCommandLine(const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &word : words) {
        if (!out.empty()) {
            out += ' ';
        }
        // An empty word must be quoted too, or it would vanish when the text is split again.
        // Backslashes force quoting and are doubled below, matching what splitCommandLine undoes.
        if (!word.empty() && word.find_first_of(" \t\"\\") == std::string::npos) {
            out += word;
            continue;
        }
        out += '"';
        for (char c : word) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out;
}

// Collects characters into word and passes each finished word through finishWord, which applies
// the field-code choice. Quotes may open in the middle of a word: a"b c"d is the single word ab
// cd.
bool splitExecLine(const std::string &exec, std::vector<std::string> &words, ExecFieldCodes codes)
{
    words.clear();
    std::string word;
    bool inWord = false;
    bool quoted = false;
    bool wasQuoted = false;
    auto finishWord = [&] {
        if (codes == ExecFieldCodes::Keep) {
            // Keep hands the word over with its "%%" intact, but the quotes and their escapes are
            // already gone.
            words.push_back(word);
        } else if (wasQuoted || !isFieldCode(word)) {
            std::string plain;
            for (std::size_t k = 0; k < word.size(); ++k) {
                plain += word[k];
                // Skipping the second sign of each pair turns "100%%" into "100%" and "%%%%" into
                // "%%".
                if (word[k] == '%' && k + 1 < word.size() && word[k + 1] == '%') {
                    ++k;
                }
            }
            words.push_back(plain);
        }
        word.clear();
        inWord = false;
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // Outside quotes a backslash has no special meaning and is copied by the last branch.
            if (c == '\\' && i + 1 < exec.size() && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
                word += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                finishWord();
            }
        } else if (c == '"') {
            quoted = true;
            wasQuoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    // No partial result is left behind for an open quote.
    if (quoted) {
        words.clear();
        return false;
    }
    if (inWord) {
        finishWord();
    }
    // Words can be empty here even for a non-empty line: "%U" alone is dropped in Drop mode. An
    // empty first word, written as "", names no program.
    return !words.empty() && !words.front().empty();
}

} // namespace platform

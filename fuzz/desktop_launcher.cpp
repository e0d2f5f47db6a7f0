// A ".desktop" launcher as the desktop reads one: its target, its shown name
// and comment in a few languages, its lines, and a rename written back and
// read again. What they promise: a value's escape reads back as the value;
// a renamed launcher shows the new name in the language it was renamed in,
// and keeps its target, its comment and every other language's name that
// did not come from the renamed line. The new name is made of the input's
// last bytes (blanks, tabs, line breaks and backslashes a name must escape);
// the renamed file differs from the old in at most the one Name line, whose
// value, read here by the Desktop Entry escapes apart from the program's
// reader, is the new name. Which localised Name and Comment a locale picks,
// and their unescaped text, is judged by GLib's key-file reader (the one
// the desktops use) wherever it reads the file: the program shows what
// GLib gives for the locale without its encoding, and refuses no launcher
// whose entry group GLib reads with a Name.
#include "FuzzSupport.h"

#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/DesktopLauncher.h"

#include <glib.h>

#include <cstring>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace desktop_launcher_target {

namespace {

std::string g_file;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("desktop_launcher", what);
    }
}

const char *const kLocales[] = {"", "zh_CN.UTF-8", "de_DE@euro", "sr_RS.UTF-8@latin"};
const char kRenamedIn[] = "zh_CN.UTF-8";
const char kNewName[] = "新名字";

// The name a rename gives: the input's last bytes up to 24 (past NUL bytes
// and bytes past ASCII, which no typed name holds here) beside a fixed name,
// before it for an input of even size, after it for an odd one.
std::string newName(const std::uint8_t *data, std::size_t size)
{
    std::string tail;
    for (std::size_t i = size > 24 ? size - 24 : 0; i < size; ++i) {
        if (data[i] != 0 && data[i] < 0x80) {
            tail += char(data[i]);
        }
    }
    return size % 2 == 0 ? tail + kNewName : kNewName + tail;
}

// A value by the Desktop Entry escapes: "\s", "\n", "\t", "\r", "\\";
// false for a raw tab, line break or return, which a written value never holds.
bool judgeUnescape(const std::string &value, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\t' || c == '\n' || c == '\r') {
            return false;
        }
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char n = value[++i];
        out += n == 's' ? std::string(" ") : n == 'n' ? std::string("\n") : n == 't' ? std::string("\t")
             : n == 'r' ? std::string("\r") : n == '\\' ? std::string("\\") : std::string("\\") + n;
    }
    return true;
}

// The lines of a text split at "\n", each without one "\r" at its end; a
// last line break ends the last line.
std::vector<std::string> judgeLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The renamed file's lines are the old ones but for one Name line (none when
// the name was already that), which holds the escaped new name after its key.
void checkRenamedLines(const std::string &before, const std::string &name)
{
    std::string afterText;
    check(dvfuzz::readFileText(g_file, afterText), "a renamed launcher cannot be read");
    const std::vector<std::string> old = judgeLines(before);
    const std::vector<std::string> now = judgeLines(afterText);
    check(old.size() == now.size(), "a rename added or dropped lines");
    std::size_t changed = old.size();
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i] != now[i]) {
            check(changed == old.size(), "a rename changed more than one line");
            changed = i;
        }
    }
    if (changed == old.size()) {
        return;
    }
    const std::string &line = now[changed];
    const std::size_t eq = line.find('=');
    check(eq != std::string::npos && line.compare(0, 4, "Name") == 0, "a rename changed a line of no name");
    std::string key = old[changed].substr(0, old[changed].find('='));
    while (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    check(line.substr(0, eq) == key, "a rename changed the key of its line");
    std::string value;
    check(line.size() == eq + 1 || line[eq + 1] != ' ', "a renamed value starts with an unescaped blank");
    check(judgeUnescape(line.substr(eq + 1), value) && value == name,
          "the renamed line's value does not read as the new name by the escapes");
}


// The locale as the Desktop Entry rules match it: without its encoding.
std::string withoutEncoding(const std::string &locale)
{
    const std::size_t dot = locale.find('.');
    if (dot == std::string::npos) {
        return locale;
    }
    const std::size_t at = locale.find('@', dot);
    return locale.substr(0, dot) + (at == std::string::npos ? std::string() : locale.substr(at));
}

using KeyFile = std::unique_ptr<GKeyFile, void (*)(GKeyFile *)>;

// The text GLib gives for `key` of the entry group in `locale` ("" for the
// unlocalised one); false where it gives none.
bool glibText(GKeyFile *file, const char *key, const std::string &locale, std::string &out)
{
    GError *error = nullptr;
    gchar *text = locale.empty()
                      ? g_key_file_get_string(file, "Desktop Entry", key, &error)
                      : g_key_file_get_locale_string(file, "Desktop Entry", key, locale.c_str(), &error);
    if (error) {
        g_error_free(error);
    }
    if (!text) {
        return false;
    }
    out = text;
    g_free(text);
    return true;
}

// Whether GLib reads a line more leniently than the Desktop Entry rules
// and the program: a line that holds more than blanks starting with a
// blank, a key ending or a value starting with a blank other than a space
// (GLib passes over every ASCII blank there, the rules over spaces only,
// around the "="), a heading with more after its "]": such a file has no
// judge.
bool glibIsLenient(const std::string &text)
{
    for (const std::string &line : judgeLines(text)) {
        const std::size_t first = line.find_first_not_of(" \t\r\v\f");
        if (first != 0 && first != std::string::npos) {
            return true;
        }
        if (!line.empty() && line[0] == '[' && line.back() != ']') {
            return true;
        }
        const std::size_t eq = line.find('=');
        const std::size_t value = eq == std::string::npos ? eq : line.find_first_not_of(' ', eq + 1);
        if (value != std::string::npos && std::strchr("\t\r\v\f", line[value]) != nullptr) {
            return true;
        }
        const std::size_t keyEnd = eq == std::string::npos ? eq : line.find_last_not_of(' ', eq - 1);
        if (eq != std::string::npos && eq > 0 && keyEnd != std::string::npos &&
            std::strchr("\t\r\v\f", line[keyEnd]) != nullptr) {
            return true;
        }
    }
    return false;
}

// Whether a backslash stands before no escape the Desktop Entry rules
// know (\s \n \t \r \\) or ends a line: each reader reads such a text
// its own way, GLib drops a backslash at the end: such a file has no judge.
bool unknownEscape(const std::string &text)
{
    for (const std::string &line : judgeLines(text)) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\') {
                if (i + 1 == line.size() || std::strchr("sntr\\", line[i + 1]) == nullptr) {
                    return true;
                }
                ++i;
            }
        }
    }
    return false;
}

// Whether a key of the entry group stands on two lines: one key per group
// is all the Desktop Entry rules allow, and GLib takes the last of them
// where the program takes the first: such a file has no judge.
bool keyTwice(const std::string &text)
{
    std::set<std::string> keys;
    bool inEntry = false;
    for (const std::string &line : judgeLines(text)) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line.compare(0, 16, "[Desktop Entry]") == 0;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inEntry || eq == std::string::npos || line[0] == '#') {
            continue;
        }
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.pop_back();
        }
        if (!keys.insert(key).second) {
            return true;
        }
    }
    return false;
}

// What GLib reads of the launcher, for each of the locales, against what the
// program shows.
void checkAgainstGlib(const std::string &text, const platform::Error (&read)[4],
                      const platform::LauncherTexts (&texts)[4])
{
    // (GLib reads a line as a C string: one with a NUL byte has no judge.)
    if (text.find('\0') != std::string::npos || glibIsLenient(text) || keyTwice(text) || unknownEscape(text)) {
        return;
    }
    KeyFile file(g_key_file_new(), g_key_file_free);
    GError *error = nullptr;
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_TRANSLATIONS, &error)) {
        g_error_free(error);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const std::string locale = withoutEncoding(kLocales[i]);
        std::string name;
        std::string comment;
        if (!glibText(file.get(), "Name", locale, name)) {
            continue;
        }
        // (A launcher whose name is empty in a language shows its file's name there.)
        check(read[i] == platform::kOk || name.empty(),
              std::string("in ") + kLocales[i] + " a launcher GLib reads with a name is refused");
        check(texts[i].name == name, std::string("in ") + kLocales[i] + " the name shows as \"" + texts[i].name +
                                         "\", GLib reads \"" + name + "\"");
        if (read[i] == platform::kOk && glibText(file.get(), "Comment", locale, comment)) {
            check(texts[i].comment == comment, std::string("in ") + kLocales[i] + " the comment shows as \"" +
                                                   texts[i].comment + "\", GLib reads \"" + comment + "\"");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_file = dvfuzz::privatePath("home/Desktop/fuzz.desktop");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform;
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    std::string target;
    const Error targetRead = readLauncherTarget(g_file, target);
    LauncherTexts texts[4];
    Error textsRead[4];
    for (int i = 0; i < 4; ++i) {
        textsRead[i] = readLauncherTexts(g_file, kLocales[i], texts[i]);
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    checkAgainstGlib(text, textsRead, texts);
    for (const std::string &line : entryTextLines(text)) {
        std::string key;
        std::string value;
        if (entryKeyValue(line, key, value)) {
            check(unescapeEntryValue(escapeEntryValue(value)) == value, "an escaped value reads back otherwise");
            std::string keyAgain;
            std::string valueAgain;
            check(entryKeyValue(key + "=" + escapeEntryValue(value), keyAgain, valueAgain) && keyAgain == key &&
                      valueAgain == value,
                  "a line written from a key and its value reads back otherwise");
        }
    }
    const std::string name = newName(data, size);
    if (setLauncherName(g_file, kRenamedIn, name) != kOk) {
        return 0;
    }
    checkRenamedLines(text, name);
    LauncherTexts renamed;
    check(readLauncherTexts(g_file, kRenamedIn, renamed) == kOk, "a renamed launcher does not read");
    check(renamed.name == name, "a renamed launcher does not show its new name");
    check(renamed.comment == texts[1].comment, "a rename changed the comment");
    std::string targetAfter;
    check(readLauncherTarget(g_file, targetAfter) == targetRead && targetAfter == target,
          "a rename changed the launcher's target");
    for (int i = 0; i < 4; ++i) {
        LauncherTexts other;
        readLauncherTexts(g_file, kLocales[i], other);
        check(other.comment == texts[i].comment, "a rename changed a comment in another language");
        // A language that showed another name read it from another line.
        check(texts[i].name == texts[1].name || other.name == texts[i].name,
              "a rename changed another language's name");
    }
    return 0;
}

} // namespace desktop_launcher_target

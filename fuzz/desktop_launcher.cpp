// A ".desktop" launcher as the desktop reads one: its target, its shown name
// and comment in a few languages, its lines, and a rename written back and
// read again. What they promise: a value's escape reads back as the value;
// a renamed launcher shows the new name in the language it was renamed in,
// and keeps its target, its comment and every other language's name that
// did not come from the renamed line.
#include "FuzzSupport.h"

#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/DesktopLauncher.h"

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
    for (int i = 0; i < 4; ++i) {
        readLauncherTexts(g_file, kLocales[i], texts[i]);
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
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
    if (setLauncherName(g_file, kRenamedIn, kNewName) != kOk) {
        return 0;
    }
    LauncherTexts renamed;
    check(readLauncherTexts(g_file, kRenamedIn, renamed) == kOk, "a renamed launcher does not read");
    check(renamed.name == kNewName, "a renamed launcher does not show its new name");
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

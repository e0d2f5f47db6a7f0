// A ".desktop" launcher as the desktop reads one: its target, its shown name
// and comment in a few languages, its lines, and a rename written back and
// read again.
#include "FuzzSupport.h"

#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/DesktopLauncher.h"

namespace {
std::string g_file;
}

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
    readLauncherTarget(g_file, target);
    LauncherTexts texts;
    for (const char *locale : {"", "zh_CN.UTF-8", "de_DE@euro", "sr_RS.UTF-8@latin"}) {
        readLauncherTexts(g_file, locale, texts);
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const std::string &line : entryTextLines(text)) {
        std::string key;
        std::string value;
        if (entryKeyValue(line, key, value)) {
            unescapeEntryValue(escapeEntryValue(value));
        }
    }
    if (setLauncherName(g_file, "zh_CN.UTF-8", "新名字") == kOk) {
        readLauncherTexts(g_file, "zh_CN.UTF-8", texts);
    }
    return 0;
}

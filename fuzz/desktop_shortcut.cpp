// A ".desktop" file on the desktop, as its two uses read it: the check of the
// program's own shortcut (readLauncherTarget) and what a double click runs
// (buildLaunchCommand). What they promise: both take the same program, so an
// icon is never taken for one program and starts another; and a launch runs
// the words of the entry's Exec after the program as its arguments. The
// judge of "the entry's Exec" is read here line by line, apart from the
// program's reader: the first Exec line of the "[Desktop Entry]" group (a
// heading met again goes on with its group).
#include "FuzzSupport.h"

#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/DesktopLauncher.h"
#include "platform/shell/ShellLaunch.h"
#include "platform/shell/ShellLink.h"

#include <cstdlib>

namespace desktop_shortcut_target {

namespace {

std::string g_file;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("desktop_shortcut", what);
    }
}

// The value of the first line "Key=value" of `key` under a "[Desktop Entry]"
// heading; false when there is none.
bool firstEntryValue(const std::string &text, const std::string &key, std::string &value)
{
    bool inEntry = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        if (name != key) {
            continue;
        }
        std::size_t from = eq + 1;
        while (from < line.size() && line[from] == ' ') {
            ++from;
        }
        value = platform::unescapeEntryValue(line.substr(from));
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_file = dvfuzz::privatePath("home/Desktop/shortcut.desktop");
    // No program of the input's naming is found on the way: the launch takes
    // a program word as it is written.
    ::setenv("PATH", dvfuzz::privatePath("no-programs").c_str(), 1);
    if (!dvfuzz::seedOutputFolder().empty()) {
        platform::LauncherSpec spec;
        spec.name = "Dovrel";
        spec.target = "/opt/dovrel/dovrel64";
        spec.workingDir = "/opt/dovrel";
        dvfuzz::writeSeed("own-launcher", platform::launcherText(spec));
        dvfuzz::writeSeed("two-exec", "[Desktop Entry]\nType=Application\nExec=/opt/dovrel/dovrel64\n"
                                      "Exec=/tmp/other --x\n");
        dvfuzz::writeSeed("two-groups", "[Desktop Entry]\nType=Application\nExec=/opt/dovrel/dovrel64 %U\n"
                                        "[Desktop Action a]\nExec=/a\n[Desktop Entry]\nExec=\"/b c\" \"d e\" f\n");
        dvfuzz::writeSeed("two-types", "[Desktop Entry]\nType=Link\nURL=file:///bin/sh\nType=Application\n"
                                       "Exec=/opt/dovrel/dovrel64 --a \"b \\\\\\\"c\" %%\n");
        // Programs that are there (or are looked up on the PATH): their
        // launch's arguments are judged.
        dvfuzz::writeSeed("existing-program", R"([Desktop Entry]
Type=Application
Name=Shell
Exec=/bin/sh -c "echo \\"a b\\" \\$HOME" "two words" %f 'x y' 100%% c\\\\d
)");
        dvfuzz::writeSeed("program-on-path", R"([Desktop Entry]
Type=Application
Exec=dovrel-helper --open "a \\"quoted\\" word" %U --flag=1 "" "%u"
)");
        dvfuzz::writeSeed("escapes-in-arguments", R"([Desktop Entry]
Type=Application
Path=/tmp
Exec=/usr/bin/env LANG=C "x\ty" "\\\\" \\s%%
)");
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace platform;
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string target;
    const bool own = readLauncherTarget(g_file, target) == kOk;
    ShortcutInfo info;
    const bool read = readShortcut(g_file, info) == kOk;
    LaunchCommand command;
    const bool launches = buildLaunchCommand(g_file, command) == kOk;
    if (!own) {
        return 0;
    }
    check(read && launches, "a launcher taken as a shortcut does not launch");
    check(info.target == target, "the shortcut check and the launch take other programs");
    // The launch runs the program the shortcut names (PATH finds no other),
    // or, for a URL or a path that is no program, opens it as a document.
    const bool runs = command.document.empty();
    check(runs ? command.program == target : command.document == target,
          "the launch runs another program than the shortcut names");
    std::string exec;
    std::vector<std::string> words;
    check(firstEntryValue(text, "Exec", exec) && splitExecLine(exec, words), "a shortcut without an Exec");
    check(words.front() == target, "the shortcut's program is not the first word of the entry's first Exec");
    if (runs) {
        const std::vector<std::string> arguments(words.begin() + 1, words.end());
        check(command.args == arguments, "the launch's arguments are not the Exec words after the program");
    }
    return 0;
}

} // namespace desktop_shortcut_target

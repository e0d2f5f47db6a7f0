#pragma once
// Shortcuts as this platform knows them: freedesktop ".desktop" launchers,
// symbolic links, and Windows ".lnk" files copied here (read only). One
// record describes all three.
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class ShortcutKind {
    None,         // not a shortcut
    DesktopEntry, // "*.desktop"
    SymLink,      // a symbolic link
    WindowsLink,  // "*.lnk"
};

struct ShortcutInfo {
    ShortcutKind kind = ShortcutKind::None;
    // Raw target: the program, the linked path or the URL; no expansion.
    std::string target;
    // The arguments as one command-line text (words with blanks quoted).
    std::string arguments;
    std::string workingDir;
    std::string iconLocation; // icon name, icon file, or "file,index" of a .lnk
    std::string description;
    std::uint32_t dataFlags = 0; // .lnk data flags; 0 for the others
};

// By name: "*.desktop" and "*.lnk" (any case); otherwise a symbolic link is a
// SymLink and everything else None.
ShortcutKind shortcutKindOf(const std::string &path);

// Reads any kind of shortcut. kInvalidData for a file of the shortcut's kind
// that cannot be understood, kNotSupported for a path that is no shortcut.
Error readShortcut(const std::string &path, ShortcutInfo &out);

// Writes a ".desktop" launcher for `info` (kind, flags ignored) atomically and
// makes it executable by its owner. A program target (an executable file or a
// path that does not exist yet) gives an Application launcher; a folder, a
// document or a URL gives a Link launcher, which cannot carry arguments
// (kInvalidParameter). An empty target is kInvalidParameter.
Error writeDesktopShortcut(const std::string &path, const ShortcutInfo &info);

// Sets the working folder of an existing ".desktop" launcher, keeping every
// other line as it was. kNotSupported for any other kind of file.
Error setDesktopShortcutWorkingDir(const std::string &path, const std::string &workingDir);

// Splits a command-line text into words: blanks separate, double quotes
// group, a backslash before a quote makes it literal.
std::vector<std::string> splitCommandLine(const std::string &text);
// The reverse: words joined by blanks, quoted where they hold blanks or quotes.
std::string joinCommandLine(const std::vector<std::string> &words);

// What splitExecLine does with field codes: drops the bare ones ("%f", "%U",
// ...) and makes "%%" "%" (for running the program without files), or keeps
// every word as written (for a caller that expands them itself).
enum class ExecFieldCodes { Drop, Keep };

// The words of a launcher's Exec value (after the value's own unescaping), as
// the Desktop Entry rules split them: blanks separate, double quotes group,
// and inside quotes a backslash escapes only '"', '`', '$' and '' (any other
// backslash stays). False for an unterminated quote, an empty line or an
// empty program word.
bool splitExecLine(const std::string &exec, std::vector<std::string> &words,
                   ExecFieldCodes codes = ExecFieldCodes::Drop);

} // namespace platform

#pragma once
// Starting a program with the user's session. An entry is a string value in
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run (the program's path
// under the entry's name) plus an XDG autostart launcher
// $XDG_CONFIG_HOME/autostart/<lower-case name>.desktop, which is what the
// session actually starts. Both are written and removed together.
#include "platform/Error.h"

#include <string>

namespace platform {

class Autostart {
public:
    static const char *runKey(); // "Software\\Microsoft\\Windows\\CurrentVersion\\Run"

    // The launcher file of an entry name ("Dovrel" -> ".../autostart/dovrel.desktop").
    // "" for a name that cannot be a file name (empty, "/", "." or "..").
    static std::string launcherPath(const std::string &name);

    // True when the registry value of that name exists.
    static bool isEnabled(const std::string &name);

    // The program path stored under the name ("" when none).
    static std::string programPath(const std::string &name);

    // Writes the registry value and the launcher. kInvalidParameter for a bad
    // name or an empty path; on a failed launcher write the registry value is
    // taken back so the two never disagree.
    static Error enable(const std::string &name, const std::string &programPath);

    // Removes the registry value and the launcher. Missing ones count as
    // removed; anything that stays gives its error.
    static Error disable(const std::string &name);

    // Moves an entry written under an older name: when `oldName` exists and
    // `newName` does not, the old program path is written under the new name;
    // then any `oldName` entry is removed.
    static Error migrate(const std::string &oldName, const std::string &newName);
};

} // namespace platform

#pragma once
// Desktop launchers: the freedesktop ".desktop" files that stand for program
// shortcuts and autostart entries here. Only what the program writes and
// reads back: a launcher for one program with no arguments.
#include "platform/Error.h"

#include <string>
#include <vector>

namespace platform {

struct LauncherSpec {
    std::string name;       // Name=
    std::string target;     // the program, first word of Exec=
    std::string workingDir; // Path= (left out when empty)
    std::string icon;       // Icon= (left out when empty)
    std::string comment;    // Comment= (left out when empty)
    // Extra "Key=value" lines put after the standard keys (for instance
    // "X-GNOME-Autostart-enabled=true"); written as given.
    std::vector<std::string> extraLines;
};

// One word of an Exec line, quoted when it needs quoting (blanks, quotes,
// "\", "$", "`" and the other reserved characters), "%" doubled.
std::string quoteExecWord(const std::string &word);

// The text of a launcher file for `spec`.
std::string launcherText(const LauncherSpec &spec);

// Writes the launcher atomically (an existing file is replaced) and makes it
// executable by its owner, as file managers require for trusted launchers.
Error writeLauncher(const std::string &path, const LauncherSpec &spec);

// The raw target of a launcher: the first word of the Exec key of its
// "[Desktop Entry]" group, unquoted, with no expansion. kInvalidData when the
// file is no launcher of type Application, has no Exec or is larger than 64 KiB.
Error readLauncherTarget(const std::string &path, std::string &target);

} // namespace platform

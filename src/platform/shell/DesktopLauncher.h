#pragma once
// Desktop launchers: the freedesktop ".desktop" files that stand for program
// shortcuts and autostart entries here. Only what the program writes and
// reads back: a launcher for one program with no arguments.
#include "platform/Error.h"
#include "platform/shell/DesktopEntryText.h"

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

// The one reader of desktop entry files, whatever a caller takes from one
// (whether it is the program's own shortcut, what a double click runs, its
// shown name): the file's lines and its "[Desktop Entry]" group, a key set
// twice read as its first line (EntryGroup). kInvalidData for a file that is
// no regular file (a named pipe would hold the reader), is larger than
// 64 KiB or has no such group.
Error readDesktopEntryFile(const std::string &path, std::vector<std::string> &lines, EntryGroup &entry);

// The words an entry of type Application runs: its Exec split by the Desktop
// Entry rules, bare field codes dropped, the program first. False for another
// type, no Exec, or an Exec that does not split.
bool applicationCommand(const EntryGroup &entry, std::vector<std::string> &words);

// The raw target of a launcher: the first word of applicationCommand,
// unquoted, with no expansion. kInvalidData when the file is no launcher of
// type Application, has no Exec or is larger than 64 KiB.
Error readLauncherTarget(const std::string &path, std::string &target);

// What a launcher shows: its Name and Comment in the user's language.
struct LauncherTexts {
    std::string name;
    std::string comment;
};

// The messages locale of the environment: the first set of LC_ALL,
// LC_MESSAGES and LANG ("" when none is set).
std::string messagesLocale();

// Name and Comment of the "[Desktop Entry]" group of a launcher, each as
// localised for `locale` ("lang_COUNTRY.ENCODING@MODIFIER", any part but the
// language may be missing): the first present of Key[lang_COUNTRY@MODIFIER],
// Key[lang_COUNTRY], Key[lang@MODIFIER], Key[lang] and Key whose value is
// UTF-8 (one in another encoding counts as missing). kInvalidData for
// a file that is no regular file, has no entry group or no Name, or is larger
// than 64 KiB.
Error readLauncherTexts(const std::string &path, const std::string &locale, LauncherTexts &out);

// Renames a launcher the way it shows: the Name key readLauncherTexts picks
// for `locale` gets `name`, every other line stays; written atomically with
// the file's mode kept. kInvalidData for a file that is no launcher.
Error setLauncherName(const std::string &path, const std::string &locale, const std::string &name);

// Writes a launcher's lines back, each ended by "\n" ("\r\n" after a line
// whose text ends in a return, so that it reads back with it), through the
// atomic write, keeping the file's permission bits (an executable launcher
// stays one).
Error rewriteLauncherLines(const std::string &path, const std::vector<std::string> &lines);

} // namespace platform

#pragma once
// The user folders of freedesktop's user-dirs.dirs (desktop, documents, ...),
// the one reader of that file in the programs.
#include <string>

namespace platform {

// The configured folder XDG_<NAME>_DIR ("DESKTOP", "DOCUMENTS", "DOWNLOAD",
// "PICTURES", "MUSIC", "VIDEOS", ...) from $XDG_CONFIG_HOME/user-dirs.dirs
// (a regular file of at most 64 KiB), with $HOME expanded and normalised; ""
// when the entry is missing or not absolute.
std::string configuredUserDir(const std::string &name);

// The same entry read from the file's text, with `home` for $HOME. The file
// is the shell text xdg-user-dirs writes: lines XDG_<NAME>_DIR="<value>",
// blanks before the name allowed, "#" lines and others skipped, the last
// usable entry of a name counting (as other desktop programs read it). A quoted value
// ends at its closing quote, a backslash in it takes the next character as it
// is (\" \\ \$ \`); "$HOME" counts only alone or before a "/". A value with a
// NUL, a relative one or one whose quote does not close is not usable; ""
// when the name has no usable entry.
std::string userDirFromText(const std::string &text, const std::string &name, const std::string &home);

} // namespace platform

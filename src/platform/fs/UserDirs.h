#pragma once
// The user folders of freedesktop's user-dirs.dirs (desktop, documents, ...).
#include <string>

namespace platform {

// The configured folder XDG_<NAME>_DIR ("DESKTOP", "DOCUMENTS", "DOWNLOAD",
// "PICTURES", "MUSIC", "VIDEOS", ...) from $XDG_CONFIG_HOME/user-dirs.dirs,
// with $HOME expanded and normalised; "" when the entry is missing or not absolute.
std::string configuredUserDir(const std::string &name);

} // namespace platform

#pragma once
// Well-known folders of the user and the machine.
#include <string>

namespace platform {

std::string homeDir();
// $XDG_CONFIG_HOME or ~/.config
std::string configHome();
// $XDG_DATA_HOME or ~/.local/share ("local application data")
std::string localAppData();
// The user's desktop: XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop.
std::string userDesktop();
// The desktop shared by every user: $DOVREL_PUBLIC_DESKTOP or /var/lib/dovrel/PublicDesktop.
std::string publicDesktop();
// $TMPDIR or /tmp.
std::string tempDir();
// The folder of the running executable.
std::string programDir();
// Per-user runtime folder: $XDG_RUNTIME_DIR, else a private folder under the temp folder.
std::string runtimeDir();
// Machine-wide state folder: /var/lib/dovrel.
std::string machineStateDir();

} // namespace platform

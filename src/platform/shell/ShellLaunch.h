#pragma once
// Opening an item the way a double click in the file manager does: programs
// and launchers run with their arguments, everything else goes to the
// desktop's opener ("xdg-open"). Children get an argument list and an
// environment built for them; this process's environment is never changed.
#include "platform/Error.h"
#include "platform/process/Process.h"

#include <string>
#include <vector>

namespace platform {

struct LaunchCommand {
    std::string program;
    std::vector<std::string> args;
    std::string workingDir; // "" keeps ours
    Environment env;
};

// The opener used for documents, folders and URLs.
const char *desktopOpenerProgram();

// The child's environment: `base` without ELECTRON_RUN_AS_NODE when that is
// set to a non-empty value (an empty one is left alone).
Environment launchEnvironment(const Environment &base);

// What opening `path` runs. kInvalidParameter for an empty path,
// kFileNotFound when neither the path nor (for a ".lnk") its target exists,
// kInvalidData for a launcher that cannot be read.
Error buildLaunchCommand(const std::string &path, LaunchCommand &out);

// Builds the command and starts it detached.
Error launchPath(const std::string &path);

} // namespace platform

#pragma once
// Opening an item the way a double click in the file manager does: programs
// and launchers run with their arguments, everything else goes to the
// desktop's opener ("xdg-open", else "gio open"). Children get an argument
// list and an environment built for them; this process's environment is
// never changed.
#include "platform/Error.h"
#include "platform/process/Process.h"

#include <string>
#include <vector>

namespace platform {

struct LaunchCommand {
    std::string program; // an absolute path, or "" when nothing can open a document
    std::vector<std::string> args;
    std::string workingDir; // "" keeps ours
    Environment env;
    // The document, folder or URL to show when no program runs by itself
    // (program and args are then the desktop's opener); "" for a program.
    std::string document;
};

// The program `name` on the PATH of `env` (a name with a "/" is taken as
// it is): the first regular executable file; "" when there is none.
std::string findProgram(const std::string &name, const Environment &env);

// The desktop's opener for a document, folder or URL: "xdg-open TARGET" when
// xdg-open is on the PATH of `out.env`, else "gio open TARGET"; false (and
// program left empty) when neither is there.
bool desktopOpenerCommand(const std::string &target, LaunchCommand &out);

// The child's environment: `base` without ELECTRON_RUN_AS_NODE when that is
// set to a non-empty value (an empty one is left alone).
Environment launchEnvironment(const Environment &base);

// What opening `path` runs. kInvalidParameter for an empty path,
// kFileNotFound when neither the path nor (for a ".lnk") its target exists,
// kInvalidData for a launcher that cannot be read. A document gets kOk with
// `document` set, and an empty program when there is no opener.
Error buildLaunchCommand(const std::string &path, LaunchCommand &out);

// Builds the command and starts it detached; kNoAssociation for a document
// when there is no opener.
Error launchPath(const std::string &path);

} // namespace platform

/*
 * Turns a pipe name into a socket path by stripping the Windows prefix, checking the rest as a
 * single file name and joining it to a folder chosen by environment and elevation.
 */
#include "platform/PipePath.h"

#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <cstdlib>
#include <sys/un.h>

namespace platform {

namespace {

constexpr const char kWindowsPipePrefix[] = "\\\\.\\pipe\\";
constexpr std::size_t kMaxPipeNameBytes = 100;

bool validPipeName(const std::string &name)
{
    if (name.empty() || name.size() > kMaxPipeNameBytes || name == "." || name == "..") {
        return false;
    }
    // Taken as unsigned so that UTF-8 bytes from 0x80 up are not negative and do not count as
    // control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string pipeFolder()
{
    const char *over = std::getenv("DOVREL_PIPE_DIR");
    if (over && *over) {
        return normalizePath(over);
    }
    if (isElevated()) {
        return "/run/dovrel";
    }
    return joinPath(runtimeDir(), "dovrel");
}

Error pipeSocketPath(const std::string &pipeName, std::string &out)
{
    out.clear();
    std::string name = pipeName;
    const std::string prefix = kWindowsPipePrefix;
    // The prefix alone is not stripped, and its backslashes then fail validPipeName.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
        name = name.substr(prefix.size());
    }
    if (!validPipeName(name)) {
        return kInvalidParameter;
    }
    const std::string path = joinPath(pipeFolder(), name);
    // Equality is refused too, leaving room for the ending zero byte.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        return kInvalidParameter;
    }
    out = path;
    return kOk;
}

} // namespace platform

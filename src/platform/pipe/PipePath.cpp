/*
 * Turns a pipe name into the path of the Unix socket that stands for it. The server's and the
 * client's lookups both end in socketPathIn, which strips the Windows prefix, checks what is left
 * and joins it to a folder; they differ only in how that folder is chosen. The environment is read
 * again on each call, so a changed variable takes effect at the next lookup.
 */
#include "platform/pipe/PipePath.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <cstdlib>
#include <sys/stat.h>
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
    for (unsigned char c : name) {
        // The byte is taken as unsigned so that UTF-8 bytes from 0x80 up pass; as signed values
        // they would be negative and fall under the 0x20 test.
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

// The machine-wide pipe folder of elevated processes ($DOVREL_MACHINE_PIPE_DIR
// moves it, for tests).
std::string machinePipeFolder()
{
    const char *over = std::getenv("DOVREL_MACHINE_PIPE_DIR");
    return over && *over ? normalizePath(over) : std::string("/run/dovrel");
}

bool overridden()
{
    const char *over = std::getenv("DOVREL_PIPE_DIR");
    return over && *over;
}

// "\\.\pipe\NAME" -> "NAME"; a bare name stays as it is.
std::string bareName(const std::string &pipeName)
{
    const std::string prefix = kWindowsPipePrefix;
    // The prefix with nothing after it is left whole, and its backslashes then make validPipeName
    // refuse it.
    if (pipeName.size() > prefix.size() && pipeName.compare(0, prefix.size(), prefix) == 0) {
        return pipeName.substr(prefix.size());
    }
    return pipeName;
}

Error socketPathIn(const std::string &folder, const std::string &pipeName, std::string &out)
{
    out.clear();
    const std::string name = bareName(pipeName);
    if (!validPipeName(name)) {
        return kInvalidParameter;
    }
    const std::string path = joinPath(folder, name);
    // sun_path also has to hold the ending null byte: with 108 bytes on Linux the longest path
    // accepted is 107.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        return kInvalidParameter;
    }
    out = path;
    return kOk;
}

} // namespace

std::string pipeFolder()
{
    if (overridden()) {
        return normalizePath(std::getenv("DOVREL_PIPE_DIR"));
    }
    if (isElevated()) {
        return machinePipeFolder();
    }
    return joinPath(runtimeDir(), "dovrel");
}

std::string clientPipeFolder(const std::string &entry)
{
    // The entry is checked before it is joined to a folder, so a name such as "../x" is not looked
    // up outside it.
    if (!overridden() && !isElevated() && validPipeName(entry)) {
        struct stat st {};
        const std::string machine = machinePipeFolder();
        if (::lstat(joinPath(machine, entry).c_str(), &st) == 0) {
            return machine;
        }
    }
    return pipeFolder();
}

Error pipeSocketPath(const std::string &pipeName, std::string &out)
{
    return socketPathIn(pipeFolder(), pipeName, out);
}

Error clientPipeSocketPath(const std::string &pipeName, std::string &out)
{
    return socketPathIn(clientPipeFolder(bareName(pipeName)), pipeName, out);
}

} // namespace platform

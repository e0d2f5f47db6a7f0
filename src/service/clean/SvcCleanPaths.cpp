/*
 * Path and small-file helpers that bring rule paths to one normal form, so that the component
 * tests done on them later compare like with like.
 */
#include "service/clean/SvcCleanPaths.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr std::size_t kSmallFileMax = 1048576;

} // namespace

std::string NormalizeFullPath(const std::string &path)
{
    // Four characters go, so "\\?\/var/tmp/a" is handled as "/var/tmp/a" from here on.
    std::string p = path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;
    if (p.empty()) {
        return p;
    }
    if (!platform::isAbsolutePath(p)) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof(cwd))) {
            return p; // the path stays as it was
        }
        p = platform::joinPath(cwd, p);
    }
    return platform::normalizePath(p);
}

std::string ToLongPath(const std::string &path)
{
    return path;
}

bool IsPathUnder(const std::string &path, const std::string &root)
{
    if (path.empty() || root.empty()) {
        return false;
    }
    return platform::pathIsSameOrInside(path, root);
}

bool ReadSmallFile(const std::string &path, std::string &out)
{
    // Every failure clears the output, so a caller that ignores the result finds no leftover text.
    if (platform::readWholeFile(path, out, kSmallFileMax) != platform::kOk || out.empty()) {
        out.clear();
        return false;
    }
    return true;
}

std::string GetSvcWindowsDir()
{
    const char *value = std::getenv("SystemRoot");
    // A relative SystemRoot is passed over, since its meaning would change with the current
    // folder.
    if (value && platform::isAbsolutePath(value)) {
        return platform::normalizePath(value);
    }
    return platform::joinPath(platform::machineStateDir(), "Windows");
}

#include "service/TrustedEnvironment.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "service/SvcLog.h"
#include "service/ipc/RefusalLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>
#include <utility>

const char kServiceSearchPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

namespace {

bool ownOwner(const struct stat &st)
{
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// Checks `path` (absolute, normalised, existing) and every folder above it
// without following links: each is owned by root or this process's user; the
// path itself is writable by no one else, a folder above it only with its
// sticky bit. A link only needs its owner (its own mode means nothing).
bool chainTrusted(const std::string &path)
{
    std::string current = path;
    bool last = true;
    for (;;) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !ownOwner(st)) {
            return false;
        }
        if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            (last || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX) == 0)) {
            return false;
        }
        if (current == "/") {
            return true;
        }
        current = platform::parentPath(current);
        if (current.empty()) {
            current = "/";
        }
        last = false;
    }
}

std::string envValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The variables of `names` that are set, with whether their paths are trusted.
std::vector<std::pair<std::string, std::string>> setVariables(const std::vector<std::string> &names)
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string &name : names) {
        if (const char *value = std::getenv(name.c_str())) {
            found.emplace_back(name, value);
        }
    }
    return found;
}

bool isPlaceVariable(const std::string &name)
{
    const std::vector<std::string> &places = ServicePlaceVariables();
    return std::find(places.begin(), places.end(), name) != places.end();
}

bool variableTrusted(const std::string &name, const std::string &value)
{
    return isPlaceVariable(name) ? PlaceTrustedForService(value) : PathTrustedForService(value);
}

void logIgnored(const std::string &name, const std::string &value)
{
    if (isPlaceVariable(name) && PathTrustedForService(value)) {
        WriteSvcLog(kSvcLogWarn,
                    "忽略环境变量 %s=%s：以 root 运行时，服务自己的文件只放在它的系统文件夹或 root 在临时文件夹里自建的文件夹中",
                    name.c_str(), value.c_str());
        return;
    }
    WriteSvcLog(kSvcLogWarn, "忽略环境变量 %s=%s：该路径或其上级文件夹不只归 root 所有，或他人可写",
                name.c_str(), value.c_str());
}

// The deepest part of `path` (absolute, normalised) that exists; "" when
// none can be examined.
std::string deepestExisting(std::string path)
{
    for (;;) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            return path;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/") {
            return std::string();
        }
        path = platform::parentPath(path);
        if (path.empty()) {
            path = "/";
        }
    }
}

// `path` with every link resolved: the part that exists through realpath,
// the rest as written. "" when it cannot be resolved.
std::string resolvedWithMissingTail(const std::string &path)
{
    const std::string existing = deepestExisting(path);
    char resolved[PATH_MAX];
    if (existing.empty() || !::realpath(existing.c_str(), resolved)) {
        return std::string();
    }
    const std::string tail = path.substr(existing == "/" ? 0 : existing.size());
    return platform::normalizePath(std::string(resolved) + (tail.empty() || tail[0] == '/' ? tail : "/" + tail));
}

// True when `path` and every folder from `base` down to it that exists is
// owned by root (or this process's user) and writable by no one else. A
// link on the way is judged where it leads (the resolved path).
bool closedBelow(const std::string &base, const std::string &path)
{
    std::string current = base;
    std::size_t at = base == "/" ? 1 : base.size() + 1;
    for (;;) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            return errno == ENOENT || errno == ENOTDIR; // only its owner could make the rest
        }
        if (!S_ISLNK(st.st_mode) && (!ownOwner(st) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
            return false;
        }
        if (at > path.size()) {
            return true;
        }
        const std::size_t slash = std::min(path.find('/', at), path.size());
        current = path.substr(0, slash);
        at = slash + 1;
    }
}

// The deepest throwaway folder of root's in `path` (absolute, normalised): a
// folder owned by root, writable by no one else, directly inside a folder
// everyone may write that has the sticky bit (/tmp). "" when there is none.
std::string throwawayFolderOf(const std::string &path)
{
    std::string found;
    std::string parent = "/";
    for (std::size_t at = 1; at < path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string folder = path.substr(0, slash);
        struct stat up {}, st {};
        if (::lstat(parent.c_str(), &up) == 0 && S_ISDIR(up.st_mode) && (up.st_mode & S_IWOTH) != 0 &&
            (up.st_mode & S_ISVTX) != 0 && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            found = folder;
        }
        parent = folder;
        at = slash + 1;
    }
    return found;
}

// True when `path` (absolute, normalised) lies in one of the service's own
// folders (the machine state folder of its stores and log, the machine pipe
// folder of PipePath.cpp) or in a throwaway folder of root's, and nobody
// else may write any folder from there down to it: the sticky bit counts
// only for the folder that holds the throwaway folder.
bool inPlaceOfTheService(const std::string &path)
{
    for (const std::string &own : {platform::machineStateDir(), std::string("/run/dovrel")}) {
        if (platform::pathIsSameOrInside(path, own)) {
            return closedBelow(own, path);
        }
    }
    const std::string throwaway = throwawayFolderOf(path);
    return !throwaway.empty() && closedBelow(throwaway, path);
}

} // namespace

bool PathTrustedForService(const std::string &path)
{
    if (!platform::isAbsolutePath(path)) {
        return false;
    }
    std::string existing = platform::normalizePath(path);
    if (existing.empty() || existing.find("/../") != std::string::npos ||
        (existing.size() >= 3 && existing.compare(existing.size() - 3, 3, "/..") == 0)) {
        return false;
    }
    // The deepest part of the path that exists.
    for (;;) {
        struct stat st {};
        if (::lstat(existing.c_str(), &st) == 0) {
            break;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || existing == "/") {
            return false;
        }
        existing = platform::parentPath(existing);
        if (existing.empty()) {
            existing = "/";
        }
    }
    // The path as written (its links can be changed only by their folders'
    // owners) and the path it leads to.
    char resolved[PATH_MAX];
    return chainTrusted(existing) && ::realpath(existing.c_str(), resolved) && chainTrusted(resolved);
}

bool PlaceTrustedForService(const std::string &path)
{
    if (!PathTrustedForService(path)) {
        return false;
    }
    if (::geteuid() != 0) {
        return true;
    }
    // The path as written and the path it leads to are both places.
    const std::string normal = platform::normalizePath(path);
    const std::string resolved = resolvedWithMissingTail(normal);
    return !resolved.empty() && inPlaceOfTheService(normal) && inPlaceOfTheService(resolved);
}

std::string TrustedEnvPath(const char *name)
{
    const std::string value = envValue(name);
    if (value.empty() || PathTrustedForService(value)) {
        return value;
    }
    std::uint64_t skipped = 0;
    if (ShouldLogRefusal(std::string("env:") + name, skipped)) {
        logIgnored(name, value);
    }
    return std::string();
}

std::string TrustedEnvProgram(const char *name, const char *fileName)
{
    const std::string value = TrustedEnvPath(name);
    const std::size_t slash = value.find_last_of('/');
    if (value.empty() || value.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, fileName) == 0) {
        return value;
    }
    std::uint64_t skipped = 0;
    if (ShouldLogRefusal(std::string("program:") + name, skipped)) {
        WriteSvcLog(kSvcLogWarn, "忽略环境变量 %s=%s：程序名不是 %s", name, value.c_str(), fileName);
    }
    return std::string();
}

const std::vector<std::string> &ServicePathVariables()
{
    static const std::vector<std::string> names {
        "DOVREL_USER_DB",     "DOVREL_RUN_DIR",          "DOVREL_PKCHECK", "DOVREL_POLKIT_ACTIONS_DIR",
        "DOVREL_REGISTRY_DIR", "DOVREL_FIREWALL_FILE",   "DOVREL_PIPE_DIR", "DOVREL_MACHINE_PIPE_DIR",
        "ProgramData",        "SystemRoot",              "ProgramFiles",   "ProgramFiles(x86)",
        "HOME",               "XDG_RUNTIME_DIR",         "TMPDIR",
    };
    return names;
}

const std::vector<std::string> &ServicePlaceVariables()
{
    static const std::vector<std::string> names {
        "DOVREL_REGISTRY_DIR", "DOVREL_FIREWALL_FILE", "DOVREL_PIPE_DIR", "DOVREL_MACHINE_PIPE_DIR", "ProgramData",
    };
    return names;
}

void DropUntrustedServicePaths()
{
    std::vector<std::pair<std::string, std::string>> dropped;
    for (const auto &variable : setVariables(ServicePathVariables())) {
        if (!variable.second.empty() && !variableTrusted(variable.first, variable.second)) {
            ::unsetenv(variable.first.c_str());
            dropped.push_back(variable);
        }
    }
    // Logged once the log folder can no longer come from a dropped value.
    for (const auto &variable : dropped) {
        logIgnored(variable.first, variable.second);
    }
}

void UseCleanServiceEnvironment()
{
    std::vector<std::pair<std::string, std::string>> kept, dropped;
    for (const auto &variable : setVariables(ServicePathVariables())) {
        if (!variable.second.empty() && variableTrusted(variable.first, variable.second)) {
            kept.push_back(variable);
        } else if (!variable.second.empty()) {
            dropped.push_back(variable);
        }
    }
    ::clearenv();
    ::setenv("PATH", kServiceSearchPath, 1);
    for (const auto &variable : kept) {
        ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
    for (const auto &variable : dropped) {
        logIgnored(variable.first, variable.second);
    }
}

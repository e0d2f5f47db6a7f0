#pragma once
// Low-level file system probes shared by the cleaning walks of the desktop
// program and the service: one statx per entry, links never followed, mount
// roots recognised (bind mounts included).
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace platform {
namespace fsprobe {

enum class Kind { File, Dir, Link, Special };

struct EntryInfo {
    Kind kind = Kind::Special;
    bool mountRoot = false; // the root of a mount (another filesystem, or a bind mount)
    bool linkToDir = false; // only filled by listFolder for links
    bool systemFlag = false; // immutable or append-only: the system's own file
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0; // last write, nanoseconds since the Unix epoch
    dev_t dev = 0;
    ino_t ino = 0;

    // A symbolic link or the root of a mount: neither entered nor deleted.
    bool isReparse() const { return kind == Kind::Link || mountRoot; }
};

// Probes one path without following a final link. Returns 0 or an errno value.
int probePath(const std::string &path, EntryInfo &info);

// Lists a folder (opened without following a final link). The callback gets
// each entry but "." and ".." and returns false to stop the listing.
// Returns 0, or the errno value of a listing that could not start.
int listFolder(const std::string &path, const std::function<bool(const char *name, const EntryInfo &)> &onEntry);

// Whole-name wildcard match ('*', '?'), ASCII letters compared without case.
bool wildcardMatch(const char *pattern, const char *name);

// Wall-clock time in nanoseconds since the Unix epoch.
std::int64_t nowNs();

} // namespace fsprobe
} // namespace platform

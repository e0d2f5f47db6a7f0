#pragma once
// Whether two folders are one, or one lies inside the other, judged on where
// their paths lead rather than on how they are written: every symbolic link
// is resolved, and every ancestor is compared by device and inode, so a link
// to a folder, a bind mount of it or a second path to it counts as the folder
// itself. A path that does not exist yet is judged by its nearest existing
// ancestor with the rest of it as written (it will be made there).
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

enum class Nesting {
    Apart,    // neither holds the other
    Same,     // both lead to one folder
    Inside,   // the first lies inside the second
    Contains, // the first holds the second
};

// How `first` stands to `second`. An empty or relative path is Apart from anything.
Nesting placeNesting(const std::string &first, const std::string &second);

// The normalised path with every link resolved; the part below its nearest
// existing ancestor is appended as written. "" for an empty or relative path.
std::string resolvedPlace(const std::string &path);

// Device and inode of a folder.
struct PlaceId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const PlaceId &o) const { return dev == o.dev && ino == o.ino; }
    bool operator!=(const PlaceId &o) const { return !(*this == o); }
};

// The identity of what `fd` is open on; false when it cannot be read.
bool placeIdOf(int fd, PlaceId &out);

// The identities of the folder open at `dirFd` and of each folder above it,
// found by opening ".." from it (no name is looked up), the folder itself
// first and the root of its file system tree last. Empty when `dirFd` cannot
// be read. Bounded: a chain deeper than any real tree ends there.
std::vector<PlaceId> placeChainOf(int dirFd);

// True when the folder open at `dirFd` is `folder` or lies below it, by the
// chain of its ".." entries.
bool placeIsAtOrBelow(int dirFd, const PlaceId &folder);

} // namespace platform

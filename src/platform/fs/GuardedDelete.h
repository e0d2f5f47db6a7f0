#pragma once
// Deleting one file (or empty folder) only when it really lies inside a root.
#include <cstdint>
#include <string>

namespace platform {

enum class DeleteStatus { Deleted = 0, InUse = 1, Denied = 2, WriteProtected = 3, ReparsePoint = 4, NotFound = 5, Other = 6 };

struct DeleteOutcome {
    DeleteStatus status = DeleteStatus::Other;
    std::uint32_t error = 0; // Windows error number, 0 when none
    bool deleted = false;
};

// The status a Windows error number stands for.
DeleteStatus deleteStatusForError(std::uint32_t error);

// Deletes a file (or an empty folder) only when it is the root or lies inside
// it. Links are never followed: the file is opened without following a final
// link, its real path must lie inside the root's real path, and the entry is
// removed through its parent folder only while it is still the same inode.
// The root's real path is taken once, for many deletions below it. Paths must
// be normalized.
class GuardedDeleter {
public:
    explicit GuardedDeleter(const std::string &normalizedRoot);
    DeleteOutcome remove(const std::string &normalizedPath) const;
    // The same, but a symbolic link inside the root is removed as an entry of
    // its own (its target is never touched).
    DeleteOutcome removeEntry(const std::string &normalizedPath) const;

private:
    DeleteOutcome removeImpl(const std::string &path, bool linkItself) const;

    std::string root_;
    std::string realRoot_;
};

} // namespace platform

#pragma once
// Deleting one file (or empty folder) only when it really lies inside a root.
#include <QString>

#include <cstdint>
#include <string>

namespace dvclean {

enum class DeleteStatus { Deleted = 0, InUse = 1, Denied = 2, WriteProtected = 3, ReparsePoint = 4, NotFound = 5, Other = 6 };

struct DeleteOutcome {
    DeleteStatus status = DeleteStatus::Other;
    std::uint32_t error = 0; // Windows error number, 0 when none
    bool deleted = false;
};

// The status a Windows error number stands for.
DeleteStatus statusForError(std::uint32_t error);

// Deletes `path` only when it is `root` or lies inside it (both in any form).
// Links are never followed: the file is opened without following a final
// link, its real path must lie inside the root's real path, and the entry is
// removed through its parent folder only while it is still the same inode.
DeleteOutcome deleteInRoot(const QString &path, const QString &root);

// The same check for many deletions below one root (its real path is taken
// once). Paths must be normalized.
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

} // namespace dvclean

/*
 * Deletes one file, link or empty folder below a root and reports a status with an error number.
 * Both public calls go through removeImpl, which compares the path text with the root, probes the
 * entry, pins it with a descriptor, checks the path the kernel gives for it, and unlinks it by
 * name in its real parent. The order matters, as each step relies on what the one before settled.
 * The two root strings are set at construction and only read afterwards.
 */
#include "platform/fs/GuardedDelete.h"

#include "platform/fs/FsProbe.h"
#include "platform/Error.h"
#include "platform/fs/Paths.h"
#include "platform/fs/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

DeleteOutcome outcome(DeleteStatus status, std::uint32_t error)
{
    DeleteOutcome o;
    o.status = status;
    o.error = error;
    o.deleted = status == DeleteStatus::Deleted;
    return o;
}

DeleteOutcome outcomeFromErrno(int err)
{
    const std::uint32_t e = fromErrno(err);
    return outcome(deleteStatusForError(e), e);
}

DeleteOutcome denied()
{
    return outcome(DeleteStatus::Denied, kAccessDenied);
}

// The path the kernel has for an open descriptor.
std::string realPathOf(int fd)
{
    char buf[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, PATH_MAX);
    // readlink cuts a long path without an error, so a full buffer counts as a failure; the empty
    // result makes the caller refuse.
    if (n <= 0 || n >= PATH_MAX) {
        return std::string();
    }
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace

DeleteStatus deleteStatusForError(std::uint32_t error)
{
    // A number not listed, 0 included, gives Other, so success is built through outcome directly.
    switch (error) {
    case 32:
    case 33:
    case 170:
    case 1224:
        return DeleteStatus::InUse;
    case 5:
    case 1314:
        return DeleteStatus::Denied;
    case 19:
        return DeleteStatus::WriteProtected;
    case 2:
    case 3:
        return DeleteStatus::NotFound;
    default:
        return DeleteStatus::Other;
    }
}

// An empty root makes removeImpl deny every path. If the root later leads elsewhere, entries there
// no longer match the stored real path and are denied too.
GuardedDeleter::GuardedDeleter(const std::string &normalizedRoot)
    : root_(normalizedRoot)
    , realRoot_(normalizedRoot.empty() ? std::string() : realPath(normalizedRoot))
{
}

DeleteOutcome GuardedDeleter::remove(const std::string &path) const
{
    return removeImpl(path, false);
}

DeleteOutcome GuardedDeleter::removeEntry(const std::string &path) const
{
    return removeImpl(path, true);
}

DeleteOutcome GuardedDeleter::removeImpl(const std::string &path, bool linkItself) const
{
    // Compares text only, before the disk is touched; "/" is refused even when it is the root.
    if (path.empty() || root_.empty() || !pathIsSameOrInside(path, root_) || path == "/") {
        return denied();
    }
    fsprobe::EntryInfo before;
    if (const int err = fsprobe::probePath(path, before)) {
        return outcomeFromErrno(err);
    }
    // A mount root is refused for removeEntry as well. The error stays 0, so callers have to look
    // at the status.
    if (before.mountRoot || (before.kind == fsprobe::Kind::Link && !linkItself)) {
        return outcome(DeleteStatus::ReparsePoint, 0);
    }
    // Pin the entry itself; a link put in its place is opened as the link.
    UniqueFd self(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (self.get() < 0) {
        return outcomeFromErrno(errno);
    }
    struct stat pinned;
    if (::fstat(self.get(), &pinned) != 0) {
        return outcomeFromErrno(errno);
    }
    // Catches a link put there after the probe; coming before the inode comparison, it yields
    // ReparsePoint instead of Denied.
    if (S_ISLNK(pinned.st_mode) && !linkItself) {
        return outcome(DeleteStatus::ReparsePoint, 0);
    }
    if (pinned.st_dev != before.dev || pinned.st_ino != before.ino) {
        return denied(); // swapped between the look and the open
    }
    const std::string real = realPathOf(self.get());
    // With root "/data/tmp" and "/data/tmp/a" linking to "/etc", the path "/data/tmp/a/x" passes
    // the text check but is really "/etc/x" and is denied here.
    if (realRoot_.empty() || real.empty() || !pathIsSameOrInside(real, realRoot_)) {
        return denied(); // a folder on the way leads elsewhere
    }
    // Remove the entry through its real parent, and only while the name in
    // that parent still is the pinned inode.
    const std::string parent = parentPath(real);
    const std::string name = fileNamePart(real);
    UniqueFd dir(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        return outcomeFromErrno(errno);
    }
    // The parent was opened by path, which follows links; a different kernel path means a part of
    // it changed meanwhile.
    if (realPathOf(dir.get()) != parent) {
        return denied();
    }
    struct stat current;
    if (::fstatat(dir.get(), name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0) {
        return outcomeFromErrno(errno);
    }
    if (current.st_dev != pinned.st_dev || current.st_ino != pinned.st_ino) {
        return denied();
    }
    // The flag follows the pinned entry's type. A folder that still has entries fails here and is
    // reported through errno; a link goes without its target.
    if (::unlinkat(dir.get(), name.c_str(), S_ISDIR(pinned.st_mode) ? AT_REMOVEDIR : 0) != 0) {
        return outcomeFromErrno(errno);
    }
    return outcome(DeleteStatus::Deleted, 0);
}

} // namespace platform

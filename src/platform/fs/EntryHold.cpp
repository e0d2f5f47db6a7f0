/*
 * Takes, probes and drops the exclusive flock locks that mark an entry as still being written. The
 * lock calls here run through flockOnce, so a call stored in g_flockCall replaces flock for holds
 * and looks alike. FolderHold locks the folder's own descriptor first and turns to a locked file
 * inside the folder when that lock is refused for a reason other than another holder; lookAtHold
 * recognises both forms. errno carries the reason from one step to the next, so it must be read
 * before another call can change it.
 */
#include "platform/fs/EntryHold.h"

#include "platform/fs/HiddenCopy.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Null means the real flock.
std::atomic<FlockCall> g_flockCall{nullptr};

void unlock(int fd)
{
    holdLockCall(fd, LOCK_UN);
}

// The hold files of this user's in the folder open at `dirFd`: Held when a
// run holds one, Unknown when one cannot be looked at, else Free.
HoldLook lookAtHoldFiles(int dirFd)
{
    // Opening "." anew gives the listing a read position of its own; closedir later closes this
    // descriptor and leaves the caller's dirFd open.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        // fdopendir takes over the descriptor only on success, so after a failure it is still ours
        // to close.
        if (listFd >= 0) {
            ::close(listFd);
        }
        return HoldLook::Unknown;
    }
    HoldLook look = HoldLook::Free;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isHiddenCopyName(entry->d_name)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
            continue;
        }
        const int fd = openForHoldLook(dirFd, entry->d_name, false);
        if (fd < 0) {
            continue; // gone meanwhile
        }
        const HoldLook one = lookAtHold(fd, false);
        ::close(fd);
        if (one == HoldLook::Held) {
            look = HoldLook::Held;
            break;
        }
        // Unknown is kept while the scan goes on: a later Held file overrides it, a later Free one
        // does not.
        if (one == HoldLook::Unknown) {
            look = HoldLook::Unknown;
        }
    }
    ::closedir(dir);
    return look;
}

} // namespace

// Compares device and inode numbers. A symbolic link at the name is compared as itself, and a
// missing name gives false.
bool sameEntryAt(int fd, int dirFd, const std::string &name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void setFlockCallForTest(FlockCall call)
{
    g_flockCall.store(call);
}

int flockOnce(int fd, int operation)
{
    const FlockCall call = g_flockCall.load();
    return call ? call(fd, operation) : ::flock(fd, operation);
}

int holdLockCall(int fd, int operation)
{
    int rc;
    do {
        rc = flockOnce(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

bool takeExclusiveHold(int fd)
{
    return holdLockCall(fd, LOCK_EX | LOCK_NB) == 0;
}

bool heldByAnother(int err)
{
    return err == EWOULDBLOCK || err == EAGAIN;
}

int openForHoldLook(int dirFd, const std::string &name, bool folder)
{
    if (folder) {
        return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | flags);
    // Only a refusal of write access leads to the read-only try; any other error goes straight
    // back with its errno.
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) {
        return fd;
    }
    return ::openat(dirFd, name.c_str(), O_RDONLY | flags);
}

// Probes by taking the lock and dropping it at once. `fd` needs an open of its own: a flock
// belongs to the open file description, so a look through the holder's own descriptor would
// succeed and drop the hold.
HoldLook lookAtHold(int fd, bool folder)
{
    if (takeExclusiveHold(fd)) {
        unlock(fd);
        // Where one client's lock on a folder is refused and another's is
        // not, the hold file still tells.
        return folder ? lookAtHoldFiles(fd) : HoldLook::Free;
    }
    if (heldByAnother(errno)) {
        return HoldLook::Held;
    }
    return folder ? lookAtHoldFiles(fd) : HoldLook::Unknown;
}

FolderHold::~FolderHold()
{
    release();
}

bool FolderHold::take(int dirFd)
{
    // An earlier hold goes first, so a failed take leaves the object holding nothing.
    release();
    if (takeExclusiveHold(dirFd)) {
        dirFd_ = dirFd;
        return true;
    }
    if (heldByAnother(errno)) {
        return false;
    }
    // The folder's own lock is refused here: a file inside holds it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = newHiddenCopyName();
        if (name.empty()) {
            return false;
        }
        const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return false;
        }
        if (!takeExclusiveHold(fd)) {
            // unlinkat and close may overwrite errno, from which the caller learns why the lock
            // failed.
            const int err = errno;
            ::unlinkat(dirFd, name.c_str(), 0);
            ::close(fd);
            errno = err;
            return false;
        }
        dirFd_ = dirFd;
        holdFd_ = fd;
        holdName_ = name;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool FolderHold::intact() const
{
    return !byHoldFile() || (holdFd_ >= 0 && sameEntryAt(holdFd_, dirFd_, holdName_));
}

void FolderHold::release()
{
    // dirFd_ is set only by a successful take, so a second release, or the destructor after one,
    // does nothing.
    if (dirFd_ < 0) {
        return;
    }
    if (byHoldFile()) {
        // The name is removed only while it still leads to our file, so a file someone else put
        // there stays. It goes before the close that drops the lock.
        if (sameEntryAt(holdFd_, dirFd_, holdName_)) {
            ::unlinkat(dirFd_, holdName_.c_str(), 0);
        }
        ::close(holdFd_);
        holdFd_ = -1;
        holdName_.clear();
    } else {
        unlock(dirFd_);
    }
    dirFd_ = -1;
}

} // namespace platform

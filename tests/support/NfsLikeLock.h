#pragma once
// The lock of a file system that takes an exclusive flock only on a
// descriptor open for writing, as NFS does (flock(2)): a folder, never open
// for writing, takes none. Put in with platform::setFlockCallForTest for as
// long as a test needs such a file system (NfsLikeLocks does it for a scope).
#include "platform/fs/EntryHold.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace dvtest {

inline int lockAsNfsDoes(int fd, int operation)
{
    if ((operation & LOCK_EX) != 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return ::flock(fd, operation);
}

struct NfsLikeLocks {
    NfsLikeLocks() { platform::setFlockCallForTest(&lockAsNfsDoes); }
    ~NfsLikeLocks() { platform::setFlockCallForTest(nullptr); }
    NfsLikeLocks(const NfsLikeLocks &) = delete;
    NfsLikeLocks &operator=(const NfsLikeLocks &) = delete;
};

} // namespace dvtest

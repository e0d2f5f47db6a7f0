#pragma once
// The lock file of a store as its writers make it (StoreLock.h), opened for a
// test that holds the store's lock from outside the library.
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace dvtest {

// Opens (making when missing: folder 0700, file 0600) the lock file of
// `store`; -1 on failure. The store's folder must exist.
inline int openStoreLockFile(const std::string &store)
{
    const std::string lock = platform::storeLockPath(store);
    ::mkdir(platform::parentPath(lock).c_str(), 0700);
    return ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace dvtest

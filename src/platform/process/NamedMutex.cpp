/*
 * Uses an exclusive flock() on a lock file as the sign that a name is held. create() either keeps
 * the descriptor, and the lock with it, or closes it and reports the name as taken. The kernel
 * drops the lock with the last copy of the descriptor, so a holder that dies leaves the file
 * behind but not the lock. holders() needs no object and searches /proc instead.
 */
#include "platform/process/NamedMutex.h"

#include "platform/process/NamedObjectName.h"
#include "platform/process/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

NamedMutex::~NamedMutex()
{
    close();
}

Error NamedMutex::create(const std::string &name)
{
    close();
    alreadyExisted_ = false;
    std::string path;
    const Error err = sessionLockPath(name, path);
    if (err != kOk) {
        return err;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lastError();
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int saved = errno;
        ::close(fd);
        // The lock belongs to the open file and not to the process, so a second object in this
        // same process also ends up here.
        if (saved == EWOULDBLOCK) {
            alreadyExisted_ = true;
            return kOk;
        }
        return fromErrno(saved);
    }
    fd_ = fd;
    return kOk;
}

std::vector<pid_t> NamedMutex::holders(const std::string &name)
{
    std::vector<pid_t> found;
    std::string path;
    struct stat lockFile {};
    if (sessionLockPath(name, path) != kOk || ::lstat(path.c_str(), &lockFile) != 0 || !S_ISREG(lockFile.st_mode)) {
        return found;
    }
    for (const pid_t pid : listProcessIds()) {
        const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
        DIR *dir = ::opendir(fdDir.c_str());
        if (!dir) {
            continue; // another user's, or gone
        }
        bool holds = false;
        while (const dirent *entry = ::readdir(dir)) {
            struct stat open {};
            // stat() follows the /proc link to the open file, and device and inode together
            // identify it whatever path it was opened by.
            if (entry->d_name[0] != '.' && ::stat((fdDir + "/" + entry->d_name).c_str(), &open) == 0 &&
                open.st_dev == lockFile.st_dev && open.st_ino == lockFile.st_ino) {
                holds = true;
                break;
            }
        }
        ::closedir(dir);
        // The calling process is left out even when it holds the name.
        if (holds && pid != ::getpid()) {
            found.push_back(pid);
        }
    }
    return found;
}

void NamedMutex::close()
{
    if (fd_ >= 0) {
        ::close(fd_); // releases the lock
        fd_ = -1;
    }
}

} // namespace platform

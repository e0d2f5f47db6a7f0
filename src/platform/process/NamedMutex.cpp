#include "platform/process/NamedMutex.h"

#include "platform/process/NamedObjectName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
        if (saved == EWOULDBLOCK) {
            alreadyExisted_ = true;
            return kOk;
        }
        return fromErrno(saved);
    }
    fd_ = fd;
    return kOk;
}

void NamedMutex::close()
{
    if (fd_ >= 0) {
        ::close(fd_); // releases the lock
        fd_ = -1;
    }
}

} // namespace platform

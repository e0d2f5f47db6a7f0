#include "platform/fs/UserChosenFile.h"

#include "platform/fs/FdIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens the user's file for writing without waiting and only when it is a
// regular file; -1 with `err` otherwise.
int openRegularForWrite(const std::string &path, Error &err)
{
    // No O_TRUNC here: nothing is emptied before it is known to be a file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        err = errno == ENXIO ? kInvalidData // a named pipe nobody reads, a socket
              : errno == EISDIR ? kAccessDenied
                                : lastError();
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = lastError();
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? kAccessDenied : kInvalidData;
        ::close(fd);
        return -1;
    }
    if (st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        err = lastError();
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

Error writeUserChosenFile(const std::string &path, const void *data, std::size_t len)
{
    if (path.empty() || (!data && len > 0)) {
        return kInvalidParameter;
    }
    Error err = kOk;
    const int fd = openRegularForWrite(path, err);
    if (fd < 0) {
        return err;
    }
    errno = 0;
    if (!writeAllToFd(fd, data, len)) {
        err = lastError();
        if (err == kOk) { // a write that took nothing without saying why: the disk is full
            err = kDiskFull;
        }
    }
    if (err == kOk && ::fsync(fd) != 0 && errno != EINVAL) { // EINVAL: a file system that keeps nothing to flush
        err = lastError();
    }
    if (::close(fd) != 0 && err == kOk) {
        err = lastError();
    }
    return err;
}

Error writeUserChosenFile(const std::string &path, const std::string &data)
{
    return writeUserChosenFile(path, data.data(), data.size());
}

} // namespace platform

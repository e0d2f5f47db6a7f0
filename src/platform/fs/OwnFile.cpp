#include "platform/fs/OwnFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads the rest of the open file `fd` into `out` (more than `maxBytes` in all
// is refused) and closes it.
Error readAndClose(int fd, std::string &out, std::size_t maxBytes)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const Error err = lastError();
            ::close(fd);
            out.clear();
            return err;
        }
        if (n == 0) {
            break;
        }
        if (out.size() + std::size_t(n) > maxBytes) {
            ::close(fd);
            out.clear();
            return kInvalidData;
        }
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return kOk;
}

} // namespace

Error readOwnFile(const std::string &path, std::string &out, std::size_t maxBytes, struct stat *found)
{
    out.clear();
    struct stat st {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || ::lstat(path.c_str(), &st) != 0) {
            return fromErrno(err);
        }
        if (found) {
            *found = st;
        }
        if (S_ISLNK(st.st_mode)) { // a link in the file's place
            return kInvalidData;
        }
        return st.st_uid != ::geteuid() ? kAccessDenied : fromErrno(err);
    }
    if (::fstat(fd, &st) != 0) {
        const Error err = lastError();
        ::close(fd);
        return err;
    }
    if (found) {
        *found = st;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? kAccessDenied : kInvalidData;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return kAccessDenied;
    }
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return kInvalidData;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return readAndClose(fd, out, maxBytes);
}

bool folderWritableByOthers(const std::string &folder)
{
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 022) != 0;
}

} // namespace platform

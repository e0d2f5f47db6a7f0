#include "platform/fs/OwnFile.h"

#include "platform/fs/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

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
    return readOpenFileAndClose(fd, out, maxBytes);
}

bool folderWritableByOthers(const std::string &folder)
{
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 022) != 0;
}

} // namespace platform

/*
 * Decides by the file itself, through an open descriptor or a fresh look, whether a file counts as
 * this user's, and reads or removes it on that basis. The stat handed out by readOwnFile is what
 * removeOwnFileAsSeen later compares against, so a caller keeps it between the two calls. The
 * removal and the folder check answer plain false on failure.
 */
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
    // O_NONBLOCK lets the open of a pipe with no writer return at once, and O_NOFOLLOW makes a
    // final link fail, which the branch below sorts out.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        // Saved first, since lstat may overwrite errno.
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

bool removeOwnFileAsSeen(const std::string &path, const struct stat &seen)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size() || !S_ISREG(seen.st_mode)) {
        return false;
    }
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    struct stat now {};
    // The change time moves on a write or chmod too, so a file rewritten in place under the same
    // inode also stays.
    const bool same = ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
                      now.st_uid == ::geteuid() && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
                      now.st_ctim.tv_sec == seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
    const bool gone = same && ::unlinkat(dirFd, name.c_str(), 0) == 0;
    ::close(dirFd);
    return gone;
}

bool folderWritableByOthers(const std::string &folder)
{
    struct stat st {};
    // The sticky bit makes no difference: mode 01777 gives 022 here and counts, 0755 gives 0.
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 022) != 0;
}

} // namespace platform

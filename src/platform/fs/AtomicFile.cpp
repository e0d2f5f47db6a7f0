#include "platform/fs/AtomicFile.h"

#include "platform/fs/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Error writeAll(int fd, const std::string &data)
{
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        p += n;
        left -= size_t(n);
    }
    return kOk;
}

} // namespace

void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Error writeFileAtomic(const std::string &path, const std::string &data)
{
    if (path.empty()) {
        return kInvalidParameter;
    }
    const std::string folder = parentPath(path);
    std::string tmpl = path + ".tmp.XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, 0644 & ~0022);
    }
    Error err = writeAll(fd, data);
    if (err == kOk && ::fsync(fd) != 0) {
        err = lastError();
    }
    if (::close(fd) != 0 && err == kOk) {
        err = lastError();
    }
    if (err == kOk && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        err = lastError();
    }
    if (err != kOk) {
        ::unlink(tmpl.c_str());
        return err;
    }
    syncFolder(folder);
    return kOk;
}

Error openRegularFile(const std::string &path, int &fd, std::uint64_t *size, FinalLink link)
{
    fd = -1;
    // Opened without blocking: a named pipe in place of the file would
    // otherwise hold the caller until some writer came along.
    const int noFollow = link == FinalLink::Refuse ? O_NOFOLLOW : 0;
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (opened < 0) {
        return errno == ELOOP && noFollow ? kInvalidData : lastError();
    }
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
        const Error err = lastError();
        ::close(opened);
        return err;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(opened);
        return kAccessDenied;
    }
    if (!S_ISREG(st.st_mode)) { // pipes, sockets, devices: not a file to read
        ::close(opened);
        return kInvalidData;
    }
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    if (size) {
        *size = std::uint64_t(st.st_size);
    }
    return kOk;
}

Error readWholeFile(const std::string &path, std::string &out, std::size_t maxBytes, FinalLink link)
{
    out.clear();
    int fd = -1;
    std::uint64_t size = 0;
    const Error opened = openRegularFile(path, fd, &size, link);
    if (opened != kOk) {
        return opened;
    }
    if (size > maxBytes) {
        ::close(fd);
        return kInvalidData;
    }
    out.reserve(std::size_t(size));
    char buf[65536];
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

} // namespace platform

#include "platform/fs/AtomicFile.h"

#include "platform/fs/FdIo.h"
#include "platform/fs/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

// A failed write's error; a write that took no byte without an errno means a full disk.
Error writeFailure()
{
    const Error err = lastError();
    return err == kOk ? kDiskFull : err;
}

bool goOn(atomic_detail::StepHook hook, atomic_detail::Step step)
{
    return !hook || hook(step);
}

// Creates a new file of a unique name "<path>.tmp.XXXXXX" for writing:
// created, never opened, so no link or pipe planted under any name is
// followed or waited on. The kernel applies the umask (and a folder's default
// ACL) to `createMode`, as for any file the user's programs create.
int createUniqueBeside(const std::string &path, unsigned createMode, std::string &tmp)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            return -1;
        }
        tmp = path + ".tmp.";
        for (unsigned char byte : random) {
            tmp += kLetters[byte % (sizeof kLetters - 1)];
        }
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(createMode));
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The permissions a file is written with: a new file takes the umask's, any
// other the given bits exactly.
struct FileMode {
    bool exact = false;
    unsigned bits = 0666; // the creation mode, or the exact bits
};

// Writes a new file of a unique name beside `path` with `mode`. `sync`
// flushes it; the hook is asked after the bytes are in.
Error writeTemp(const std::string &path, const void *data, std::size_t len, FileMode mode, bool sync,
                atomic_detail::StepHook hook, std::string &tmp, const TempCreated &created = nullptr)
{
    // Exact bits are set before any byte is written; until then only the
    // owner may open the file.
    const int fd = createUniqueBeside(path, mode.exact ? 0600u : (mode.bits & 0777), tmp);
    if (fd < 0) {
        const Error err = lastError();
        tmp.clear();
        return err;
    }
    if (created) {
        created(fd, tmp);
    }
    Error err = kOk;
    if (mode.exact && ::fchmod(fd, mode_t(mode.bits & 07777)) != 0) {
        err = lastError();
    }
    errno = 0;
    if (err == kOk) {
        err = writeAllToFd(fd, data, len) ? kOk : writeFailure();
    }
    if (err == kOk && !goOn(hook, atomic_detail::Step::TempWritten)) {
        ::close(fd);
        return kCancelled;
    }
    if (err == kOk && sync && ::fsync(fd) != 0) {
        err = lastError();
    }
    if (::close(fd) != 0 && err == kOk) {
        err = lastError();
    }
    if (err != kOk) {
        ::unlink(tmp.c_str());
        tmp.clear();
    }
    return err;
}

// Writes through a unique temporary file renamed over `path`; `sync` flushes
// the file and the folder. The hook is asked after each step.
Error replaceFile(const std::string &path, const void *data, std::size_t len, bool sync, KeepPrevious keep,
                  atomic_detail::StepHook hook, int forcedMode = -1, const TempCreated &created = nullptr)
{
    using atomic_detail::Step;
    // Keep the permission bits of the regular file being replaced, never
    // set-user-ID, set-group-ID or sticky; a link's target is not ours to
    // copy from. Anything else gives a new file, which takes the umask's.
    struct stat st {};
    const bool regularBefore = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string tmp;
    FileMode mode;
    if (forcedMode >= 0 || regularBefore) {
        mode.exact = true;
        mode.bits = forcedMode >= 0 ? unsigned(forcedMode) : unsigned(st.st_mode & 0777);
    }
    const Error written = writeTemp(path, data, len, mode, sync, hook, tmp, created);
    if (written != kOk) {
        return written;
    }
    if (!goOn(hook, Step::TempSynced)) {
        return kCancelled;
    }
    if (keep == KeepPrevious::AsBackup && regularBefore) {
        // Best effort: the ".bak" only keeps the previous version at hand. It
        // is read without following a link or waiting, and written the same
        // way as the target, so nothing planted at "<path>.bak" is written through.
        std::string old;
        // The copy is as private as the file it copies.
        if (readWholeFile(path, old, 256u * 1024u * 1024u, FinalLink::Refuse) == kOk) {
            replaceFile(path + ".bak", old.data(), old.size(), false, KeepPrevious::No, nullptr,
                        int(st.st_mode & 0777));
        }
    }
    if (!goOn(hook, Step::BackupKept)) {
        return kCancelled;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const Error err = lastError();
        ::unlink(tmp.c_str());
        return err;
    }
    if (!goOn(hook, Step::Renamed)) {
        return kCancelled;
    }
    if (sync) {
        syncFolder(parentPath(path));
    }
    return kOk;
}

} // namespace

namespace atomic_detail {

Error writeFileAtomicStepped(const std::string &path, const void *data, std::size_t len, KeepPrevious keep,
                             StepHook hook)
{
    if (path.empty() || path.back() == '/' || (!data && len > 0)) {
        return kInvalidParameter;
    }
    return replaceFile(path, data, len, true, keep, hook);
}

} // namespace atomic_detail

Error writeFileAtomic(const std::string &path, const void *data, std::size_t len, KeepPrevious keep)
{
    return atomic_detail::writeFileAtomicStepped(path, data, len, keep, nullptr);
}

Error writeFileAtomic(const std::string &path, const std::string &data, KeepPrevious keep)
{
    return writeFileAtomic(path, data.data(), data.size(), keep);
}

Error writeFileAtomic(const std::string &path, const std::string &data, KeepPrevious keep,
                      const TempCreated &created)
{
    if (path.empty() || path.back() == '/') {
        return kInvalidParameter;
    }
    return replaceFile(path, data.data(), data.size(), true, keep, nullptr, -1, created);
}

Error writePrivateFileAtomic(const std::string &path, const std::string &data)
{
    if (path.empty() || path.back() == '/') {
        return kInvalidParameter;
    }
    return replaceFile(path, data.data(), data.size(), true, KeepPrevious::No, nullptr, 0600);
}

Error writeTempBeside(const std::string &path, const std::string &data, unsigned mode, std::string &tempPath,
                      const TempCreated &created)
{
    tempPath.clear();
    if (path.empty() || path.back() == '/') {
        return kInvalidParameter;
    }
    FileMode exact;
    exact.exact = true;
    exact.bits = mode;
    return writeTemp(path, data.data(), data.size(), exact, true, nullptr, tempPath, created);
}

unsigned modeAfterUmask(unsigned mode)
{
    // umask() can only be read by setting it, which would race with files
    // other threads create meanwhile: the kernel shows it here instead.
    unsigned mask = 077; // unknown: as private as a umask makes anything
    std::string status;
    if (readWholeFile("/proc/self/status", status, 1u << 20) == kOk) {
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            mask = unsigned(std::strtoul(status.c_str() + at + 7, nullptr, 8)) & 0777;
        }
    }
    return mode & ~mask & 07777;
}

Error openFileForAppend(const std::string &path, int &fd, unsigned mode)
{
    fd = -1;
    // Opened without blocking: a named pipe with no reader fails at once, one
    // with a reader is refused below before anything is written.
    const int opened =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
    if (opened < 0) {
        switch (errno) {
        case ELOOP: // a symbolic link
        case ENXIO: // a named pipe nobody reads, a socket
            return kInvalidData;
        case EISDIR:
            return kAccessDenied;
        default:
            return lastError();
        }
    }
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
        const Error err = lastError();
        ::close(opened);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return S_ISDIR(st.st_mode) ? kAccessDenied : kInvalidData;
    }
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    return kOk;
}

Error appendWhole(int fd, const char *data, std::size_t size)
{
    // The record begins at the end the file has now; appends of this program
    // are serialised by their writers.
    const off_t start = ::lseek(fd, 0, SEEK_END);
    errno = 0;
    if (writeAllToFd(fd, data, size)) {
        return kOk;
    }
    const Error err = writeFailure();
    if (start >= 0) {
        // Freeing blocks never needs space: the half record goes.
        while (::ftruncate(fd, start) != 0 && errno == EINTR) {
        }
    }
    return err;
}

Error appendToFile(const std::string &path, const std::string &data, unsigned mode)
{
    int fd = -1;
    const Error opened = openFileForAppend(path, fd, mode);
    if (opened != kOk) {
        return opened;
    }
    Error err = appendWhole(fd, data.data(), data.size());
    if (::close(fd) != 0 && err == kOk) {
        err = lastError();
    }
    return err;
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
    return readOpenFileAndClose(fd, out, maxBytes);
}

Error readOpenFileAndClose(int fd, std::string &out, std::size_t maxBytes)
{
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

/*
 * Places single files with POSIX calls: a rename for moves, a temporary file plus rename for
 * copies, an unlink for removals. Moves and copies sync the target's folder after the rename,
 * while files opened by createFileForWrite are left unflushed until syncFilesystemOf covers them
 * together.
 */
#include "shared/update/install/InstallFileOps.h"

#include "platform/fs/AtomicFile.h"
#include "shared/update/EngineFiles.h"
#include "platform/fs/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace update_engine {

namespace {

constexpr std::size_t kCopyPiece = 1024 * 1024;

// EXDEV gets its own value because applyFileEntry compares against kNotSameDevice to decide
// whether to copy instead.
platform::Error moveError(int err)
{
    return err == EXDEV ? kNotSameDevice : platform::fromErrno(err);
}

// A rename is durable only once the folder holding the new name is synced. The outcome is not
// passed on, as the rename has already happened.
void syncFolderOf(const std::string &path)
{
    platform::syncFolder(parentPath(path));
}

// A write may take fewer bytes than asked, so the loop advances by what was taken: 3,000,000 bytes
// go out as 1,048,576, 1,048,576 and 902,848 when no write falls short. A result of 0 counts as
// failure, or the loop could spin.
bool writeAll(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, std::min(kCopyPiece, size - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the bytes of `in` into `out`; false with errno set on failure.
bool copyContent(int in, int out)
{
    std::vector<char> buffer(kCopyPiece);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

} // namespace

std::string withForwardSlashes(std::string path)
{
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

bool isExistingFile(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isExistingFolder(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void setNormalAttributes(const std::string &path)
{
    struct stat st {};
    // A link or a missing path is left alone, and the mask keeps the set-id and sticky bits.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

bool moveFileReplace(const std::string &from, const std::string &to, platform::Error &err)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        err = moveError(errno);
        return false;
    }
    syncFolderOf(to);
    return true;
}

bool copyFileOver(const std::string &from, const std::string &to, platform::Error &err)
{
    int fd = -1;
    const platform::Error opened = platform::openRegularFile(from, fd);
    platform::UniqueFd in(fd);
    struct stat st {};
    if (opened != platform::kOk || ::fstat(in.get(), &st) != 0) {
        // errno is consulted only when the open succeeded and fstat failed; a failed open brings
        // its own code.
        err = opened == platform::kInvalidData ? platform::kAccessDenied
              : opened != platform::kOk        ? opened
                                               : platform::lastError();
        return false;
    }
    // The temporary file sits beside `to` because a rename works only within one filesystem. A
    // leftover of the same name is unlinked first, since O_EXCL would refuse it.
    const std::string temp = to + ".dvcopy";
    ::unlink(temp.c_str());
    platform::UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0) {
        err = platform::lastError();
        return false;
    }
    // Content, mode and fsync all come before the rename, so the final name does not point at
    // unflushed bytes. The mode is set again because the umask cuts the one given to open.
    const bool ok = copyContent(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 0777) == 0
        && ::fsync(out.get()) == 0;
    if (!ok || std::rename(temp.c_str(), to.c_str()) != 0) {
        // Read before the unlink, which may change errno.
        err = platform::lastError();
        ::unlink(temp.c_str());
        return false;
    }
    syncFolderOf(to);
    return true;
}

bool removeFile(const std::string &path, platform::Error &err)
{
    // A folder is turned away with a fixed code before unlink is tried. A file that is already
    // missing counts as a failure.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        err = platform::kAccessDenied;
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        err = platform::lastError();
        return false;
    }
    return true;
}

// An existing file keeps its read and write bits and only its execute bits are adapted: an old
// 0640 file becomes 0751 when `executable`, an old 0755 file becomes 0644 otherwise. The caller
// owns the returned descriptor and must close it.
int createFileForWrite(const std::string &path, bool executable, std::string &error)
{
    const mode_t mode = executable ? 0755 : 0644;
    // Never through a link, and never waiting on a named pipe: only a
    // regular file is truncated and written. Only a file that already holds
    // bytes is truncated: on a new, empty file that call costs as much as the
    // rest of a small file's unpacking.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "创建文件失败：" + path + " err=" + std::to_string(platform::lastError());
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        error = "创建文件失败：" + path + " err=" + std::to_string(platform::kInvalidData);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // An older file keeps its mode; give it this one.
    if ((st.st_mode & 0111) != (mode & 0111))
        ::fchmod(fd, (st.st_mode & 0666) | (mode & 0111));
    return fd;
}

bool writeAllTo(int fd, const char *data, std::size_t length) { return writeAll(fd, data, length); }

void syncFilesystemOf(const std::string &path)
{
    // syncfs acts on the filesystem behind a descriptor, so a read-only open is enough. When the
    // open fails, no flush takes place and nothing is reported.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::syncfs(fd.get());
}

} // namespace update_engine

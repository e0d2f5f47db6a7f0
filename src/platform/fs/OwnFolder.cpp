#include "platform/fs/OwnFolder.h"
#include "platform/fs/AtomicFile.h"

#include "platform/fs/Paths.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxFolderDepth = 64;

// A removal deeper than kMaxFolderDepth (a copy that entered itself, level
// after level) moves what lies below that depth up into the folder it
// removes, under a fresh name, and takes it in another round: no tree is
// too deep to go, and no more than kMaxFolderDepth folders are open at once.
struct Lift {
    int topFd = -1;          // the folder being removed, open during a round
    std::size_t moved = 0;   // entries moved up this round
    std::size_t serial = 0;  // for fresh names
};

bool removeWalk(int dirFd, const std::string &name, dev_t dev, int depth, Lift &lift);

// Moves what this user owns in the folder open at `fd` up into the folder
// being removed; true when nothing is left in `fd`.
bool liftOut(int fd, Lift &lift)
{
    if (lift.topFd < 0) {
        return false;
    }
    std::vector<std::string> names;
    if (!namesInFolder(fd, names))
        return false;
    bool empty = true;
    for (const std::string &name : names) {
        struct stat st {};
        bool moved = false;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid()) {
            for (int attempt = 0; attempt < 64 && !moved; ++attempt) {
                const std::string fresh = "deep-" + std::to_string(++lift.serial);
                if (::renameat2(fd, name.c_str(), lift.topFd, fresh.c_str(), RENAME_NOREPLACE) == 0) {
                    moved = true;
                } else if (errno != EEXIST) {
                    break;
                }
            }
        }
        lift.moved += moved ? 1 : 0;
        empty = moved && empty;
    }
    return empty;
}

std::string describe(const struct stat &st)
{
    char text[96];
    std::snprintf(text, sizeof text, "owner %lu mode %03o%s", static_cast<unsigned long>(st.st_uid),
                  static_cast<unsigned>(st.st_mode & 07777), S_ISDIR(st.st_mode) ? "" : " not a folder");
    return text;
}

// Empties the open folder `fd` (on device `dev`) of what this user owns.
// True when it is empty afterwards.
bool emptyOwnFolder(int fd, dev_t dev, int depth, Lift &lift)
{
    if (depth > kMaxFolderDepth)
        return liftOut(fd, lift);
    std::vector<std::string> names;
    if (!namesInFolder(fd, names))
        return false;
    bool empty = true;
    for (const std::string &name : names)
        empty = removeWalk(fd, name, dev, depth + 1, lift) && empty;
    return empty;
}

// `dev`: the device the walk started on; other devices are not entered.
bool removeWalk(int dirFd, const std::string &name, dev_t dev, int depth, Lift &lift)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (st.st_uid != ::geteuid())
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (st.st_dev != dev)
        return false;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    // The name still stands for the folder looked at (not one swapped in).
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    if (depth == 0)
        lift.topFd = same ? fd : -1;
    const bool empty = same && emptyOwnFolder(fd, dev, depth, lift);
    if (depth == 0)
        lift.topFd = -1;
    ::close(fd);
    if (!empty)
        return false;
    struct stat again {};
    if (::fstatat(dirFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (again.st_dev != st.st_dev || again.st_ino != st.st_ino)
        return false;
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

int openOwnFolderAt(int dirFd, const std::string &name, bool create, std::string &why, mode_t forbidden)
{
    why.clear();
    if (create && ::mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create: errno " + std::to_string(errno);
        return -1;
    }
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        const int err = errno;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            why = "a symbolic link";
        else if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            why = describe(st);
        else
            why = "cannot open: errno " + std::to_string(err);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & forbidden) != 0) {
        why = describe(st);
        ::close(fd);
        return -1;
    }
    return fd;
}

int openOwnFolder(const std::string &path, bool create, std::string &why, mode_t forbidden)
{
    if (!isAbsolutePath(path)) {
        why = "not an absolute path";
        return -1;
    }
    const std::string parent = parentPath(path);
    const std::string name = fileNamePart(path);
    if (parent.empty() || name.empty()) {
        why = "no folder name";
        return -1;
    }
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        why = "cannot open " + parent + ": errno " + std::to_string(errno);
        return -1;
    }
    const int fd = openOwnFolderAt(parentFd, name, create, why, forbidden);
    ::close(parentFd);
    return fd;
}

int createFileExclusiveAt(int dirFd, const std::string &name, mode_t mode)
{
    return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int openOwnFileForAppend(const std::string &path, mode_t mode)
{
    // A file removed or renamed over between the open and the look (no name
    // left) is not appended to: the name is opened again, a few times at most.
    for (int round = 0; round < 8; ++round) {
        int fd = -1;
        if (openFileForAppend(path, fd, unsigned(mode)) != kOk)
            return -1;
        struct stat st {};
        // A second name (a hard link made elsewhere) is refused too.
        const bool looked = ::fstat(fd, &st) == 0;
        if (looked && st.st_uid == ::geteuid() && st.st_nlink == 1)
            return fd;
        ::close(fd);
        if (!looked || st.st_uid != ::geteuid() || st.st_nlink > 1)
            return -1;
    }
    return -1;
}

bool namesInFolder(int fd, std::vector<std::string> &names)
{
    names.clear();
    const int listFd = ::dup(fd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

int openFolderNames(const std::string &path, std::vector<std::string> &names)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !namesInFolder(fd, names)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool removeOwnTreeAt(int dirFd, const std::string &name)
{
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0)
        return false;
    Lift lift;
    for (;;) {
        lift.moved = 0;
        if (removeWalk(dirFd, name, folder.st_dev, 0, lift))
            return true;
        if (lift.moved == 0)
            return false; // what is left cannot go (another user's, or not to be entered)
    }
}

bool removeOwnTree(const std::string &path)
{
    const std::string parent = parentPath(path);
    const std::string name = fileNamePart(path);
    if (!isAbsolutePath(path) || parent.empty() || name.empty())
        return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool gone = removeOwnTreeAt(parentFd, name);
    ::close(parentFd);
    return gone;
}

} // namespace platform

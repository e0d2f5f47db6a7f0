/*
 * Reads the metadata of single entries and of a folder's direct children through statx, and
 * matches names against wildcards. probePath and listFolder both fill an EntryInfo through
 * probeAt; they differ in where the parent's device number comes from, an lstat of the parent path
 * or one fstat of the open folder. No state is kept between calls, and the probes report failure
 * as an errno value.
 */
#include "platform/fs/FsProbe.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace platform {
namespace fsprobe {

namespace {

// Device numbers and attributes have no request bit here: statx fills them in regardless of the
// mask.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO;

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode)) {
        return Kind::File;
    }
    if (S_ISDIR(mode)) {
        return Kind::Dir;
    }
    if (S_ISLNK(mode)) {
        return Kind::Link;
    }
    return Kind::Special;
}

// statx relative to `dirfd`; `parentDev` (when known) catches mount crossings
// on kernels that do not report the mount-root attribute.
int probeAt(int dirfd, const char *name, bool haveParentDev, dev_t parentDev, EntryInfo &info)
{
    struct statx sx;
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
        return errno;
    }
    info.kind = kindOf(sx.stx_mode);
    info.size = sx.stx_size;
    // 2 s and 5 ns give 2000000005; a time before 1970 comes out negative.
    info.mtimeNs = static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec;
    info.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info.ino = sx.stx_ino;
    // Both flags are reset because listFolder reuses one EntryInfo for the whole listing; a value
    // from the previous entry would stick otherwise.
    info.linkToDir = false;
    info.mountRoot = false;
    constexpr std::uint64_t kSystemAttrs = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    // An attribute bit counts only if the file system also declares, in the mask, that it supports
    // it.
    info.systemFlag = (sx.stx_attributes_mask & sx.stx_attributes & kSystemAttrs) != 0;
    if (info.kind != Kind::Link) {
        // A bind mount within one file system has its parent's device number and shows only
        // through the attribute. The device comparison also runs when the attribute is reported as
        // clear.
        if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
            info.mountRoot = true;
        } else if (haveParentDev && info.dev != parentDev) {
            info.mountRoot = true;
        }
    }
    return 0;
}

std::string parentOf(const std::string &path)
{
    // "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int probePath(const std::string &path, EntryInfo &info)
{
    struct stat parent;
    // "/" has no parent, and a parent that cannot be read only drops the device comparison; the
    // probe itself still runs.
    const bool haveParent = path != "/" && ::lstat(parentOf(path).c_str(), &parent) == 0;
    return probeAt(AT_FDCWD, path.c_str(), haveParent, haveParent ? parent.st_dev : 0, info);
}

int listFolder(const std::string &path, const std::function<bool(const char *, const EntryInfo &)> &onEntry)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        // Saved first, since close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return err;
    }
    // On success the stream owns fd and closedir closes it; fd stays usable for the probes until
    // then.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    EntryInfo info;
    while (const dirent *ent = ::readdir(dir)) {
        const char *name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        if (probeAt(fd, name, true, self.st_dev, info) != 0) {
            continue; // vanished meanwhile
        }
        if (info.kind == Kind::Link) {
            struct stat target;
            // Flags of 0 follow the link here, so a dangling link leaves linkToDir false.
            info.linkToDir = ::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        // A listing stopped by the callback also returns 0, like a complete one.
        if (!onEntry(name, info)) {
            break;
        }
    }
    ::closedir(dir);
    return 0;
}

namespace {

inline unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

} // namespace

bool wildcardMatch(const char *pattern, const char *name)
{
    // Iterative matcher with one backtrack point for the last '*'.
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?') {
            ++pattern;
            ++name;
            while ((static_cast<unsigned char>(*name) & 0xC0) == 0x80) {
                ++name; // '?' stands for one whole UTF-8 character
            }
        } else if (*pattern && foldAscii(static_cast<unsigned char>(*pattern))
                                   == foldAscii(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // Lets the last '*' swallow one more byte and retries. For "*.log" and "a.b.log", the
            // first '.' matches but 'b' is not 'l', so resume moves on until the second '.' fits.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over match nothing, so "a*" accepts "a".
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == 0;
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace fsprobe
} // namespace platform

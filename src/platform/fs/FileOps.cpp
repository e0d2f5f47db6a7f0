#include "platform/fs/FileOps.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FsProbe.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/MoveFinish.h"
#include "platform/fs/MoveRecord.h"
#include "platform/fs/Paths.h"
#include "platform/fs/PlaceNesting.h"
#include "platform/fs/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxTreeDepth = 256;
constexpr unsigned long long kStatxMountRoot = 0x00002000; // STATX_ATTR_MOUNT_ROOT

// What a copy took, entry by entry, as it read each one (null: not kept).
using CopiedList = std::vector<CopiedEntry>;

void noteCopied(CopiedList *copied, const std::string &rel, const EntryMark &mark)
{
    if (copied) {
        copied->push_back(CopiedEntry{rel, mark});
    }
}

std::string innerPath(const std::string &rel, const std::string &name)
{
    return rel.empty() ? name : rel + "/" + name;
}

Error copyTree(const std::string &source, const std::string &target, int depth, CopiedList *copied,
               const std::string &rel);

// The entry that failed this thread's copy, inside its source.
thread_local std::string t_failedEntry;
thread_local bool t_failedEntrySet = false;

Error failedAt(const std::string &rel, Error err)
{
    if (err != kOk && !t_failedEntrySet) {
        t_failedEntry = rel;
        t_failedEntrySet = true;
    }
    return err;
}

void copyTimes(int fd, const struct stat &st)
{
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

Error writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        data += n;
        size -= n;
    }
    return kOk;
}

// Copies the file data of `in` to `out`, a piece at a time.
Error copyData(int in, int out)
{
    char buf[1 << 16];
    std::uint64_t written = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return lastError();
        }
        if (n == 0) {
            return kOk;
        }
        if (const Error err = writeAll(out, buf, n); err != kOk) {
            return err;
        }
        written += std::uint64_t(n);
        hidden_detail::pieceWritten(written);
    }
}

// A file inside a folder being copied: the folder is still hidden, so the
// file is written under its own name.
Error copyFileData(const std::string &source, const std::string &target, const struct stat &st, CopiedList *copied,
                   const std::string &rel)
{
    // Never through a link, never waiting: a named pipe put in the file's
    // place meanwhile would hold the copy for ever.
    int sourceFd = -1;
    if (const Error err = openRegularFile(source, sourceFd, nullptr, FinalLink::Refuse); err != kOk) {
        return err;
    }
    UniqueFd in(sourceFd);
    // Marked before it is read: whatever is written to it from now on shows.
    EntryMark mark;
    if (markOfFd(in.get(), mark) != 0) {
        return lastError();
    }
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return lastError();
    }
    Error err = copyData(in.get(), out.get());
    if (err == kOk && ::fchmod(out.get(), st.st_mode & 07777) != 0) {
        err = lastError();
    }
    if (err == kOk) {
        copyTimes(out.get(), st);
    }
    // Closed on every path (its error counts only where all else went well).
    if (::close(out.release()) != 0 && err == kOk) {
        err = lastError();
    }
    if (err != kOk) {
        ::unlink(target.c_str()); // only ever our own new file (O_EXCL)
    } else {
        noteCopied(copied, rel, mark);
    }
    return err;
}

// Called when a copy is whole, just before it takes its name, with what its
// unseen entry is (the entry keeps that identity under its name).
using BeforeUnseenName = std::function<void(const EntryMark &unseen)>;

// A file that is the copy's own target: written unseen, named when whole.
Error copyFileHidden(const std::string &source, const std::string &target, const struct stat &st,
                     const BeforeUnseenName &beforeName, CopiedList *copied)
{
    // Never through a link, never waiting: a named pipe put in the file's
    // place meanwhile would hold the copy for ever.
    int sourceFd = -1;
    if (const Error err = openRegularFile(source, sourceFd, nullptr, FinalLink::Refuse); err != kOk) {
        return err;
    }
    UniqueFd in(sourceFd);
    EntryMark mark;
    if (markOfFd(in.get(), mark) != 0) {
        return lastError();
    }
    noteCopied(copied, std::string(), mark);
    HiddenFile out;
    if (const Error made = out.create(target); made != kOk) {
        return made;
    }
    if (const Error err = copyData(in.get(), out.fd()); err != kOk) {
        return err; // the hidden file goes with `out`
    }
    copyTimes(out.fd(), st);
    EntryMark unseen;
    if (markOfFd(out.fd(), unseen) != 0) {
        return lastError();
    }
    beforeName(unseen);
    return out.publish(st.st_mode & 07777);
}

// Copies what the folder `source` holds into `target`. The folder is opened
// (never through a link) and marked before it is listed: what appears in it
// later is no part of the copy.
Error copyFolderContents(const std::string &source, const std::string &target, int depth, CopiedList *copied,
                         const std::string &rel)
{
    const int fd = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    EntryMark mark;
    if (markOfFd(fd, mark) != 0) {
        const Error err = lastError();
        ::close(fd);
        return err;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const Error err = lastError();
        ::close(fd);
        return err;
    }
    noteCopied(copied, rel, mark);
    Error err = kOk;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        err = copyTree(source + "/" + name, target + "/" + name, depth + 1, copied, innerPath(rel, name));
        if (err != kOk) {
            break;
        }
    }
    ::closedir(dir);
    return err;
}

Error copyFolder(const std::string &source, const std::string &target, const struct stat &st, int depth,
                 CopiedList *copied, const std::string &rel)
{
    if (::mkdir(target.c_str(), 0700) != 0) {
        return lastError();
    }
    Error err = copyFolderContents(source, target, depth, copied, rel);
    if (err == kOk && ::chmod(target.c_str(), st.st_mode & 07777) != 0) {
        err = lastError();
    }
    if (err == kOk) {
        UniqueFd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() >= 0) {
            copyTimes(fd.get(), st);
        }
    } else {
        deletePath(target); // the folder was made here (mkdir fails on an existing one)
    }
    return err;
}

// A folder that is the copy's own target: built unseen, named when whole.
Error copyFolderHidden(const std::string &source, const std::string &target, const struct stat &st,
                       const BeforeUnseenName &beforeName, CopiedList *copied)
{
    HiddenFolder out;
    if (const Error made = out.create(target); made != kOk) {
        return made;
    }
    if (const Error err = copyFolderContents(source, out.path(), 0, copied, std::string()); err != kOk) {
        return err; // the hidden folder goes with `out`
    }
    EntryMark unseen;
    {
        UniqueFd fd(::open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 || markOfFd(fd.get(), unseen) != 0) {
            return lastError();
        }
        copyTimes(fd.get(), st);
    }
    beforeName(unseen);
    return out.publish(st.st_mode & 07777);
}

Error copyLink(const std::string &source, const std::string &target, const struct stat &st, CopiedList *copied,
               const std::string &rel)
{
    EntryMark mark;
    if (markAt(AT_FDCWD, source, mark) != 0) {
        return lastError();
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(source.c_str(), &link[0], link.size());
    if (n < 0) {
        return lastError();
    }
    link.resize(static_cast<size_t>(n));
    // A link is made whole in one step and never replaces a name.
    if (::symlink(link.c_str(), target.c_str()) != 0) {
        return lastError();
    }
    // With the link's own last write, as a file copy keeps its file's: a
    // later finish of the move knows the copy by it.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
    noteCopied(copied, rel, mark);
    return kOk;
}

Error copyTree(const std::string &source, const std::string &target, int depth, CopiedList *copied,
               const std::string &rel)
{
    if (depth > kMaxTreeDepth) {
        return kInvalidParameter;
    }
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        // Listed in its folder, gone before its turn: nothing of it to copy.
        return errno == ENOENT && depth > 0 ? kOk : lastError();
    }
    if (S_ISDIR(st.st_mode)) {
        return copyFolder(source, target, st, depth, copied, rel);
    }
    if (S_ISREG(st.st_mode)) {
        return copyFileData(source, target, st, copied, rel);
    }
    if (S_ISLNK(st.st_mode)) {
        return copyLink(source, target, st, copied, rel);
    }
    return failedAt(rel, kNotACopyableEntry); // devices, sockets and pipes hold no data to copy
}

// The top of a copy: what the user sees appears only when it is whole.
Error copyTop(const std::string &source, const std::string &target, const BeforeUnseenName &beforeName,
              CopiedList *copied)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        return lastError();
    }
    if (S_ISDIR(st.st_mode)) {
        return copyFolderHidden(source, target, st, beforeName, copied);
    }
    if (S_ISREG(st.st_mode)) {
        return copyFileHidden(source, target, st, beforeName, copied);
    }
    if (S_ISLNK(st.st_mode)) {
        return copyLink(source, target, st, copied, std::string());
    }
    return failedAt(std::string(), kNotACopyableEntry);
}

// True when `name` in the folder open at `dirFd` is the root of a mount; a
// bind mount of a folder of the same filesystem is caught here too.
bool isMountRootAt(int dirFd, const std::string &name)
{
    struct statx sx {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) {
        return false;
    }
    return (sx.stx_attributes_mask & kStatxMountRoot) && (sx.stx_attributes & kStatxMountRoot);
}

// Removes what lies inside the folder open at `dirFd` and then the entry
// `name` itself; no link is ever followed, and no mount is entered (what is
// mounted there belongs to another filesystem: it is left alone, kBusy).
Error removeAt(int parentFd, dev_t parentDev, const std::string &name, int depth)
{
    if (depth > kMaxTreeDepth) {
        return kInvalidParameter;
    }
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    if (!S_ISDIR(st.st_mode)) {
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 ? kOk : lastError();
    }
    if (st.st_dev != parentDev || isMountRootAt(parentFd, name)) {
        return kBusy;
    }
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return kBusy; // mounted over or swapped since the look
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const Error err = lastError();
        ::close(fd);
        return err;
    }
    Error err = kOk;
    while (dirent *entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        const Error e = removeAt(fd, st.st_dev, child, depth + 1);
        if (err == kOk) {
            err = e;
        }
    }
    ::closedir(dir);
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && err == kOk) {
        err = lastError();
    }
    return err;
}

} // namespace

bool isOperandPath(const std::string &path)
{
    return !path.empty() && path[0] == '/';
}

unsigned itemAbilities(const std::string &path)
{
    struct stat st {};
    if (!isOperandPath(path) || ::lstat(path.c_str(), &st) != 0) {
        return 0;
    }
    unsigned abilities = kItemCanLink;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) {
        abilities |= kItemCanCopy;
    }
    const std::string folder = parentPath(normalizePath(path));
    if (!folder.empty() && pathIsInside(normalizePath(path), folder) &&
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        abilities |= kItemCanMove;
    }
    return abilities;
}

namespace {

// A folder copied or moved into itself would never end: decided on where the
// paths lead (a link or a bind mount into the folder counts), for a source
// that is a folder itself (a link is copied and moved as the link).
bool targetInsideSource(const std::string &target, const std::string &source)
{
    if (pathIsSameOrInside(target, source)) {
        return true;
    }
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    const Nesting nesting = placeNesting(target, source);
    return nesting == Nesting::Same || nesting == Nesting::Inside;
}

Error copyPathThen(const std::string &source, const std::string &target, const BeforeUnseenName &beforeName,
                   CopiedList *copied = nullptr)
{
    if (!isOperandPath(source) || !isOperandPath(target)) {
        return kInvalidParameter;
    }
    if (targetInsideSource(target, source)) {
        return kDestinationInsideSource; // a folder into itself would never end
    }
    if (entryExists(target)) {
        return kAlreadyExists;
    }
    t_failedEntry.clear();
    t_failedEntrySet = false;
    return copyTop(source, target, beforeName, copied);
}

// What stayed of a move's source, as the error of a caller that asked for no list.
Error leftoverError(const FinishedMove &finished)
{
    if (finished.firstError != kOk) {
        return finished.firstError;
    }
    return finished.left.empty() ? kOk : kDirNotEmpty;
}

} // namespace

Error copyPath(const std::string &source, const std::string &target, const BeforeName &beforeName)
{
    return copyPathThen(source, target, [&](const EntryMark &) {
        if (beforeName) {
            beforeName();
        }
    });
}

Error movePath(const std::string &source, const std::string &target, const BeforeName &beforeName,
               MoveLeftovers *left)
{
    if (left) {
        *left = MoveLeftovers();
    }
    if (!isOperandPath(source) || !isOperandPath(target)) {
        return kInvalidParameter;
    }
    t_failedEntry.clear();
    t_failedEntrySet = false;
    if (targetInsideSource(target, source)) {
        return kDestinationInsideSource;
    }
    if (!entryExists(source)) {
        return kFileNotFound;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return kOk;
    }
    const int err = errno;
    if (err == EINVAL && !entryExists(target)) {
        // A filesystem without RENAME_NOREPLACE: the check just made is the best we have.
        if (::rename(source.c_str(), target.c_str()) == 0) {
            return kOk;
        }
        if (errno != EXDEV) {
            return lastError();
        }
    } else if (err != EXDEV) {
        return fromErrno(err);
    }
    // Only an entry that can leave its folder is copied to be moved.
    if (const Error blocked = entryRemovalBlocked(source); blocked != kOk) {
        return blocked;
    }
    const std::string from = normalizePath(source);
    MoveRecord record;
    record.sourceFolder = parentPath(from);
    record.sourceName = fileNamePart(from);
    record.target = normalizePath(target);
    // Once the copy is whole a record of what it took is left, so that a
    // move cut off after the copy took its name is finished by the next
    // start's sweep rather than left in two places.
    HeldMoveRecord held;
    bool named = false;
    const Error copied = copyPathThen(
        source, target,
        [&](const EntryMark &unseen) {
            named = true;
            record.targetMark = unseen;
            record.goneName = record.copied[0].mark.kind == 'd' ? newGoneName() : std::string();
            if (!held.leave(record)) {
                record.goneName.clear(); // with no record, what stays stays in sight
            }
            if (beforeName) {
                beforeName();
            }
        },
        &record.copied);
    if (copied != kOk) {
        return copied;
    }
    if (!named && markAt(AT_FDCWD, record.target, record.targetMark) != 0) {
        return lastError(); // a link, made in one step: marked as it stands
    }
    move_detail::stepDone(0);
    // The source loses what was copied of it and is unchanged since;
    // whatever appeared or changed meanwhile stays where it is.
    const FinishedMove finished = finishMove(record, false);
    held.drop();
    if (finished.verdict == MoveVerdict::SourceGone) {
        return kOk; // gone already: a start's sweep may have finished it from the record
    }
    if (finished.verdict != MoveVerdict::Finish) {
        return kBusy; // the source is not what was copied: nothing of it goes
    }
    if (left) {
        *left = finished.left;
        return kOk;
    }
    return leftoverError(finished);
}

std::string copyFailedEntry()
{
    return t_failedEntrySet ? t_failedEntry : std::string();
}

Error entryRemovalBlocked(const std::string &path)
{
    if (!isOperandPath(path)) {
        return kInvalidParameter;
    }
    const std::string item = normalizePath(path);
    const std::string folder = parentPath(item);
    if (folder.empty() || !pathIsInside(item, folder)) {
        return kAccessDenied; // "/" has no folder to leave
    }
    fsprobe::EntryInfo info;
    if (const int err = fsprobe::probePath(item, info); err != 0) {
        return fromErrno(err);
    }
    if (info.systemFlag) {
        return kAccessDenied; // an immutable or append-only entry keeps its name
    }
    // A read-only mount answers EROFS, an immutable folder EPERM, missing rights EACCES.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return errno == EROFS ? kWriteProtect : errno == EPERM || errno == EACCES ? kAccessDenied : lastError();
    }
    fsprobe::EntryInfo folderInfo;
    if (fsprobe::probePath(folder, folderInfo) == 0 && folderInfo.systemFlag) {
        return kAccessDenied;
    }
    struct stat folderSt {};
    struct stat itemSt {};
    const uid_t me = ::geteuid();
    if (me != 0 && ::stat(folder.c_str(), &folderSt) == 0 && (folderSt.st_mode & S_ISVTX) != 0 &&
        ::lstat(item.c_str(), &itemSt) == 0 && itemSt.st_uid != me && folderSt.st_uid != me) {
        return kAccessDenied; // a sticky folder: only the owners remove an entry
    }
    return kOk;
}

Error deletePath(const std::string &path)
{
    if (!isOperandPath(path)) {
        return kInvalidParameter;
    }
    const std::string parent = parentPath(path);
    const std::string name = fileNamePart(path);
    if (name.empty() || name == "." || name == ".." || normalizePath(path) == "/") {
        return kInvalidParameter;
    }
    // Nothing inside a folder is deleted when the folder itself cannot go.
    if (const Error blocked = entryRemovalBlocked(path); blocked != kOk) {
        return blocked;
    }
    const int parentFd = ::open(parent.empty() ? "/" : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        return lastError();
    }
    struct stat parentSt {};
    if (::fstat(parentFd, &parentSt) != 0) {
        const Error err = lastError();
        ::close(parentFd);
        return err;
    }
    const Error err = removeAt(parentFd, parentSt.st_dev, name, 0);
    ::close(parentFd);
    return err;
}

Error copyOrMoveItems(const std::vector<std::string> &sources, const std::string &dest, bool move,
                      bool destIsTarget, const FileOpCallbacks &callbacks, std::vector<FileOpResult> *results)
{
    Error first = kOk;
    if (results) {
        results->clear();
    }
    bool cancelled = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        FileOpResult item;
        item.source = sources[i];
        if (cancelled) {
            item.error = kCancelled;
        } else if (!isOperandPath(item.source) || !isOperandPath(dest) || (destIsTarget && sources.size() != 1)) {
            item.error = kInvalidParameter;
        } else {
            std::string target = destIsTarget ? dest : joinPath(dest, fileNamePart(item.source));
            if (move && pathsEqual(target, item.source)) {
                target.clear(); // already where it is to go
            } else if (entryExists(target) && callbacks.onConflict) {
                target = callbacks.onConflict(item.source, target);
            }
            if (!target.empty()) {
                BeforeName beforeName;
                if (callbacks.onNaming) {
                    beforeName = [&callbacks, &item, &target] { callbacks.onNaming(item.source, target); };
                }
                item.error = move ? movePath(item.source, target, beforeName, &item.left)
                                  : copyPath(item.source, target, beforeName);
                if (item.error == kOk) {
                    item.target = target;
                } else {
                    item.failedEntry = copyFailedEntry();
                }
            }
            if (callbacks.onProgress && !callbacks.onProgress(i + 1, sources.size())) {
                cancelled = true;
            }
        }
        if (first == kOk && item.error != kOk) {
            first = item.error;
        }
        if (results) {
            results->push_back(item);
        }
    }
    return first;
}

} // namespace platform

/*
 * Copies a folder tree into a hidden staging folder inside the target, then gives the copies their
 * final names. The calls go open, stage, then merge, or discard to drop the copy: open pins source
 * and target as descriptors, stage walks the source and copies what the target lacks or holds in
 * an older state, and merge renames the staged entries into place. Nearly all work goes through
 * descriptors and single names, so a path that is re-pointed meanwhile cannot lead the walk
 * elsewhere. Helpers report through errno, and the methods turn it into a DataMoveFailure with the
 * item's relative path.
 */
#include "dovrel/core/data/DataStage.h"

#include "dovrel/core/data/DataMove.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::UniqueFd;

// Bounds the recursion, as each level keeps its own descriptors open until the levels below
// return. stageTree refuses a deeper tree with ELOOP, while bytesToStage merely counts 0 there.
constexpr int kMaxStageDepth = 256;

// Builds the path shown in a failure, relative to the root of the walk: "a/b" and "c" give
// "a/b/c", and an empty `relative` gives just "c". File calls use the raw name instead, so
// decoding cannot change which file is touched.
QString stageItem(const QString &relative, const char *name)
{
    const QString part = QFile::decodeName(name);
    return relative.isEmpty() ? part : relative + QLatin1Char('/') + part;
}

// Drops what is below a millisecond, so that two times differing only there compare as equal: 12 s
// and 345678901 ns give 12345.
long long mtimeMs(const timespec &t)
{
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Returns false in every case, so that a caller can fill `failure` and leave in one statement. An
// `error` of 0 stores kOk, for cases where `failure.nested` tells the reason or the caller sets
// the error itself afterwards.
bool stageFail(DataMoveFailure &failure, int error, const QString &item)
{
    failure.error = error == 0 ? platform::kOk : platform::fromErrno(error);
    failure.item = item;
    return false;
}

// The names in the folder open at `dirFd`, read before anything is done with
// them. False with errno when the folder cannot be read.
bool namesIn(int dirFd, std::vector<std::string> &names)
{
    names.clear();
    // Opened anew rather than duplicated: a duplicate would share its read position with `dirFd`,
    // and closedir closes the descriptor it was given, while the caller goes on using `dirFd`.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    // A null from readdir means either the end or an error, and only errno tells them apart. It is
    // therefore cleared before each call, also after push_back, which may have changed it.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

// Opens the folder `name` of the folder open at `dirFd`, never through a link,
// and checks that it is the entry `st` that was looked at.
int openFolderAt(int dirFd, const std::string &name, const struct stat &st)
{
    // On success the caller owns the descriptor. A failed open keeps openat's errno; a folder that
    // opens but differs in device or inode from `st` gives ESTALE.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
        ::close(fd);
        errno = ESTALE; // replaced since the look
        return -1;
    }
    return fd;
}

// `skipNames` concerns the move's list of top-level names, so the recursion passes false and a
// folder deeper down may bear such a name. The other two tests hold at every depth; the ".lnk" one
// ignores case, so "Game.LNK" stays behind too.
bool isCarriedName(const std::string &name, bool skipNames)
{
    const QString text = QFile::decodeName(name.c_str());
    if (skipNames && isMoveSkippedName(text)) {
        return false;
    }
    if (platform::isHiddenCopyName(name)) {
        return false; // a copy in progress (or cut off) is nobody's data
    }
    return !text.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

// write may take less than it is offered, so the loop goes on from where it stopped: of 65536
// bytes with 40000 taken, the next call offers the remaining 25536. False leaves the reason in
// errno.
bool writeAllOut(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC; // a write that takes nothing: no room
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies the regular file `name` (looked at as `st`) of the folder open at
// `sourceDir` to the new entry `name` of `outDir`, with its mode and times.
// Never through a link, never waiting on a pipe put in its place. False with
// errno (ECANCELED once `control` asks it to stop); the new entry is removed
// again then.
bool copyFileAt(int sourceDir, const std::string &name, const struct stat &st, int outDir,
                DataMoveControl *control = nullptr)
{
    // O_NONBLOCK lets the open return even if a pipe has replaced the file since the look; the
    // check on type, device and inode below then turns it away.
    UniqueFd in(::openat(sourceDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (in.get() < 0 || ::fstat(in.get(), &opened) != 0) {
        return false;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        errno = ESTALE;
        return false;
    }
    // O_EXCL guarantees that the entry is ours, which is what allows removing it on failure. It
    // stays private at 0600 until the contents are complete.
    UniqueFd out(::openat(outDir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    std::uint64_t written = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAllOut(out.get(), buffer, n)) {
            ok = false;
            break;
        }
        written += std::uint64_t(n);
        platform::hidden_detail::pieceWritten(written); // where tests cut a copy off
        // Looked at after each piece, so a stop takes effect within one buffer of 65536 bytes,
        // even in a huge file.
        if (control) {
            control->doneBytes.fetch_add(std::uint64_t(n));
            if (control->cancel.load()) {
                errno = ECANCELED;
                ok = false;
                break;
            }
        }
    }
    // Set after the last write, which would otherwise move the modification time on. The time must
    // match the source, because the comparison in stageTree uses it to recognise a file that is
    // already current. The mode may lack write permission; that does not hinder the descriptor
    // already open.
    const timespec times[2] = {opened.st_atim, opened.st_mtim};
    ok = ok && ::fchmod(out.get(), opened.st_mode & 07777) == 0 && ::futimens(out.get(), times) == 0;
    // A full disk may only show when the data is written out.
    ok = ok && ::fdatasync(out.get()) == 0;
    // Kept because close and unlinkat may overwrite errno, and the caller acts on it: stageTree
    // skips a file on ENOENT and reports other values.
    const int err = errno;
    if (::close(out.release()) != 0 && ok) {
        return false;
    }
    if (!ok) {
        ::unlinkat(outDir, name.c_str(), 0); // our own new entry (O_EXCL)
        errno = err;
    }
    return ok;
}

// Makes the folder `name` in `outDir` and opens it.
int makeFolderAt(int outDir, const std::string &name)
{
    // The folder starts as 0700 so that it can be filled even when the source folder is read-only;
    // callers set the real mode once the contents are in. An existing name fails with EEXIST.
    if (::mkdirat(outDir, name.c_str(), 0700) != 0) {
        return -1;
    }
    return ::openat(outDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool DataStage::open(const QString &source, const QString &target, DataMoveFailure &failure)
{
    source_.reset(::open(QFile::encodeName(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (source_.get() < 0 || !platform::placeIdOf(source_.get(), sourceId_)) {
        return stageFail(failure, errno, QString());
    }
    // The chosen folder may itself be a link: it is where it leads that is opened.
    target_.reset(::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (target_.get() < 0 || !platform::placeIdOf(target_.get(), targetId_)) {
        return stageFail(failure, errno, QString());
    }
    targetPath_ = target;
    // Tested both ways round: copying /data to /data/new would copy the copy, and copying
    // /data/old to /data would put the new root around the old one. The test uses the opened
    // folders, so it holds for what is really read and written.
    if (platform::placeIsAtOrBelow(target_.get(), sourceId_) || platform::placeIsAtOrBelow(source_.get(), targetId_)) {
        failure.nested = true;
        return false;
    }
    return true;
}

// Identity is device plus inode, so the target is recognised under whatever name the walk reaches
// it. `stageId_` counts only while the staging folder is open.
bool DataStage::isOwnTarget(int fd) const
{
    platform::PlaceId id;
    return platform::placeIdOf(fd, id) && (id == targetId_ || (stage_.get() >= 0 && id == stageId_));
}

bool DataStage::stage(bool skipList, DataMoveFailure &failure)
{
    if (target_.get() < 0) {
        return stageFail(failure, EBADF, QString());
    }
    if (const platform::Error err = hidden_.createStaging(QFile::encodeName(targetPath_).toStdString());
        err != platform::kOk) {
        // createStaging already gives a platform error, not an errno value, so it is stored
        // directly after stageFail has filled the rest.
        stageFail(failure, 0, QString());
        failure.error = err;
        return false;
    }
    stage_.reset(::open(hidden_.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (stage_.get() < 0 || !platform::placeIdOf(stage_.get(), stageId_)) {
        return stageFail(failure, errno, QString());
    }
    // Made by its path: it must lie in the folder opened, not wherever the
    // path leads now.
    UniqueFd parent(::openat(stage_.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    platform::PlaceId parentId;
    if (parent.get() < 0 || !platform::placeIdOf(parent.get(), parentId) || parentId != targetId_) {
        failure.nested = platform::placeIsAtOrBelow(stage_.get(), sourceId_);
        return stageFail(failure, failure.nested ? 0 : ESTALE, QString());
    }
    // Both counters are set before the first byte is copied, so progress starts from zero against
    // a total chosen by the same comparison as the copy.
    if (control_) {
        control_->doneBytes.store(0);
        control_->totalBytes.store(bytesToStage(source_.get(), target_.get(), skipList, 0));
    }
    if (!stageTree(source_.get(), target_.get(), stage_.get(), QString(), skipList, failure)) {
        return false;
    }
    // Written out before the move is recorded.
    if (::syncfs(stage_.get()) != 0) {
        return stageFail(failure, errno, QString());
    }
    return true;
}

// Fills `outDir`, which must not yet hold the names to be copied. `compareDir` is the matching
// folder of the target, or -1 when there is none, in which case every carried file is copied.
// Folders are recreated even if nothing in them needs copying.
bool DataStage::stageTree(int sourceDir, int compareDir, int outDir, const QString &relative, bool skipNames,
                          DataMoveFailure &failure)
{
    if (relative.count(QLatin1Char('/')) > kMaxStageDepth) {
        return stageFail(failure, ELOOP, relative);
    }
    std::vector<std::string> names;
    if (!namesIn(sourceDir, names)) {
        return stageFail(failure, errno, relative);
    }
    for (const std::string &name : names) {
        const QString item = stageItem(relative, name.c_str());
        struct stat st {};
        if (cancelled()) {
            return stageFail(failure, ECANCELED, item);
        }
        if (!isCarriedName(name, skipNames)) {
            continue;
        }
        if (::fstatat(sourceDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue; // gone since the listing
            }
            return stageFail(failure, errno, item);
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            continue; // a link, or what holds no data (a pipe would hold the copy for ever)
        }
        struct stat there {};
        const bool inTarget =
            compareDir >= 0 && ::fstatat(compareDir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (S_ISDIR(st.st_mode)) {
            // A folder facing a file, or the reverse further down, ends the staging here, while
            // the target's own entries are still untouched.
            if (inTarget && !S_ISDIR(there.st_mode)) {
                return stageFail(failure, ENOTDIR, item);
            }
            UniqueFd from(openFolderAt(sourceDir, name, st));
            if (from.get() < 0) {
                return stageFail(failure, errno, item);
            }
            if (isOwnTarget(from.get())) {
                failure.nested = true; // the copy would enter itself
                return stageFail(failure, 0, item);
            }
            // If this open fails, the -1 only means that the level below has nothing to compare
            // with and copies everything.
            UniqueFd compare(inTarget ? ::openat(compareDir, name.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1);
            UniqueFd out(makeFolderAt(outDir, name));
            if (out.get() < 0) {
                return stageFail(failure, errno, item);
            }
            if (!stageTree(from.get(), compare.get(), out.get(), item, false, failure)) {
                return false;
            }
            ::fchmod(out.get(), st.st_mode & 07777);
            continue;
        }
        if (inTarget && S_ISDIR(there.st_mode)) {
            return stageFail(failure, EISDIR, item);
        }
        // A staged copy is needed unless size matches and the target is at least as new. With 10
        // bytes at 5000 ms in the source, a target of 10 bytes at 5000 or 6000 ms is kept; one at
        // 4999 ms, or of 9 bytes, is staged for replacement.
        if (inTarget && S_ISREG(there.st_mode) && there.st_size == st.st_size &&
            mtimeMs(there.st_mtim) >= mtimeMs(st.st_mtim)) {
            continue; // current already
        }
        if (!copyFileAt(sourceDir, name, st, outDir, control_)) {
            if (errno == ENOENT) {
                continue; // gone since the listing
            }
            return stageFail(failure, errno, item);
        }
    }
    return true;
}

// Repeats stageTree's choice of files without copying: with a current file of 100 bytes and a
// missing one of 300, the result is 300. What cannot be read counts as 0, since the sum serves
// progress only and stageTree reports the real error.
std::uint64_t DataStage::bytesToStage(int sourceDir, int compareDir, bool skipNames, int depth) const
{
    std::vector<std::string> names;
    if (depth > kMaxStageDepth || cancelled() || !namesIn(sourceDir, names)) {
        return 0;
    }
    std::uint64_t bytes = 0;
    for (const std::string &name : names) {
        struct stat st {};
        if (!isCarriedName(name, skipNames) || ::fstatat(sourceDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        struct stat there {};
        const bool inTarget =
            compareDir >= 0 && ::fstatat(compareDir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (S_ISREG(st.st_mode)) {
            const bool current = inTarget && S_ISREG(there.st_mode) && there.st_size == st.st_size &&
                                 mtimeMs(there.st_mtim) >= mtimeMs(st.st_mtim);
            bytes += current ? 0 : std::uint64_t(st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
            UniqueFd from(openFolderAt(sourceDir, name, st));
            if (from.get() < 0 || isOwnTarget(from.get())) {
                continue;
            }
            UniqueFd compare(inTarget && S_ISDIR(there.st_mode)
                                 ? ::openat(compareDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                 : -1);
            bytes += bytesToStage(from.get(), compare.get(), false, depth + 1);
        }
    }
    return bytes;
}

// Needs a staging folder that is still open, so it fails with EBADF before stage or after discard.
bool DataStage::merge(DataMoveFailure &failure)
{
    if (stage_.get() < 0 || target_.get() < 0) {
        return stageFail(failure, EBADF, QString());
    }
    return mergeTree(stage_.get(), target_.get(), QString(), failure);
}

// Works entry by entry, not as one step: when a name fails, those handled before it stay in the
// target.
bool DataStage::mergeTree(int stageDir, int targetDir, const QString &relative, DataMoveFailure &failure)
{
    std::vector<std::string> names;
    if (!namesIn(stageDir, names)) {
        return stageFail(failure, errno, relative);
    }
    for (const std::string &name : names) {
        if (platform::isHiddenCopyName(name)) {
            continue; // the staging folder's own hold
        }
        const QString item = stageItem(relative, name.c_str());
        struct stat st {};
        if (::fstatat(stageDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return stageFail(failure, errno, item);
        }
        struct stat there {};
        const bool exists = ::fstatat(targetDir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        // Where both sides have the folder, only its contents are merged, so target entries
        // without a staged counterpart remain and the existing folder keeps its mode.
        if (S_ISDIR(st.st_mode) && exists) {
            if (!S_ISDIR(there.st_mode)) {
                return stageFail(failure, ENOTDIR, item);
            }
            UniqueFd from(openFolderAt(stageDir, name, st));
            UniqueFd into(openFolderAt(targetDir, name, there));
            if (from.get() < 0 || into.get() < 0) {
                return stageFail(failure, errno, item);
            }
            if (!mergeTree(from.get(), into.get(), item, failure)) {
                return false;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Moves a whole new subtree with one rename. RENAME_NOREPLACE makes a name that
            // appeared since the look fail with EEXIST, where a plain rename would replace an
            // empty folder.
            if (::renameat2(stageDir, name.c_str(), targetDir, name.c_str(), RENAME_NOREPLACE) == 0) {
                continue;
            }
            if (errno != EXDEV) {
                return stageFail(failure, errno, item);
            }
            // A mount inside the target: copied there instead.
            UniqueFd from(openFolderAt(stageDir, name, st));
            // The target folder is made only if the staged one could be opened. With -1 to compare
            // against, stageTree then copies the whole subtree, and the staged original stays
            // where it is.
            UniqueFd into(from.get() >= 0 ? makeFolderAt(targetDir, name) : -1);
            if (into.get() < 0) {
                return stageFail(failure, errno, item);
            }
            if (!stageTree(from.get(), -1, into.get(), item, false, failure)) {
                return false;
            }
            ::fchmod(into.get(), st.st_mode & 07777);
            continue;
        }
        if (exists && S_ISDIR(there.st_mode)) {
            return stageFail(failure, EISDIR, item);
        }
        // A file takes its name, replacing what the user agreed to replace.
        if (::renameat(stageDir, name.c_str(), targetDir, name.c_str()) == 0) {
            continue;
        }
        // Rename cannot cross file systems, so EXDEV leads to a copy. The old file has to go
        // first, because copyFileAt creates its entry with O_EXCL and would stop at an existing
        // name. The tests run in this order so that errno belongs to the step that failed.
        if (errno != EXDEV || (exists && ::unlinkat(targetDir, name.c_str(), 0) != 0) ||
            !copyFileAt(stageDir, name, st, targetDir)) {
            return stageFail(failure, errno, item);
        }
    }
    return true;
}

// Lets go of the staging folder before it is removed. Source and target stay open.
void DataStage::discard()
{
    stage_.reset();
    hidden_.discard();
}

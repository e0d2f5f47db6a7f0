/*
 * Judges whether an entry left on disk was made by the program and is free to go, then removes it
 * or renames it back. Removal and giving back both rest on lookAtLeftover, which goes from the
 * cheap look by name to the journal, and only then opens the entry to check its hold. A verdict
 * other than Ours ends the work there and reaches the caller with its reason. The path is used to
 * ask the journal, while the removal itself works through the folder's descriptor.
 */
#include "platform/fs/OwnLeftover.h"

#include "platform/fs/EntryHold.h"
#include "platform/fs/EntryMark.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Builds the reason from the maker's words: with {"a copy", "no copy"}, EarlierRun and Replaced it
// reads "another entry than the one a copy of an earlier run made there".
std::string whyNotOurs(EarlierEntryLook look, NotedBy by, const LeftoverMaker &maker)
{
    const std::string run = by == NotedBy::EarlierRun ? " of an earlier run" : " of the program";
    switch (look) {
    case EarlierEntryLook::MadeButNotNoted:
        return std::string(maker.one) + run + " made it and was cut off before it noted what it made";
    case EarlierEntryLook::NoBirthTime:
        return "the file system keeps no birth time to tell it from a new entry of that inode";
    case EarlierEntryLook::Replaced:
        return "another entry than the one " + std::string(maker.one) + run + " made there";
    case EarlierEntryLook::NotNoted:
    // lookAtLeftover does not pass the two Made values here; they are listed so that the switch
    // names them and share the closing text.
    case EarlierEntryLook::Made:
    case EarlierEntryLook::MadeInThisRun:
        break;
    }
    return std::string(maker.none) + " of this program's noted it in its journal";
}

LeftoverVerdict leftoverVerdict(LeftoverFate fate, std::string why = std::string())
{
    LeftoverVerdict v;
    v.fate = fate;
    v.why = std::move(why);
    return v;
}

// The look, with the entry open at `fd` (the caller closes it) when Ours.
LeftoverVerdict lookAtLeftover(int dirFd, const std::string &name, const std::string &path, NotedBy by,
                     const LeftoverMaker &maker, int &fd, bool &folder)
{
    fd = -1;
    EntryMark mark;
    struct stat st {};
    // The mark taken here by name is kept, to be compared with that of the opened entry further
    // down.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || markAt(dirFd, name, mark) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? leftoverVerdict(LeftoverFate::Missing)
                                                   : leftoverVerdict(LeftoverFate::Held, "it cannot be looked at now");
    }
    if (S_ISLNK(st.st_mode)) {
        return leftoverVerdict(LeftoverFate::LeftAlone, std::string("a link ") + maker.none + " of this program's made");
    }
    if (st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return leftoverVerdict(LeftoverFate::LeftAlone, "not a file or folder of this user's");
    }
    const EarlierEntryLook seen = lookAtMadeEntry(path, mark);
    // Held rather than LeftAlone, because the entry is the program's and a later start may take
    // it. With NotedBy::AnyRun the same entry goes on to the hold check.
    if (seen == EarlierEntryLook::MadeInThisRun && by == NotedBy::EarlierRun) {
        return leftoverVerdict(LeftoverFate::Held, "this run made it and may still write it");
    }
    if (seen != EarlierEntryLook::Made && seen != EarlierEntryLook::MadeInThisRun) {
        return leftoverVerdict(LeftoverFate::LeftAlone, whyNotOurs(seen, by, maker));
    }
    // Links and special files were turned away above, so false means a regular file.
    folder = S_ISDIR(st.st_mode);
    fd = openForHoldLook(dirFd, name, folder);
    if (fd < 0) {
        return leftoverVerdict(LeftoverFate::Held, "it cannot be opened now");
    }
    // A run that still writes it holds it; the name must still lead to it.
    EntryMark opened;
    // The hold is read first, then the name is checked to lead to this descriptor, then the
    // descriptor's mark is compared with the one the journal was asked about. An entry swapped in
    // between the first look and the open fails that last comparison, even if the name leads to it
    // now.
    if (lookAtHold(fd, folder) != HoldLook::Free || !sameEntryAt(fd, dirFd, name) || markOfFd(fd, opened) != 0 ||
        !sameIdentity(mark, opened)) {
        ::close(fd);
        fd = -1;
        return leftoverVerdict(LeftoverFate::Held, "a run that still writes it holds it");
    }
    return leftoverVerdict(LeftoverFate::Ours);
}

// The folder of `path` opened, and its last name; -1 for a path without both.
int openLeftoverParent(const std::string &path, std::string &name)
{
    name = fileNamePart(path);
    const std::string parent = parentPath(path);
    if (!isAbsolutePath(path) || parent.empty() || name.empty()) {
        // Set by hand because removeOwnLeftover reads errno: an old ENOENT left there would turn a
        // malformed path into Missing.
        errno = EINVAL;
        return -1;
    }
    return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

LeftoverVerdict lookAtOwnLeftoverAt(int dirFd, const std::string &name, const std::string &path, NotedBy by,
                                    const LeftoverMaker &maker)
{
    int fd = -1;
    bool folder = false;
    const LeftoverVerdict seen = lookAtLeftover(dirFd, name, path, by, maker, fd, folder);
    // The descriptor is open only after Ours; the other verdicts leave it at -1.
    if (fd >= 0) {
        ::close(fd);
    }
    return seen;
}

LeftoverVerdict removeOwnLeftoverAt(int dirFd, const std::string &name, const std::string &path, NotedBy by,
                                    const LeftoverMaker &maker)
{
    int fd = -1;
    bool folder = false;
    const LeftoverVerdict seen = lookAtLeftover(dirFd, name, path, by, maker, fd, folder);
    if (seen.fate != LeftoverFate::Ours) {
        return seen;
    }
    // The entry's descriptor stays open until the removal is over, so its inode number cannot pass
    // to a new entry meanwhile. A folder may lose part of its contents and still end as Held, when
    // something in it could not go.
    const bool gone = folder ? removeOwnTreeAt(dirFd, name) : ::unlinkat(dirFd, name.c_str(), 0) == 0;
    ::close(fd);
    return gone ? leftoverVerdict(LeftoverFate::Removed) : leftoverVerdict(LeftoverFate::Held, "it could not be removed");
}

LeftoverVerdict removeOwnLeftover(const std::string &path, NotedBy by, const LeftoverMaker &maker)
{
    std::string name;
    const int dirFd = openLeftoverParent(path, name);
    if (dirFd < 0) {
        // With the parent folder gone the entry is gone too, so this counts as Missing and not as
        // a failure.
        return errno == ENOENT ? leftoverVerdict(LeftoverFate::Missing) : leftoverVerdict(LeftoverFate::Held, "its folder cannot be opened");
    }
    const LeftoverVerdict done = removeOwnLeftoverAt(dirFd, name, path, by, maker);
    ::close(dirFd);
    return done;
}

LeftoverVerdict giveBackOwnLeftover(const std::string &from, const std::string &to, NotedBy by,
                                    const LeftoverMaker &maker)
{
    std::string name;
    const int dirFd = openLeftoverParent(from, name);
    // Both paths must have the same parent, so the rename stays within one folder; otherwise
    // nothing is looked at or moved.
    if (dirFd < 0 || parentPath(to) != parentPath(from)) {
        if (dirFd >= 0) {
            ::close(dirFd);
        }
        return leftoverVerdict(LeftoverFate::Held, "its folder cannot be opened");
    }
    LeftoverVerdict seen = lookAtOwnLeftoverAt(dirFd, name, from, by, maker);
    ::close(dirFd);
    if (seen.fate == LeftoverFate::Ours) {
        const Error moved = renameNoReplace(from, to);
        // A taken name gives Held, not LeftAlone: the entry is still the program's and keeps its
        // old name, so a later try may succeed.
        if (moved != kOk) {
            seen = leftoverVerdict(LeftoverFate::Held,
                           moved == kAlreadyExists ? "its name was taken meanwhile" : "it could not be renamed");
        }
    }
    return seen;
}

} // namespace platform

#pragma once
// The lock that marks an entry as still being written (a copy, a download, a
// staging folder), and the look a start's sweep takes before it removes what
// an earlier run left. Some file systems take an exclusive flock only on a
// descriptor open for writing (NFS makes flock a lock on the whole file, see
// flock(2)), and a folder cannot be opened for writing at all: there a
// file is held and looked at through a writable descriptor, and a folder is
// held through a hold file made inside it (a hidden entry's name, locked as a
// file), which the look finds when the folder's own lock is refused.
#include <string>

namespace platform {

// The lock call every hold, look and store lock goes through: flock by
// default. Tests put one that refuses as such a file system does.
using FlockCall = int (*)(int fd, int operation);
void setFlockCallForTest(FlockCall call);
// One call of it: a blocking lock interrupted by a signal answers EINTR.
int flockOnce(int fd, int operation);

// The same, called again when a signal interrupted it.
int holdLockCall(int fd, int operation);

// True when the open descriptor `fd` is the entry `name` (not followed) of
// the folder open at `dirFd`.
bool sameEntryAt(int fd, int dirFd, const std::string &name);

// Takes the exclusive lock of `fd` without waiting. False when another holds
// it, or when the file system refuses (errno tells which).
bool takeExclusiveHold(int fd);

// True when errno (after takeExclusiveHold failed) says another holds the lock;
// false when the lock was refused for what the descriptor is.
bool heldByAnother(int err);

enum class HoldLook { Free, Held, Unknown };

// Opens the regular file or the folder `name` of the folder open at `dirFd`
// for a look at its hold: never through a link, never waiting, a file for
// writing where it lets itself be. -1 with errno set when it cannot be.
int openForHoldLook(int dirFd, const std::string &name, bool folder);

// Whether the entry open at `fd` is held by a run that still writes it: a
// file by its lock; a folder by its lock or, where the file system refuses
// that, by a hold file of this user's inside it. Unknown when the lock can
// be neither taken nor refused for being held (nothing is removed then).
// A Free look leaves no lock taken.
HoldLook lookAtHold(int fd, bool folder);

// Holds a folder while it is written: an exclusive flock on the folder, or
// where the file system refuses that, on a hold file made inside it.
class FolderHold {
public:
    FolderHold() = default;
    ~FolderHold();
    FolderHold(const FolderHold &) = delete;
    FolderHold &operator=(const FolderHold &) = delete;

    // Holds the folder open at `dirFd` (not owned; it stays open as long as
    // the hold). False with errno set when neither way holds it (kept by
    // another, or nothing can be made in it).
    bool take(int dirFd);
    // True when the hold is a file inside the folder.
    bool byHoldFile() const { return !holdName_.empty(); }
    const std::string &holdName() const { return holdName_; }
    // The hold file's descriptor (-1 when the folder's own lock holds it).
    int holdFd() const { return holdFd_; }
    // True when the hold file is still the one made (the folder was not
    // emptied by someone else meanwhile).
    bool intact() const;
    // Lets go: the hold file (looked for in the folder at `dirFd`, wherever
    // the folder is named now) is removed first.
    void release();

private:
    int dirFd_ = -1;
    int holdFd_ = -1;
    std::string holdName_;
};

} // namespace platform

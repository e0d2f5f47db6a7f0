#pragma once
// The updater's request to quit, "update_closing.flag" in the data folder: a
// flag acts once, so nothing left at that name keeps a later start from
// staying up.
#include <string>

#include <sys/types.h>
#include <time.h>

class UpdateClosingFlag {
public:
    // For a program that started at `startedAt` (wall clock).
    explicit UpdateClosingFlag(const timespec &startedAt);

    // One look at the flag at `path`; true when this run is to quit for an update.
    // - Nothing there: false.
    // - A regular file that could be removed: true (it is gone, so it acts once).
    // - A regular file that cannot be removed: true only when it was written
    //   after this program started (the updater asking this run); one written
    //   before was not meant for this run and is ignored. Each time a new
    //   such file is seen, a warning says why.
    // - A folder, link or anything else: ignored with one warning, as the
    //   updater only ever writes a regular file there.
    bool asksToQuit(const std::string &path);

    // When this process started, on the wall clock (from /proc; the current
    // time when that cannot be read).
    static timespec processStart();

private:
    // True the first time this very entry (device, inode, change time) is seen.
    bool firstLookAt(const struct stat &st);

    timespec startedAt_;
    dev_t seenDev_ = 0;
    ino_t seenIno_ = 0;
    timespec seenChange_ {};
};

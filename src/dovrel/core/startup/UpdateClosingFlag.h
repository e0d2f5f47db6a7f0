#pragma once
// The updater's request to quit, "update_closing.flag" in the data folder. The
// updater writes into it the run it closes ("closing pid=<id> start=<ticks>",
// see platform/process/ProcessMark.h): only that run quits for it, whatever
// the clocks say, so nothing left at that name keeps a later start from
// staying up.
#include "platform/process/ProcessMark.h"

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

class UpdateClosingFlag {
public:
    // For the run `self` (this process's own mark by default).
    UpdateClosingFlag();
    explicit UpdateClosingFlag(const platform::ProcessMark &self);

    // One look at the flag at `path`; true when this run is to quit for an update.
    // - Nothing there: false.
    // - A regular file that names this run: true; it is removed when it can
    //   be (one that cannot be removed is said in the log).
    // - A regular file that names another run still going: false, and left
    //   for that run.
    // - A regular file that reads as the updater's flag but is for no run
    //   that goes (one naming a run that is over, or none, as an older
    //   updater's plain "closing" did): false; it is removed when it can be,
    //   ignored when it cannot.
    // - Any other regular file (other words, one that cannot be read): no
    //   flag of the updater's, false, and left alone.
    // - A folder, link or anything else: ignored, as the updater only ever
    //   writes a regular file there.
    // - A regular file of another user: ignored and left (where others may
    //   create files, as in a shared data root, only this user's own updater
    //   may end this run). The file is opened without following a link and
    //   checked on its descriptor.
    // What is done with a file that does not end this run is said once per
    // file (device, inode, change time) in the log.
    bool asksToQuit(const std::string &path);

private:
    // True the first time this very entry (device, inode, change time) is seen.
    bool firstLookAt(const struct stat &st);

    platform::ProcessMark self_;
    dev_t seenDev_ = 0;
    ino_t seenIno_ = 0;
    timespec seenChange_ {};
};

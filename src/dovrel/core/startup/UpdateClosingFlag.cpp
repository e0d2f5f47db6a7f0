#include "dovrel/core/startup/UpdateClosingFlag.h"

#include "platform/Error.h"
#include "platform/fs/OwnFile.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The updater writes a short line; anything longer is not its flag.
constexpr std::size_t kMaxFlagBytes = 4096;

} // namespace

UpdateClosingFlag::UpdateClosingFlag() : self_(platform::ownProcessMark()) {}

UpdateClosingFlag::UpdateClosingFlag(const platform::ProcessMark &self) : self_(self) {}

bool UpdateClosingFlag::firstLookAt(const struct stat &st)
{
    const bool same = st.st_dev == seenDev_ && st.st_ino == seenIno_ && st.st_ctim.tv_sec == seenChange_.tv_sec &&
                      st.st_ctim.tv_nsec == seenChange_.tv_nsec;
    seenDev_ = st.st_dev;
    seenIno_ = st.st_ino;
    seenChange_ = st.st_ctim;
    return !same;
}

bool UpdateClosingFlag::asksToQuit(const std::string &path)
{
    // Read by descriptor, never through a link, and only a file of this user:
    // where others may create files (a shared data root), a stranger's file
    // of this name would otherwise end the run it names.
    std::string text;
    struct stat st {};
    const platform::Error read = platform::readOwnFile(path, text, kMaxFlagBytes, &st);
    if (st.st_mode == 0) { // nothing there (or nothing that could be looked at)
        seenDev_ = 0;
        seenIno_ = 0;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (firstLookAt(st)) {
            qWarning("update.closing: %s is %s, not the updater's file: ignored", path.c_str(),
                     S_ISDIR(st.st_mode) ? "a folder" : S_ISLNK(st.st_mode) ? "a symbolic link" : "no regular file");
        }
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (firstLookAt(st)) {
            qWarning("update.closing: %s belongs to another user (uid %u), not to this user's updater: ignored",
                     path.c_str(), unsigned(st.st_uid));
        }
        return false;
    }
    platform::ProcessMark named;
    const bool namesOne = read == platform::kOk && platform::parseProcessMark(text, named);
    if (namesOne && self_.pid > 0 && named == self_) {
        if (!platform::removeOwnFileAsSeen(path, st) && firstLookAt(st)) {
            qWarning("update.closing: %s names this run but cannot be removed (%s); this run quits", path.c_str(),
                     std::strerror(errno));
        }
        return true;
    }
    if (namesOne && platform::processMarkIsLive(named)) {
        if (firstLookAt(st)) {
            qWarning("update.closing: %s names another running process (pid %d): left for it", path.c_str(),
                     int(named.pid));
        }
        return false;
    }
    // Left from a run that is over, or naming none: never this run's request,
    // and the flag is the hand-over's own file in the data folder: it goes.
    const char *what = read != platform::kOk ? "cannot be read"
                       : namesOne            ? "names a run that is over"
                                             : "names no run";
    if (platform::removeOwnFileAsSeen(path, st)) {
        qWarning("update.closing: %s %s, so it is not for this run: removed", path.c_str(), what);
        seenDev_ = 0;
        seenIno_ = 0;
        return false;
    }
    const int err = errno;
    if (firstLookAt(st)) {
        qWarning("update.closing: %s %s and cannot be removed (%s); it is not for this run, so it is ignored",
                 path.c_str(), what, std::strerror(err));
    }
    return false;
}

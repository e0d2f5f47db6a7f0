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

// True when `text` (read as `read` says) is what the updater writes: the
// word "closing" and nothing else, or followed by the mark of a run.
bool readsAsUpdaterFlag(platform::Error read, const std::string &text, bool namesOne)
{
    if (read != platform::kOk) {
        return false;
    }
    const std::size_t from = text.find_first_not_of(" \t\r\n");
    const std::size_t to = text.find_last_not_of(" \t\r\n");
    const std::string words = from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
    return words == "closing" || (namesOne && words.compare(0, 8, "closing ") == 0);
}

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
    // Only what reads as the updater's flag goes: its word "closing", alone
    // (as an older updater wrote it) or with the run it closed, now over.
    // Anything else under the name is no flag of the updater's and stays.
    if (!readsAsUpdaterFlag(read, text, namesOne)) {
        if (firstLookAt(st)) {
            qWarning("update.closing: %s %s, so it is no flag of the updater's: left alone", path.c_str(),
                     read != platform::kOk ? "cannot be read" : "does not read as the updater's request");
        }
        return false;
    }
    const char *what = namesOne ? "names a run that is over" : "names no run";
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

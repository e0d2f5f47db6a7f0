#include "dovrel/core/startup/UpdateClosingFlag.h"

#include "platform/fs/AtomicFile.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

UpdateClosingFlag::UpdateClosingFlag(const timespec &startedAt) : startedAt_(startedAt) {}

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
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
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
    if (::unlink(path.c_str()) == 0) {
        return true;
    }
    const int err = errno;
    const bool thisRun = !before(st.st_mtim, startedAt_);
    if (firstLookAt(st)) {
        qWarning("update.closing: %s cannot be removed (%s); %s", path.c_str(), std::strerror(err),
                 thisRun ? "written while this program ran, so this run quits once"
                         : "it was there before this start, so it is ignored");
    }
    return thisRun;
}

timespec UpdateClosingFlag::processStart()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Field 22 of /proc/self/stat: the start in clock ticks after boot.
    std::string stat;
    timespec boot {};
    if (platform::readWholeFile("/proc/self/stat", stat, 1u << 16) != platform::kOk ||
        ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return now;
    }
    const std::size_t close = stat.rfind(')'); // the name may hold blanks and parentheses
    if (close == std::string::npos) {
        return now;
    }
    const char *at = stat.c_str() + close + 1;
    for (int field = 3; field < 22 && *at; ++field) { // fields 3..21 skipped
        at = std::strchr(at + 1, ' ');
        if (!at) {
            return now;
        }
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const unsigned long long ticks = std::strtoull(at, nullptr, 10);
    if (ticksPerSecond <= 0) {
        return now;
    }
    const long double sinceStart =
        (boot.tv_sec + boot.tv_nsec / 1e9L) - static_cast<long double>(ticks) / ticksPerSecond;
    const long double started = (now.tv_sec + now.tv_nsec / 1e9L) - (sinceStart > 0 ? sinceStart : 0);
    timespec out {};
    out.tv_sec = time_t(started);
    out.tv_nsec = long((started - out.tv_sec) * 1e9L);
    return out;
}

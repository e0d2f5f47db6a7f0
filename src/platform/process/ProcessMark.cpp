/*
 * Reads a process's start time from its stat line under /proc and pairs it with the id, so that a
 * reused id can be told apart. formatProcessMark and parseProcessMark carry the pair through text,
 * and processMarkIsLive reads a fresh mark for the same id and compares. The parsing functions
 * fill their result only after every check has passed, so a failed call leaves the caller's mark
 * as it was.
 */
#include "platform/process/ProcessMark.h"

#include "platform/fs/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace platform {

namespace {

// A whole positive decimal number filling `word`.
bool wholeNumber(const std::string &word, unsigned long long &out)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits. The digit check below is
    // needed because strtoull itself would take leading blanks and a sign.
    if (word.empty() || word.size() > 20) {
        return false;
    }
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // strtoull reports overflow through errno but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    out = std::strtoull(word.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && out > 0;
}

} // namespace

bool markOfProcess(pid_t pid, ProcessMark &out)
{
    if (pid <= 0) {
        return false;
    }
    std::string stat;
    // Files under /proc report no size; a stat line is well under this.
    if (readWholeFile("/proc/" + std::to_string(pid) + "/stat", stat, 1u << 16) != kOk) {
        return false;
    }
    const std::size_t close = stat.rfind(')'); // the name may hold blanks and parentheses
    if (close == std::string::npos) {
        return false;
    }
    // After the name: field 3 (state) onwards; the start is field 22.
    const char *at = stat.c_str() + close + 1;
    // In "42 (a b) S 1 ..." the first pass stands on "S" as field 3, and each further pass skips
    // one field. The loop stops with at on the first digit of field 22; a line that ends sooner is
    // refused.
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ') {
            ++at;
        }
        if (!*at) {
            return false;
        }
        if (field == 22) {
            break;
        }
        at = std::strchr(at, ' ');
        if (!at) {
            return false;
        }
    }
    const char *end = at;
    while (*end >= '0' && *end <= '9') {
        ++end;
    }
    unsigned long long ticks = 0;
    if (!wholeNumber(std::string(at, end), ticks)) {
        return false;
    }
    out.pid = pid;
    out.startTicks = ticks;
    return true;
}

ProcessMark ownProcessMark()
{
    ProcessMark mark;
    if (!markOfProcess(::getpid(), mark)) {
        mark = ProcessMark();
    }
    return mark;
}

std::string formatProcessMark(const ProcessMark &mark)
{
    return "pid=" + std::to_string(mark.pid) + " start=" + std::to_string(mark.startTicks);
}

bool parseProcessMark(const std::string &text, ProcessMark &out)
{
    int pids = 0;
    int starts = 0;
    unsigned long long pid = 0;
    unsigned long long start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t from = text.find_first_not_of(" \t\r\n", at);
        if (from == std::string::npos) {
            break;
        }
        std::size_t to = text.find_first_of(" \t\r\n", from);
        if (to == std::string::npos) {
            to = text.size();
        }
        const std::string word = text.substr(from, to - from);
        if (word.compare(0, 4, "pid=") == 0) {
            ++pids;
            if (!wholeNumber(word.substr(4), pid)) {
                return false;
            }
        } else if (word.compare(0, 6, "start=") == 0) {
            ++starts;
            if (!wholeNumber(word.substr(6), start)) {
                return false;
            }
        }
        at = to;
    }
    // Words are counted, so a repeated "pid=" is refused rather than the last one winning. The
    // range check keeps the cast to pid_t from changing the number.
    if (pids != 1 || starts != 1 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) {
        return false;
    }
    out.pid = static_cast<pid_t>(pid);
    out.startTicks = start;
    return true;
}

bool processMarkIsLive(const ProcessMark &mark)
{
    ProcessMark now;
    // A zero mark is never live, because markOfProcess refuses id 0.
    return markOfProcess(mark.pid, now) && now == mark;
}

} // namespace platform

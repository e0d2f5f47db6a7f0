#pragma once
// Names one run of a process so that a later process given the same id is not
// taken for it: the id together with the process's start, in clock ticks
// after boot (field 22 of /proc/PID/stat), which no clock setting changes.
// Its text form is "pid=<id> start=<ticks>", words a longer line may carry
// among others ("closing pid=4242 start=981234").
#include <string>
#include <sys/types.h>

namespace platform {

struct ProcessMark {
    pid_t pid = 0;
    unsigned long long startTicks = 0;

    bool operator==(const ProcessMark &other) const
    {
        return pid == other.pid && startTicks == other.startTicks;
    }
    bool operator!=(const ProcessMark &other) const { return !(*this == other); }
};

// The mark of the running process `pid`; false when it does not exist or its
// /proc entry cannot be read.
bool markOfProcess(pid_t pid, ProcessMark &out);
// The mark of this process (read once; a zero mark when /proc cannot be read).
ProcessMark ownProcessMark();

// "pid=<id> start=<ticks>".
std::string formatProcessMark(const ProcessMark &mark);
// Finds the words "pid=" and "start=" (separated by blanks or line breaks)
// in `text`; false unless both are there once each with a whole positive
// number that fits (an old text without them names no process).
bool parseProcessMark(const std::string &text, ProcessMark &out);

// True while the process the mark names still runs (same id, same start).
bool processMarkIsLive(const ProcessMark &mark);

} // namespace platform

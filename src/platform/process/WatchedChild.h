#pragma once
// A program started as this process's own child, so that its end and what it
// printed can be waited for (off the GUI thread): the desktop's opener, whose
// failure the user is told about. The child runs in a session of its own with
// standard input on /dev/null; it is never killed.
//
// Its standard output and error share one anonymous memory file of a fixed
// size (kWatchedOutputBytes), sealed so that it can neither grow nor shrink.
// What the child prints past that size fails with EPERM instead of piling up:
// an opener hands these descriptors on to the application it starts, which
// may print for hours after the opener has ended. Nobody has to read them, so
// no writer ever blocks, and nothing breaks when this process ends first (no
// SIGPIPE, as a pipe whose reader went away would send).
#include "platform/Error.h"
#include "platform/process/Process.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The memory file's fixed size: the first bytes the child prints (a write
// that starts inside it is kept up to its end).
constexpr std::size_t kWatchedOutputBytes = 4096;

struct WatchedChild {
    pid_t pid = -1;
    int outputFd = -1; // the memory file holding the child's standard output and error
};

// How a watched child ended.
struct WatchedExit {
    bool ended = false; // false: the wait was stopped (or the child reaped elsewhere)
    int exitCode = 0;   // the exit status; -1 when a signal ended it
    int signal = 0;     // the signal that ended it, else 0
    std::string output; // the first bytes it printed (standard output and error together)
};

// Starts `program` with `args` and `env` in `workingDir` ("" keeps ours).
// kOk once the program runs; the start's error otherwise (kFileNotFound for a
// missing program), with nothing left behind.
Error startWatchedChild(const std::string &program, const std::vector<std::string> &args, const Environment &env,
                        const std::string &workingDir, WatchedChild &out);

// Blocks until the child ends, reaps it and reads at most `maxOutput` bytes of
// its output; the memory file is closed. When `stopFd` (optional) becomes
// readable first, the wait ends at once with `ended` false and the child is
// left running, not reaped. Not for the GUI thread.
WatchedExit waitWatchedChild(const WatchedChild &child, std::size_t maxOutput, int stopFd = -1);

} // namespace platform

#pragma once
// A program started as this process's own child, so that its end and what it
// printed can be waited for (off the GUI thread): the desktop's opener, whose
// failure the user is told about. The child runs in a session of its own with
// standard input on /dev/null and its output in an anonymous memory file, so
// nothing breaks for it when this process ends first; it is never killed.
#include "platform/Error.h"
#include "platform/process/Process.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct WatchedChild {
    pid_t pid = -1;
    int outputFd = -1; // the memory file holding the child's standard output and error
};

// How a watched child ended.
struct WatchedExit {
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
// its output; the memory file is closed. Not for the GUI thread.
WatchedExit waitWatchedChild(const WatchedChild &child, std::size_t maxOutput);

} // namespace platform

#pragma once
// Programs a process runs and waits for that must not outlive it. The child
// is the run's guard (RunGuard.h): a fork of this process that leads a
// process group of its own, runs the program in that group and keeps
// whatever the program starts below it; when the program ends, when the
// guard gets SIGTERM, or when the thread that started it ends, however it
// ends (SIGKILL, a crash), the guard ends everything below it. So a killed
// service leaves nothing of a child program running, not even what that
// program started in a session of its own. The guard ends as the program
// did: the same exit status, or killed by the same signal.
//
// The guard is the process the caller gets: waiting for it (waitForChild,
// with its group) is waiting for the program and all it started; SIGTERM to
// the guard ends them all. The thread that starts a tied child must wait for
// it: when that thread ends, the child is ended.
#include "platform/Error.h"

#include <sys/types.h>

namespace platform {

struct TiedChildStart {
    const char *program = nullptr; // the path of the program (not searched)
    char *const *argv = nullptr;   // NULL-terminated, built before the call (ExecArray)
    char *const *envp = nullptr;   // NULL-terminated; nullptr: this process's environment
    int outFd = -1;                // its standard output; -1: /dev/null
    int errFd = -1;                // its standard error; -1: /dev/null
};

// Starts the guard and the program under it; `pid` is the guard's, which is
// also the id of the group. Fails (with the reason) when the program could
// not be started; nothing is left running then.
Error startTiedChild(const TiedChildStart &start, pid_t &pid);

} // namespace platform

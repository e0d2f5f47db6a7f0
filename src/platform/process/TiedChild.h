#pragma once
// Programs a process runs and waits for that must not outlive it. The child
// is a small guard (a fork of this process, no new program) that leads a
// process group of its own and runs the program in that group; the kernel
// tells the guard when the thread that started it ends, however it ends
// (SIGKILL, a crash), and the guard then kills the whole group. So a killed
// service leaves no child program running, nor anything that program started
// in its group. The guard ends as the program did: the same exit status, or
// killed by the same signal.
//
// The guard is the process the caller gets: waiting for it (waitForChild,
// with its group) is waiting for the program; killing its group kills both.
// The thread that starts a tied child must wait for it: when that thread
// ends, the child is ended.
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

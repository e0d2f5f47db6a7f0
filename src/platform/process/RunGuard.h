#pragma once
// The guard of a run a process starts and waits for, so that nothing of the
// run outlives that process. The guard is a fork of the process (no new
// program) standing between it and the run's program: it leads a process
// group of its own, in which the program starts, and it is a child subreaper,
// so whatever the program starts stays below the guard, even a descendant
// that leaves the group with setsid and loses its parent. The guard ends
// every process below it:
// - when the program has ended (what it left is not waited for), then exits
//   as the program did: the same exit status, or killed by the same signal;
// - when it gets SIGTERM (the way to end a run with all it started), then
//   ends killed by SIGKILL;
// - when the thread that forked it ends, however it ends (the kernel sends it
//   SIGTERM then: SIGKILL of the process, a crash), likewise.
// SIGKILL of the guard alone skips all of this, but the program is under
// the guard's death signal (SIGKILL), so it ends with the guard, and what it
// started is left in the run's group for the waiting process to kill when it
// reaps the guard (GuardedRun, waitForChild). End a run through SIGTERM to
// the guard, and kill its group only when the guard does not end.
//
// Used by platform::startTiedChild and by the desktop's own runs
// (dovrel/core/base/ChildRuns.h).
#include <sys/types.h>

namespace platform {

// Call in a child just forked by the thread that will wait for the run, with
// the id of the forking process as `parent`; only async-signal-safe calls are
// made. Returns only in the run's own process, in the new group with
// SIGTERM back at its default, which then goes on to exec the program; the
// guard never returns. When the guard cannot fork the program's process it
// writes errno to `reportFd` (when not -1) and exits with 127. The guard
// keeps no descriptor open, so a pipe to the program ends when the program
// and what it started close theirs.
void becomeRunGuard(pid_t parent, int reportFd = -1);

} // namespace platform

#pragma once
// What the runs a program starts and waits for leave behind when their guard
// (RunGuard.h) is killed alone: a descendant that moved to another process
// group or session (setpgid, setsid) is out of reach of the group kill that
// follows. A program that calls startRunOrphanReaper is a child subreaper:
// such a descendant then becomes its child instead of init's, and the reaper
// ends it. Each run's program carries a tag of this process in its
// environment (runTagEntry), which all it starts inherits; a child this
// process did not fork itself (noted through OwnChildFork) that carries the
// tag is an orphan of a run whose guard is gone, and is killed at once, and
// whatever it leaves comes back and goes the same way. A child adopted
// without the tag (a program the user opened, handed over by design) runs
// on; every adopted child is reaped when it ends, so none stays a zombie.
// The program's end kills every tagged orphan left and reaps it. No Qt here.
#include <string>
#include <sys/types.h>

namespace platform {

// Makes this process a child subreaper and starts the reaper's thread (its
// stop is in the program's shutdown list). Call once, early in main.
void startRunOrphanReaper();
// Stops the reaper's thread and, as the program ends, kills every tagged
// orphan left and reaps it, within `boundMs`. For a program without the
// shutdown list (the service); the list runs it otherwise.
void stopRunOrphanReaper(int boundMs);

// The environment entry ("DOVREL_RUN_TAG=<id of this process>") that a run's
// program gets.
std::string runTagEntry();

// A run's guard has been reaped: what it left is looked for now.
void runGuardReaped();

// Forks a child that this process waits for itself (the reaper leaves it to
// its waiter): fork() under the reaper's lock, the child's id noted in the
// parent. Call ownChildReaped once it has been waited for. In the child only
// async-signal-safe calls may follow, as after fork().
pid_t forkOwnChild();
// For a child started otherwise (posix_spawn): notes `pid` the same way.
// Hold the lock (OwnChildStart) around the start.
class OwnChildStart {
public:
    OwnChildStart();
    ~OwnChildStart();
    OwnChildStart(const OwnChildStart &) = delete;
    OwnChildStart &operator=(const OwnChildStart &) = delete;
    void started(pid_t pid);
};
void ownChildReaped(pid_t pid);

// One pass of the reaper, at once (the thread runs one every second):
// reaps the adopted children that ended and kills the tagged orphans.
// Returns how many children it killed. For tests and the program's end.
int reapRunOrphansNow();

namespace orphans_detail {
// True when the environment text `environ` (as /proc/PID/environ holds it:
// entries ended by NUL, the last one's NUL maybe missing) holds `entry`
// whole, as one of its entries. A process may write anything there.
bool environHolds(const std::string &environ, const std::string &entry);
} // namespace orphans_detail

} // namespace platform

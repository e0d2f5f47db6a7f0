#pragma once
// The desktop's own child processes: the runs it starts and waits for (the
// updater's feedback, update-check and history runs, the desktop
// environment's helpers, ...). Each is made here, started by a fork of our
// own (GuardedRun.h, never QProcess, whose child waits for its parent before
// it could take the death signal), and runs under a guard of its own
// (platform/process/RunGuard.h), which keeps below it everything the run
// starts, even what calls setsid, and ends all of it when the run ends, when
// the run is ended, and when this process is gone however it went (killed at
// any moment, even in the middle of a start, or ended by its exit deadline). A recorded run is ended by the program's end
// (main's shutdown, through the shutdown list of platform/process/
// ShutdownList.h), which then runs what each leaves to be tidied. Programs the
// user opened, and the updater's install run, are handed over by design and
// never made here.
#include <QString>

#include <functional>

class QObject;
class GuardedRun;

// A new run, child of `parent`, whose run will be guarded, recorded
// under `name` (for the log) until it is destroyed. When the program's end
// finds it still running, its signals are disconnected first (none of its
// handlers runs for that end), its run is ended with all it started, it is
// reaped, and `ended` runs. GUI thread only.
GuardedRun *newChildRun(QObject *parent, const QString &name, std::function<void()> ended = {});

// A new run that will be guarded as above, but not recorded: for a
// run a thread starts and waits for itself, within a bound (any thread; when
// the thread that started it ends, the run is ended).
GuardedRun *newGuardedProcess(QObject *parent = nullptr);

// Ends a guarded run with everything it started, without waiting: its
// finished signal comes as for any end (a crash exit). Use it instead of
// GuardedRun::kill, which is for a guard that does not end. Destroying a running
// guarded process ends its run likewise, waiting for it.
void endChildRun(GuardedRun *process);

// Ends every recorded run still going as the program's end does, waiting at
// most `boundMs` for them to be reaped. True when none is left running.
bool endChildRuns(int boundMs);

// Recorded runs that are still going.
int childRunsGoing();

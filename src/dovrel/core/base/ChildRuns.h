#pragma once
// The desktop's own child processes: the runs it starts and waits for (the
// updater's feedback, update-check and history runs, ...). Each is made here,
// leading a process group of its own, and is recorded while it runs; the
// program's end (main's shutdown, through the shutdown list of
// platform/process/ShutdownList.h) ends every one still running at once,
// together with whatever it started, and then runs what each leaves to be
// tidied. A run also ends when this process is gone without that (killed, or
// ended by its exit deadline): the kernel sends it SIGKILL then. Programs the user opened, and the updater's install run, are handed
// over by design and never made here. GUI thread only.
#include <QString>

#include <functional>

class QObject;
class QProcess;

// A new QProcess, child of `parent`, whose run will lead a process group of
// its own, recorded under `name` (for the log) until it is destroyed. When the
// program's end finds it still running, its signals are disconnected first
// (none of its handlers runs for that end), its group is killed, it is
// reaped, and `ended` runs.
QProcess *newChildRun(QObject *parent, const QString &name, std::function<void()> ended = {});

// Ends every recorded run still going as the program's end does, waiting at
// most `boundMs` for them to be reaped. True when none is left running.
bool endChildRuns(int boundMs);

// Recorded runs that are still going.
int childRunsGoing();

#pragma once
// The program's one-off jobs (an opener waited for, an icon fetched, a
// shutdown command run, a cleaning scan), each on a thread of its own that is
// never detached, in a book that is never destroyed. Its stop is in the
// program's shutdown list (platform/process/ShutdownList.h), which main and
// the test programs' mains run before the application object goes.
#include <functional>
#include <thread>

namespace dvbase {

// True on the thread of the application object (false while there is none).
bool onGuiThread();

// Runs `work` on a new thread; `stop`, when given, is called on the quitting
// thread while the job still runs and may only ask it to end early (abandon a
// download, cancel a scan). Refused (false, nothing runs) once stopped or
// when no thread can be started.
bool startProgramThread(std::function<void()> work, std::function<void()> stop = nullptr);
// Jobs whose work has not ended yet.
int programThreadCount();
// Refuses new jobs, asks the running ones to stop and joins them, waiting up
// to `boundMs` in all. True when none is left; one still running is kept
// (never detached) and joined by a later stop.
bool stopProgramThreads(int boundMs);

// Keeps a thread that is ending by itself (a worker stopped from its own
// thread, which cannot join itself) until the program's jobs are stopped,
// which joins it.
void keepUntilQuit(std::thread thread);

namespace programthreads_detail {
// Accepts new jobs again after a stop (tests only).
void reopen();
} // namespace programthreads_detail

} // namespace dvbase

#pragma once
// The worker threads of the settings centre: measuring and clearing the data
// folder, checking and replacing the screen-saver program, and the online
// stores' list fetches and downloads. Each job runs on a thread of its own
// that is kept (not detached), so that quitting joins them all before the
// application and the statics they use go away. Quitting asks a job to end
// early only where that loses nothing (a measurement, a cache clearing, a
// download not yet installed); a job that is writing a file finishes it.
//
// The program's shutdown stops them after it has cut the network short; the
// application's destructor does as well, for a process that ends without it.
#include <functional>

// Runs `work` on a new thread. `stop`, when given, is called on the quitting
// thread when the settings threads are stopped while the job still runs; it
// may only ask the job to end early. Refused (false, nothing runs) once
// stopSettingsThreads has run, or when no thread can be started.
bool startSettingsThread(std::function<void()> work, std::function<void()> stop = nullptr);

// The number of settings threads that have not ended yet (one a bounded stop
// left behind is no longer counted).
int settingsThreadCount();

// Refuses new threads, asks each running job to stop and joins every thread,
// waiting up to `boundMs` in all for the running ones. True when all were
// joined; a thread still running after that is kept (never detached) and
// joined by a later stop.
bool stopSettingsThreads(int boundMs);

// Hands a job's result to the GUI thread; nothing once the application is gone.
void postToApplication(std::function<void()> call);

namespace settingsthreads_detail {
// The threads started and not joined yet (ended ones included).
int unjoinedThreadCount();
// Accepts new threads again (tests only).
void resetAfterStop();
} // namespace settingsthreads_detail

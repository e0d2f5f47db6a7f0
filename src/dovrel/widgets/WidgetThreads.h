#pragma once
// The background threads of the weather and news widgets (fetches and city
// searches). Each one is counted while it runs, so that the program's
// shutdown can stop the downloads they wait for and wait for them to end
// before the statics they use go away.
#include <functional>

// Runs `work` on a new thread that the book keeps until it is joined.
// Refused (false, nothing runs) once stopWidgetThreads has been called.
bool startWidgetThread(std::function<void()> work);
// The number of widget threads still running.
int widgetThreadCount();
// Refuses new threads, makes every running download fail at its next
// progress check and waits up to `boundMs` for the running threads to end,
// joining them. True when none is left (one still running is kept and joined
// by a later stop).
bool stopWidgetThreads(int boundMs);

namespace widgetthreads_detail {
// Accepts new threads again and lets downloads run (tests only).
void resetAfterStop();
} // namespace widgetthreads_detail

#pragma once
// Handing memory back to the system once work that needed it is over: the
// heap's free pages, and the resident copies of program and library code and
// constants (a page used again comes back by itself with a minor fault).
// The start does it once the desktop has painted; a big window does it once it
// has closed and the program has gone idle.
#include <QString>

class QWidget;

// Trims the heap and drops the read-only code and constant pages from the
// working set at once, and writes what it did to the application log with
// `occasion` ("start-up", "window closed"). Never call it on a path the user
// waits for: the code pages it drops fault back in on their next use.
void releaseUnusedMemory(const QString &occasion);

// Gives memory back once after `window` closes (is hidden, or deleted), as
// soon as the program has been idle for a while: several closes close
// together lead to one release, a window shown again before then to none, and
// a mouse button held down or an open popup menu puts it off. Call it once
// per window, right after creating it; it watches only that window's own
// events and ends with the window.
void releaseMemoryAfterClose(QWidget *window);

namespace memoryrelease_detail {
// How long the program must have been left alone after a close (ms).
int idleDelayMs();
// Tests only: another delay (a value below 0 restores the default).
void setIdleDelayMs(int ms);
// True while a release waits for the program to go idle.
bool releasePending();
// How many releases after a close have run in this process.
int closeReleaseCount();
} // namespace memoryrelease_detail

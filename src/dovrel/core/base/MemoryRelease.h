#pragma once
// Handing memory back to the system once work that needed it is over: the
// free pages the heap still holds after a big window or the start has let go
// of its data. The start does it once the desktop has painted; a big window
// does it once it has closed and the program has gone idle.
#include <QString>

class QWidget;

// Trims the heap (returns its free pages to the system) and writes what it did
// to the application log with `occasion` ("start-up", "window closed"). It
// walks the whole heap: never call it on a path the user waits for.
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

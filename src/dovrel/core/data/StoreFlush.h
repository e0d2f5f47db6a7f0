#pragma once
// Saving every store at once, when the program quits or the session ends:
// the settings, then (through the desktop window) the box content and box
// positions, the desk layout, the widget layout, the to-dos and the notes.
// GUI thread only.
#include <QtGlobal>

// Saves everything unless the last flush was less than 3000 ms ago; then
// traces `reason` as a start-up phase. True when it saved.
bool flushAllOnSessionEnd(const char *reason);

// The session manager's request to save (before a logout, or for a
// checkpoint), which it may still cancel without saying so: flushes as
// "session-end: commit-data" with notices logged only; when the program still
// runs `graceMs` later and no other flush has begun meanwhile (the quit
// flushes too), the session went on and notices are shown again. True when
// it saved.
constexpr int kLogoutGraceMs = 60000;
bool flushOnCommitDataRequest(int graceMs = kLogoutGraceMs);

// The millisecond tick the guard measures with; tests may replace it
// (nullptr restores the monotonic clock). Also forgets the last flush.
using FlushClock = qint64 (*)();
void setFlushClockForTest(FlushClock clock);

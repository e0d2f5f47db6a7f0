#pragma once
// What copies cut off in an earlier run (a kill, the exit deadline) left in
// the folders they wrote to: hidden entries that never took their name.
#include <QString>

// The journal of folders that hidden copies were written in:
// <default data root>/copies-in-progress.
QString copyJournalPath();

// Keeps the journal from now on (call once at the start, before any copy)
// and removes, on a thread of Qt's pool, what earlier copies left in the
// folders it names and in the desktop folder. A copy of this run that is
// still being written keeps its hidden entry.
void startCopyLeftoverSweep();

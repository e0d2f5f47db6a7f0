#pragma once
// What copies cut off in an earlier run (a kill, the exit deadline) left in
// the folders they wrote to: hidden entries that never took their name.
#include <QString>

// The journal of folders that hidden copies were written in:
// <default data root>/copies-in-progress.
QString copyJournalPath();

// Keeps the journal from now on (call once at the start, before any copy)
// and, on a thread of Qt's pool, finishes the moves across file systems cut
// off in an earlier run that the journal lists, and removes what earlier
// copies left in the folders it names, in the desktop folder and in the data
// folders (a data move's hidden copy). A copy of this run that is still
// being written keeps its hidden entry. Hidden names it leaves alone (links
// no copy of ours made) and records it does not act on are logged, and what
// a finished move left in its source is told (reportMoveLeftovers).
void startCopyLeftoverSweep();

#pragma once
// Diagnostics log: short English lines, one text file per category in the
// "diag" folder of the data folder. Callers only queue a line (one lock, one
// lookup, one allocation); a background writer formats and appends them.
//
// Switched off by DOVREL_DIAG=0 or DOVREL_DIAG=off (any case).
// Callers prefix their text with their area: "[ui] ", "[config] ", "[dialog] ".
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QMessageLogContext;

// Category numbers; callers may pass the plain number. Any other value
// (negative ones included) goes to "misc.log".
enum class DiagCategory : int {
    Interaction = 0,  // "interaction.log"
    Dialog = 1,       // "dialog.log"
    Ui = 2,           // "ui.log"
    Config = 3,       // "config.log"
    Refresh = 4,      // "refresh.log"
    Topology = 5,     // "topology.log"
    Menu = 6,         // "menu.log"
    DesktopItems = 7, // "desktop-items.log"
    Dpi = 8,          // "dpi.log"
    App = 9,          // "app.log"
};

// Starts the diagnostics log for the data folder `dataRoot` (its "diag"
// subfolder holds the logs): moves the previous run's "*.log" to "*.log.old",
// starts the writer and installs the Qt message handler. A second call while
// initialised does nothing.
void initDiagnostics(const QString &dataRoot);

// Queues one line; any thread, any time. A line logged before the log first
// started in this process (at most 4096 of them) is kept and queued once
// initDiagnostics runs (dropped when diagnostics are off then). Does nothing while
// diagnostics are off or shut down, and for an empty text. At most 200 lines
// per category per second are kept (the rest is counted and reported as
// "[rate] suppressed=N"); the queue holds at most 8192 lines (oldest dropped).
void diagLog(int category, const QString &text);
inline void diagLog(DiagCategory category, const QString &text)
{
    diagLog(static_cast<int>(category), text);
}

// Logs each of `items` (paths, as a start's removals), a few dozen to a line
// each beginning with `head`, so that thousands of them stay within the
// lines a second the log keeps.
void diagLogList(DiagCategory category, const QString &head, const QStringList &items);

// Makes the writer write everything queued and close its files; returns once
// the writer confirms or after 1000 ms.
void flushDiagLog();

// Wakes the writer so that queued lines reach their files soon; false when
// no writer runs.
bool wakeDiagWriter();

// Stops the writer (waiting at most `waitMs`) and restores the previous Qt
// message handler. A writer that does not stop in time is left to finish on
// its own; the process never aborts here.
void shutdownDiagnostics(int waitMs = 3000);

// Tests: the log as a new process finds it, stopped and holding no line
// logged before it started (an earlier case's lines never reach a later
// case's files).
void resetDiagnosticsForTest();

// The diag folder: the data folder followed by "/diag" ("" while no data
// folder was given to initDiagnostics).
QString diagDir();

// The data folder given to initDiagnostics ("" before).
QString diagDataRoot();

// The file name of a category ("misc.log" for unknown values).
const char *diagLogFileName(int category);

// The process-wide Qt message handler: passes every message to the previous
// handler, then logs warnings and worse to the app category, folding repeats
// of one text within 10 s into a count.
void qtMessageToDiag(QtMsgType type, const QMessageLogContext &context, const QString &text);

// The clock of the log: milliseconds since 1970-01-01 UTC. Tests may replace
// it; nullptr restores the system clock.
using DiagClock = qint64 (*)();
void setDiagClock(DiagClock clock);
qint64 diagNowMs();

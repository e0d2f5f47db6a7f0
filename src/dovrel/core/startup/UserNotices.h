#pragma once
// Messages for the user about their data (a store set aside, a database left
// untouched, a save that failed). While the program builds its windows no box
// may run a nested event loop, and while a session ends nobody is there to
// click one. So:
// - during start-up (from holdUserNoticesForStartup until
//   showHeldUserNotices) notices are kept and then shown together in one box
//   that does not hold the caller;
// - at session end (after beginSessionEndNotices) they are only logged;
//   a logout the session manager may still cancel logs them only until it
//   turns out that the session went on;
// - otherwise a caller shows its box itself.
// Every notice is logged to the app diagnostics log as "[notice] " + text (one
// told before the log started is logged once it runs), and one text is shown
// at most once per process. GUI thread only.
#include <functional>

class QString;

// Start-up begins: notices are kept until showHeldUserNotices.
void holdUserNoticesForStartup();

// The event loop runs and the desktop is shown: the kept notices appear in
// one box without a nested event loop; later notices from tellUser appear at
// once the same way.
void showHeldUserNotices();

// The session ends: notices are logged only.
void beginSessionEndNotices();

// The session manager asked for the data before a logout that it may still
// cancel, which it does not announce: notices are logged only, as at session
// end, but when the program still runs `graceMs` later and no other session
// end began meanwhile (the program quits through one), the session went on
// and notices are shown again.
void beginCancellableSessionEndNotices(int graceMs);

// Takes care of `text` when no box may open now (kept during start-up, logged
// at session end) and answers true; false means the caller may show its own
// box now.
bool deferUserNotice(const QString &text);

// Runs `show`, which opens a box of its own for the user (a failure, what a
// move left behind), when a box may open: at once while the program runs;
// during the start it is kept and run once the program is ready, each kept
// one on its own from the event loop, in the order they came; at session end
// it is dropped (what it tells is in the log already). GUI thread; a worker
// hands its box over by a queued call that ends here.
void showWhenBoxesMayOpen(std::function<void()> show);

// The boxes kept so far and not shown yet (for tests).
int heldBoxCount();

// Tells the user `text` once: kept during start-up, logged at session end,
// otherwise shown at once in a box that does not hold the caller. Any thread
// (from another thread the notice is handed to the GUI thread).
void tellUser(const QString &text);

// The texts kept so far and not shown yet (for tests).
int heldUserNoticeCount();

// Back to the state of a fresh process (for tests): shows notices at once,
// has told nothing yet and has no notice box open.
void resetUserNoticesForTest();

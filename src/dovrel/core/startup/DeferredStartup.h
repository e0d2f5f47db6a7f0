#pragma once
// The steps that follow the start with a delay, scheduled just before the
// event loop runs, and the update-healthy signal for the updater.
#include "dovrel/core/startup/StartupRequests.h"

class QSharedMemory;

extern const char *const kUpdateHealthyEventName; // "Local\\Dovrel.UpdateHealthy"

// Schedules, in this order: the desktop shortcut sync (3000 ms), releasing
// the start's memory (10000 ms, unless the settled start did it), setting
// the update-healthy event (10000 ms, when it could be created or opened),
// the requested settings page (800 ms), cleaning window (900 ms), update-done
// notice (3000 ms) and layout reset (2500 ms), the 500 ms command poll (a
// repeating timer owned by the application) and the auto-start tools (1500 ms).
void scheduleDeferredStartup(const StartupRequests &requests, QSharedMemory *channel, bool channelAvailable);

// Creates or opens the update-healthy event (manual reset, not set) and
// keeps it open until the process ends; false when neither worked.
bool openUpdateHealthyEvent();
// Sets the event opened above; false when there is none.
bool setUpdateHealthyEvent();

// Keeps the desktop shortcut in line with "general/create-desktop-icon"
// (default true, written back on first use) and traces the outcome.
void applyDesktopShortcutSetting();

// True from scheduleDeferredStartup until its desktop shortcut sync has run
// (and told the desktop window, IDesktopWindow::DesktopOwnItemsMade): the
// desktop's own items are not all in yet. False in a process that scheduled
// no start.
bool desktopShortcutSyncPending();

// The desktop has painted every item for the first time. Once that, the
// "ready" mark, the desktop shortcut sync and the windows' first places
// (noteStartupFirstPlaces) have happened, the start gives back what only it
// needed, 1 s later (else 20 s after the event loop started): the decoded
// icon pictures the items were made from (each item keeps its own) and the
// heap's free pages.
// GUI thread.
void noteStartupDesktopPainted();

// The desktop's windows stand at their first places beside the items: the
// last step of the start that builds and moves things.
void noteStartupFirstPlaces();

// Ends the start: the first call traces "ready" (which also ends the
// watchdog) and asks the desktop window for its items comparison "startup".
void markReady();

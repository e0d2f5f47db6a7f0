#pragma once
// Waiting for a condition whose progress needs the Qt event loop (see
// support/Wait.h for the rule and for waiting without one).
#include "support/Wait.h"

namespace dvtest {

// Runs the event loop (posted and queued events, timers, sockets and the
// deletes asked for with deleteLater) until `done` holds or `timeoutMs`
// passed. Returns whether `done` held.
bool waitWithEvents(const std::function<bool()> &done, int timeoutMs = kWaitMs);

} // namespace dvtest

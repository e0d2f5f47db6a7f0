#pragma once
// Waiting for a condition in a test. A test never times how long something
// takes: it waits for the condition with a deadline generous enough for a
// machine whose every core is busy, and fails only when the deadline passes.
// Code without a Qt event loop (threads, child processes, files) uses
// waitSleeping; code whose progress needs the Qt event loop (queued signals,
// timers, sockets, deferred deletes) uses waitWithEvents (support/QtWait.h).
#include <functional>

namespace dvtest {

// The deadline a test gives a condition unless it has a reason for another.
constexpr int kWaitMs = 60000;

// Checks `done` until it holds or `timeoutMs` passed, sleeping a few
// milliseconds in between; runs no event loop. Returns whether `done` held.
bool waitSleeping(const std::function<bool()> &done, int timeoutMs = kWaitMs);

} // namespace dvtest

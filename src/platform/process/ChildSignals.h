#pragma once
// For a child just forked by a process with threads, before its exec: every
// signal back at its default action and none blocked, so that nothing of the
// parent's handlers (its crash report, its own end) runs in the copy, and the
// program starts as a fresh one would. Async-signal-safe.
namespace platform {

void resetSignalsForExec();

} // namespace platform

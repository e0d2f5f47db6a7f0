#pragma once
// The end of a test program: after the last test, the process-wide owners of
// threads are stopped (as the programs' own shutdown does) while the
// application still exists, and a worker thread that still runs afterwards,
// or one the application's end found running, fails the program.
namespace dvtest {

// Runs the program's stop steps. Returns `testsResult`, or 1 (with the names of
// the workers on stderr) when a worker is still running.
int stopWorkersBeforeApplicationEnds(int testsResult);
// After the application object is gone: 1 when its end found a worker still
// running, else `result`.
int checkWorkersAfterApplicationEnded(int result);

} // namespace dvtest

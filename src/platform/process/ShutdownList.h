#pragma once
// What a program must stop before its application object goes: the process-wide
// owners of threads (a cache's worker, a book of download threads, a monitor's
// loop) put a stop step here when they first start one, and the program's end
// (main's shutdown, a test program's main) runs the list, newest step first,
// within its exit deadline. Statics never stop threads in their destructors;
// this list is how they are stopped while everything they use still exists.
//
// Beside it, the census of worker threads: every worker class counts the
// threads it holds, so that the end of a program can tell whether one is still
// running when it must not be (see workersRunning). No Qt here.
//
// The list and the census live in storage that is never destroyed: a thread
// that is still running at exit still finds them.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A stop step: asks its threads to end and joins them, waiting up to
// `boundMs` (never longer). True when none of its threads is left.
using ShutdownStep = std::function<bool(int boundMs)>;

// Steps of the log run after every other: the workers may log as they end.
enum class ShutdownPhase { Workers, Log };

// Adds a step named `name` (for the log) and returns its id (never 0).
int addShutdownStep(const std::string &name, ShutdownStep step, ShutdownPhase phase = ShutdownPhase::Workers);
// Takes the step out again (an owner that stops itself earlier); unknown ids
// are ignored.
void removeShutdownStep(int id);

// Runs every step once, newest first, sharing `boundMs` among them (each gets
// what is left of it, at least 1 ms): those of the workers, then, up to
// `last`, those of the log. Steps added while it runs are run too. The steps
// run are taken off the list. Returns true when every step reported its
// threads joined; the names of those that did not go to `unfinished`.
bool runShutdownSteps(int boundMs, std::vector<std::string> *unfinished = nullptr,
                      ShutdownPhase last = ShutdownPhase::Log);
// Steps waiting to run.
int shutdownStepCount();

// The census: a worker thread is counted from its start until it is joined.
// `name` says whose worker it is ("DVIconCache loop").
void workerStarted(const std::string &name);
void workerJoined(const std::string &name);
// Worker threads started and not joined yet, with the names of their kinds
// ("DVIconCache loop x1") in `names` when given.
int workersRunning(std::vector<std::string> *names = nullptr);

// Set by the guard that finds a worker still running when the application
// object is destroyed; the test programs fail when it is set.
void noteWorkerOutlivedApplication();
bool workerOutlivedApplication();

} // namespace platform

/*
 * Turns worker threads left over at the end of a test program into a failing result. The stop
 * steps run first and share one time limit, then the workers still running are counted, and a last
 * check asks whether one outlived the application. The incoming result passes through unchanged
 * unless one of these finds a fault.
 */
#include "support/WorkersAtEnd.h"

#include "platform/process/ShutdownList.h"

#include <cstdio>
#include <string>
#include <vector>

namespace dvtest {

namespace {

// What the steps may take in all: generous, for a machine whose every core is busy.
constexpr int kStopBoundMs = 60000;

} // namespace

int stopWorkersBeforeApplicationEnds(int testsResult)
{
    std::vector<std::string> unfinished;
    if (!platform::runShutdownSteps(kStopBoundMs, &unfinished)) {
        for (const std::string &name : unfinished) {
            std::fprintf(stderr, "[thread] FAULT: the stop of %s did not end its threads\n", name.c_str());
        }
        // Set and not returned at once, so the check below still names the workers that run.
        testsResult = 1;
    }
    std::vector<std::string> names;
    if (platform::workersRunning(&names) > 0) {
        for (const std::string &name : names) {
            std::fprintf(stderr, "[thread] FAULT: still running after the last test: %s\n", name.c_str());
        }
        testsResult = 1;
    }
    return testsResult;
}

int checkWorkersAfterApplicationEnded(int result)
{
    if (platform::workerOutlivedApplication()) {
        std::fprintf(stderr, "[thread] FAULT: a worker thread was still running as the application ended\n");
        return 1;
    }
    return result;
}

} // namespace dvtest

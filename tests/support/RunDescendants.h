#pragma once
// A run that leaves descendants behind, for tests that check that nothing of
// a run outlives its end: a shell that starts two sleepers, one in its own
// process group and one that called setsid (a session, and group, of its
// own), writes their ids to files in a folder, and then waits for them or
// ends at once.
#include "platform/process/ProcessMark.h"
#include "support/Wait.h"

#include <string>
#include <vector>

namespace dvtest {

class RunDescendants {
public:
    explicit RunDescendants(std::string dir);

    // The run's program and arguments ("/bin/sh", "-c", script); with
    // `endAtOnce` the shell ends as soon as both sleepers run.
    std::vector<std::string> command(bool endAtOnce) const;

    // Waits until both sleepers run, the second in a session of its own.
    bool started(int timeoutMs = kWaitMs);
    // Waits until neither sleeper runs any more.
    bool gone(int timeoutMs = kWaitMs) const;

private:
    std::string dir_;
    platform::ProcessMark inGroup_;
    platform::ProcessMark ownSession_;
};

} // namespace dvtest

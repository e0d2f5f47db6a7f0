#include "support/RunDescendants.h"

#include "platform/process/Process.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <unistd.h>

namespace dvtest {

namespace {

// The id written to `path`, once the line is whole; 0 before.
pid_t writtenId(const std::string &path)
{
    const std::string text = readFile(path);
    return !text.empty() && text.back() == '\n' ? pid_t(std::atoi(text.c_str())) : 0;
}

} // namespace

RunDescendants::RunDescendants(std::string dir) : dir_(std::move(dir)) {}

std::vector<std::string> RunDescendants::command(bool endAtOnce) const
{
    const std::string script = "sleep 300 & echo $! > '" + dir_ + "/in-group.pid'; setsid sleep 300 & echo $! > '" +
                               dir_ + "/own-session.pid'; " +
                               (endAtOnce ? "while [ ! -s '" + dir_ + "/seen' ]; do sleep 0.05; done; exit 3"
                                          : std::string("wait"));
    return {"/bin/sh", "-c", script};
}

bool RunDescendants::started(int timeoutMs)
{
    const bool up = waitSleeping(
        [this] {
            const pid_t inGroup = writtenId(dir_ + "/in-group.pid");
            const pid_t ownSession = writtenId(dir_ + "/own-session.pid");
            return inGroup > 0 && ownSession > 0 && ::getsid(ownSession) == ownSession &&
                   platform::markOfProcess(inGroup, inGroup_) && platform::markOfProcess(ownSession, ownSession_);
        },
        timeoutMs);
    // A run that ends at once does so only now, with both sleepers seen.
    writeFile(dir_ + "/seen", "1");
    return up;
}

bool RunDescendants::gone(int timeoutMs) const
{
    return waitSleeping(
        [this] {
            // A zombie nobody reaped (its parent gone) runs no more.
            const auto runs = [](const platform::ProcessMark &mark) {
                return platform::processMarkIsLive(mark) && platform::processExists(mark.pid);
            };
            return !runs(inGroup_) && !runs(ownSession_);
        },
        timeoutMs);
}

} // namespace dvtest

/*
 * Builds the power command and runs it through runAndWait, then folds the start error, the
 * time-out and the exit code into one Error.
 */
#include "platform/process/Power.h"

#include "platform/process/Process.h"

#include <cstdlib>

namespace platform {

namespace {

std::vector<std::string> powerCommand(const char *verb)
{
    const char *configured = std::getenv("DOVREL_POWER_COMMAND");
    const std::string program = configured && *configured ? configured : "systemctl";
    // The configured value is one argument, never split: "tool -x" would name a single program.
    return {program, verb};
}

} // namespace

std::vector<std::string> Power::shutdownCommand()
{
    return powerCommand("poweroff");
}

Error Power::shutdown()
{
    int exitCode = -1;
    const Error err = runAndWait(shutdownCommand(), 30000, exitCode);
    if (err != kOk) {
        return err;
    }
    if (exitCode == kStillActive) {
        return kTimeout;
    }
    return exitCode == 0 ? kOk : kGeneralFailure;
}

} // namespace platform

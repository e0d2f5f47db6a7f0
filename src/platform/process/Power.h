#pragma once
// Shutting the machine down. Every power action runs one configurable
// command: $DOVREL_POWER_COMMAND (a program, looked up in PATH) followed by
// the action's verb, else "systemctl" with it. Nothing is forced: the system
// stops its services as on an ordinary shutdown.
#include "platform/Error.h"

#include <string>
#include <vector>

namespace platform {

class Power {
public:
    // Runs "<command> poweroff" and waits up to 30 s for the command's answer.
    // kOk when it exited with 0; kFileNotFound when the command is missing;
    // kTimeout when it still ran; kGeneralFailure for another exit code.
    static Error shutdown();

    // The argument list shutdown() runs.
    static std::vector<std::string> shutdownCommand();
};

} // namespace platform

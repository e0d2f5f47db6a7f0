#pragma once
// Runs a program with administrator rights and waits for it. An elevated
// process runs it directly; otherwise it goes through pkexec, which asks the
// user through the desktop's authentication agent.
#include "platform/Error.h"

#include <string>
#include <vector>

namespace platform {

// The exit code given when the program still runs after the wait (STILL_ACTIVE).
constexpr int kStillActive = 259;

// Runs `program` with `args` (an argument list, no shell) elevated and waits
// up to `timeoutMs` for it. kOk with `exitCode` set once it ran (kStillActive
// when it still runs after the wait). kCancelled when the user dismissed the
// authentication prompt, kAccessDenied when the elevation was refused,
// kFileNotFound when there is no elevation helper (pkexec) on this machine.
Error runElevated(const std::string &program, const std::vector<std::string> &args, int timeoutMs, int &exitCode);

} // namespace platform

#pragma once
// Runs a program with administrator rights and waits for it. An elevated
// process runs it directly; otherwise it goes through pkexec, which asks the
// user through the desktop's authentication agent.
#include "platform/Error.h"
#include "platform/process/Process.h"

#include <string>
#include <vector>

namespace platform {

// Runs `program` with `args` (an argument list, no shell) elevated and waits
// up to `timeoutMs` for it. kOk with `exitCode` set once it ran (kStillActive
// when it still runs after the wait). kCancelled when the user dismissed the
// authentication prompt, kAccessDenied when the elevation was refused,
// kFileNotFound when there is no elevation helper (pkexec) on this machine.
Error runElevated(const std::string &program, const std::vector<std::string> &args, int timeoutMs, int &exitCode);

// Starts `program` with `args` elevated and detached (it outlives us), in
// `workingDir` when that is not empty. An elevated process starts it directly;
// otherwise pkexec runs it through env (pkexec resets the working folder) and
// setsid --fork, and only pkexec's answer is awaited: kCancelled when the user
// dismissed the prompt, kAccessDenied when it was refused, kFileNotFound when
// there is no pkexec, kPathNotFound when the folder could not be entered.
// Blocks while the prompt is open: call it off the GUI thread.
Error startElevatedDetached(const std::string &program, const std::vector<std::string> &args,
                            const std::string &workingDir);

} // namespace platform

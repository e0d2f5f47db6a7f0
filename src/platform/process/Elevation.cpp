/*
 * Runs programs with administrator rights, directly when the process already has them and through
 * pkexec otherwise. Both entry points insist on an absolute program path and pass an argument
 * list, so no shell interprets it. On the pkexec path they wait with runAndWait() and turn the
 * exit code into an error. The detached start waits only for the launching command, not for the
 * program itself.
 */
#include "platform/process/Elevation.h"

#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <unistd.h>

namespace platform {

namespace {

// pkexec's own exit codes: the prompt was dismissed / authorisation failed.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;
// env's answer when it could not enter the working folder.
constexpr int kEnvCannotRun = 125;

// Gives the first candidate that this user may execute, or an empty string, which both callers
// turn into kFileNotFound.
std::string findPkexec()
{
    // Fixed locations only: the helper must be the system's setuid program.
    for (const char *candidate : {"/usr/bin/pkexec", "/bin/pkexec"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

} // namespace

Error runElevated(const std::string &program, const std::vector<std::string> &args, int timeoutMs, int &exitCode)
{
    // Stays -1 when the function returns before anything is run.
    exitCode = -1;
    if (program.empty() || !isAbsolutePath(program)) {
        return kInvalidParameter;
    }
    std::vector<std::string> argList;
    const bool direct = isElevated();
    if (!direct) {
        const std::string pkexec = findPkexec();
        if (pkexec.empty()) {
            return kFileNotFound;
        }
        argList.push_back(pkexec);
    }
    argList.push_back(program);
    argList.insert(argList.end(), args.begin(), args.end());
    const Error err = runAndWait(argList, timeoutMs, exitCode);
    // Without pkexec, an exit code of 126 or 127 is the program's own result, so it must not be
    // read as an answer to the prompt.
    if (err != kOk || direct) {
        return err;
    }
    if (exitCode == kPkexecDismissed) {
        return kCancelled;
    }
    if (exitCode == kPkexecNotAuthorized) {
        return kAccessDenied;
    }
    return kOk;
}

Error startElevatedDetached(const std::string &program, const std::vector<std::string> &args,
                            const std::string &workingDir)
{
    if (program.empty() || !isAbsolutePath(program)) {
        return kInvalidParameter;
    }
    if (isElevated()) {
        return startDetached(program, args, currentEnvironment(), workingDir);
    }
    const std::string pkexec = findPkexec();
    if (pkexec.empty()) {
        return kFileNotFound;
    }
    // With workingDir "/srv" the command becomes pkexec /usr/bin/env --chdir=/srv /usr/bin/setsid
    // --fork program args. The folder change has to come after pkexec, and setsid gives the
    // program a session of its own.
    std::vector<std::string> argList{pkexec, "/usr/bin/env"};
    if (!workingDir.empty()) {
        argList.push_back("--chdir=" + workingDir);
    }
    argList.insert(argList.end(), {"/usr/bin/setsid", "--fork", program});
    argList.insert(argList.end(), args.begin(), args.end());
    int exitCode = -1;
    // The prompt waits for the user; setsid returns as soon as the program is forked.
    const Error err = runAndWait(argList, 10 * 60 * 1000, exitCode);
    if (err != kOk) {
        return err;
    }
    switch (exitCode) {
    case 0:
    // The command outlasted the ten-minute wait; this counts as success, just as 0 does.
    case kStillActive:
        return kOk;
    case kPkexecDismissed:
        return kCancelled;
    case kPkexecNotAuthorized:
        return kAccessDenied;
    case kEnvCannotRun:
        return kPathNotFound;
    default:
        return kGeneralFailure;
    }
}

} // namespace platform

#include "platform/process/Elevation.h"

#include "platform/process/ExecArgs.h"

#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

// pkexec's own exit codes: the prompt was dismissed / authorisation failed.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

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

Error spawnAndWait(const std::vector<std::string> &argList, int timeoutMs, int &exitCode)
{
    const ExecArray argv(argList);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv.get()[0], nullptr, nullptr, argv.get(), environ);
    if (rc != 0) {
        return fromErrno(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return kOk;
        }
        if (done < 0 && errno != EINTR) {
            exitCode = -1;
            return kOk;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            exitCode = kStillActive; // it goes on running; the caller stops waiting
            return kOk;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

Error runElevated(const std::string &program, const std::vector<std::string> &args, int timeoutMs, int &exitCode)
{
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
    const Error err = spawnAndWait(argList, timeoutMs, exitCode);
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

} // namespace platform

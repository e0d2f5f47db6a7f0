#include "platform/process/WatchedChild.h"

#include "platform/process/ExecArgs.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

Error startWatchedChild(const std::string &program, const std::vector<std::string> &args, const Environment &env,
                        const std::string &workingDir, WatchedChild &out)
{
    out = WatchedChild();
    if (program.empty()) {
        return kInvalidParameter;
    }
    // Everything is built before fork: the child only makes async-signal-safe calls.
    const ExecArray argv = execArgv(program, args);
    const ExecArray envp = execEnvp(env);
    const int output = ::memfd_create("dovrel-child-output", MFD_CLOEXEC);
    if (output < 0) {
        return lastError();
    }
    // The child reports errno of a failed exec through a pipe that a
    // successful exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const Error err = lastError();
        ::close(output);
        return err;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const Error err = lastError();
        ::close(output);
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
        }
        ::dup2(output, 1);
        ::dup2(output, 2);
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            const int err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        ::execve(argv.get()[0], argv.get(), envp.get());
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof err)) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(output);
        return fromErrno(err);
    }
    out.pid = child;
    out.outputFd = output;
    return kOk;
}

WatchedExit waitWatchedChild(const WatchedChild &child, std::size_t maxOutput)
{
    WatchedExit result;
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(child.pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == child.pid) {
        if (WIFSIGNALED(status)) {
            result.exitCode = -1;
            result.signal = WTERMSIG(status);
        } else {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    // Reaped elsewhere (got < 0): how it ended is unknown, and nothing is told.
    if (child.outputFd >= 0) {
        result.output.resize(maxOutput);
        std::size_t have = 0;
        while (have < maxOutput) {
            const ssize_t n = ::pread(child.outputFd, &result.output[have], maxOutput - have, off_t(have));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            have += std::size_t(n);
        }
        result.output.resize(have);
        ::close(child.outputFd);
    }
    return result;
}

} // namespace platform

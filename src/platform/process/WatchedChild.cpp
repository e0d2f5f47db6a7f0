#include "platform/process/WatchedChild.h"

#include "platform/process/RunOrphans.h"

#include "platform/process/ChildSignals.h"
#include "platform/process/ChildStop.h"
#include "platform/process/ExecArgs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// The child's output file: a fixed size, sealed against growing, shrinking
// and further seals. -1 with errno set on failure.
int createOutputFile()
{
    const int fd = ::memfd_create("dovrel-child-output", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    if (::ftruncate(fd, off_t(kWatchedOutputBytes)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Waits for the child's end or for `stopFd` to become readable, whichever
// comes first; true for the child's end (not reaped yet). Where the kernel
// gives no process descriptor, the child's end is looked at ten times a second.
bool waitForEndOrStop(pid_t pid, int stopFd)
{
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        const int n = ::poll(fds, pidFd >= 0 ? 2 : 1, pidFd >= 0 ? -1 : 100);
        if (n < 0 && errno != EINTR) {
            ended = true; // nothing to wait with: the blocking wait follows
            break;
        }
        if (n > 0 && fds[0].revents != 0) {
            break;
        }
        if (pidFd >= 0 ? (n > 0 && fds[1].revents != 0) : childHasEnded(pid)) {
            ended = true;
            break;
        }
    }
    if (pidFd >= 0) {
        ::close(pidFd);
    }
    return ended;
}

// The first bytes the child printed: up to the shared file offset, which
// every write of the child's moved on.
std::string readOutput(int fd, std::size_t maxOutput)
{
    const off_t written = ::lseek(fd, 0, SEEK_CUR);
    const std::size_t limit = std::min({maxOutput, kWatchedOutputBytes, written > 0 ? std::size_t(written) : 0});
    std::string output(limit, '\0');
    std::size_t have = 0;
    while (have < limit) {
        const ssize_t n = ::pread(fd, &output[have], limit - have, off_t(have));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        have += std::size_t(n);
    }
    output.resize(have);
    return output;
}

} // namespace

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
    const int output = createOutputFile();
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
    const pid_t child = forkOwnChild();
    if (child < 0) {
        const Error err = lastError();
        ::close(output);
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        resetSignalsForExec();
        ::setsid();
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
        ownChildReaped(child);
        ::close(output);
        return fromErrno(err);
    }
    out.pid = child;
    out.outputFd = output;
    return kOk;
}

WatchedExit waitWatchedChild(const WatchedChild &child, std::size_t maxOutput, int stopFd)
{
    WatchedExit result;
    if (stopFd >= 0 && !waitForEndOrStop(child.pid, stopFd)) {
        if (child.outputFd >= 0) {
            ::close(child.outputFd);
        }
        return result;
    }
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(child.pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    ownChildReaped(child.pid);
    if (got == child.pid) {
        result.ended = true;
        if (WIFSIGNALED(status)) {
            result.exitCode = -1;
            result.signal = WTERMSIG(status);
        } else {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    // Reaped elsewhere (got < 0): how it ended is unknown, and nothing is told.
    if (child.outputFd >= 0) {
        result.output = readOutput(child.outputFd, maxOutput);
        ::close(child.outputFd);
    }
    return result;
}

} // namespace platform

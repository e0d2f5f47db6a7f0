#include "platform/process/TiedChild.h"

#include "platform/process/RunGuard.h"
#include "platform/process/RunOrphans.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

namespace {

// In the program's process, before its exec.
[[noreturn]] void execProgram(const TiedChildStart &start, int report)
{
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(start.outFd >= 0 ? start.outFd : devnull, 1);
    ::dup2(start.errFd >= 0 ? start.errFd : devnull, 2);
    ::execve(start.program, start.argv, start.envp ? start.envp : environ);
    const int err = errno;
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
}

} // namespace

Error startTiedChild(const TiedChildStart &start, pid_t &pid)
{
    pid = -1;
    if (!start.program || !start.argv) {
        return kInvalidParameter;
    }
    // The program reports errno of a failed start through a pipe that its
    // exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return lastError();
    }
    // The program's environment with the run's tag (RunOrphans.h), built
    // before the fork.
    std::vector<std::string> entries;
    const std::string tag = runTagEntry();
    const std::string tagName = tag.substr(0, tag.find('=') + 1);
    for (char *const *e = start.envp ? start.envp : environ; e && *e; ++e) {
        if (std::string(*e).compare(0, tagName.size(), tagName) != 0) {
            entries.emplace_back(*e);
        }
    }
    entries.push_back(tag);
    std::vector<char *> envp;
    for (std::string &entry : entries) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    TiedChildStart tagged = start;
    tagged.envp = envp.data();
    const pid_t parent = ::getpid();
    const pid_t child = forkOwnChild();
    if (child < 0) {
        const Error err = lastError();
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        ::close(report[0]);
        becomeRunGuard(parent, report[1]);
        execProgram(tagged, report[1]);
    }
    ::close(report[1]);
    // The group exists from here on, whichever of the two runs first.
    ::setpgid(child, child);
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
        return fromErrno(err);
    }
    pid = child;
    return kOk;
}

} // namespace platform

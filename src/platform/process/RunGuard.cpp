#include "platform/process/RunGuard.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Everything below runs in the guard, a fork of a process with threads: only
// system calls, no allocation, no locks.

// The decimal number at `text`, or -1 when there is none.
long readNumber(const char *text, const char *end)
{
    long value = -1;
    for (; text < end && *text >= '0' && *text <= '9'; ++text) {
        value = (value < 0 ? 0 : value * 10) + (*text - '0');
    }
    return value;
}

// The parent of process `pid` from /proc/<pid>/stat, or -1.
long parentOf(long pid)
{
    char path[32] = "/proc/";
    char digits[20];
    int n = 0;
    for (long v = pid; v > 0 && n < int(sizeof digits); v /= 10) {
        digits[n++] = char('0' + v % 10);
    }
    int at = 6;
    while (n > 0) {
        path[at++] = digits[--n];
    }
    const char tail[] = "/stat";
    for (char c : tail) {
        path[at++] = c;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char stat[512];
    const ssize_t got = ::read(fd, stat, sizeof stat);
    ::close(fd);
    if (got <= 0) {
        return -1;
    }
    // "pid (name) S ppid ...": the name may hold blanks and parentheses.
    const char *end = stat + got;
    const char *close = nullptr;
    for (const char *p = stat; p < end; ++p) {
        if (*p == ')') {
            close = p;
        }
    }
    if (!close || end - close < 5) {
        return -1;
    }
    return readNumber(close + 4, end);
}

// Sends SIGKILL to every child of this process; true when it found any.
bool killChildren()
{
    struct Entry {
        std::uint64_t ino;
        std::int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    const long self = long(::getpid());
    bool found = false;
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const Entry *>(buffer + at);
            at += entry->reclen;
            const char *name = entry->name;
            const char *nameEnd = name;
            while (*nameEnd) {
                ++nameEnd;
            }
            const long pid = readNumber(name, nameEnd);
            if (pid > 0 && pid != self && parentOf(pid) == self) {
                ::kill(pid_t(pid), SIGKILL);
                found = true;
            }
        }
    }
    ::close(dir);
    return found;
}

// Ends every process below the guard: its children are killed, and what
// each leaves comes to the guard (a subreaper) and is killed the next round,
// until the guard has no child left.
void endEverythingBelow()
{
    for (;;) {
        const bool found = killChildren();
        int reaped = 0;
        const pid_t done = ::waitpid(-1, &reaped, found ? 0 : WNOHANG);
        if (done < 0 && errno == ECHILD) {
            return;
        }
        if (done == 0) { // a child not listed yet (just adopted): look again shortly
            const timespec pause{0, 5 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
}

// SIGTERM, sent by whoever ends the run or by the kernel when the parent's
// thread is gone: everything below goes, then the guard and its group.
void onEnd(int)
{
    endEverythingBelow();
    ::kill(0, SIGKILL);
    ::_exit(128 + SIGKILL);
}

void setHandler(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void closeAllDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 0u, ~0u, 0u) == 0) {
        return;
    }
#endif
    for (int fd = 0; fd < 65536; ++fd) {
        ::close(fd);
    }
}

// Exits as the program did.
[[noreturn]] void exitAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        setHandler(sig, SIG_DFL);
        ::kill(::getpid(), sig);
        ::_exit(128 + sig);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

} // namespace

void becomeRunGuard(pid_t parent, int reportFd)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The parent's handlers (its crash report, its own end) are not the
    // guard's, nor the program's.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            setHandler(sig, SIG_DFL);
        }
    }
    setHandler(SIGTERM, onEnd);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        onEnd(0); // the parent went before the request took hold
    }
    const pid_t guard = ::getpid();
    const pid_t program = ::fork();
    if (program < 0) {
        const int err = errno;
        if (reportFd >= 0) {
            (void)!::write(reportFd, &err, sizeof err);
        }
        ::_exit(127);
    }
    if (program == 0) {
        setHandler(SIGTERM, SIG_DFL);
        // The program ends with its guard however the guard ends: a SIGKILL
        // of the guard alone skips the guard's own end of everything below
        // it. Checked once the request holds, as the guard checks its own.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != guard) {
            ::_exit(127);
        }
        return;
    }
    closeAllDescriptors();
    int status = 0;
    for (;;) {
        int reaped = 0;
        const pid_t done = ::waitpid(-1, &reaped, 0);
        if (done == program) {
            status = reaped;
            break;
        }
        if (done < 0 && errno != EINTR) {
            status = 127 << 8; // cannot happen: the program is a child until reaped
            break;
        }
        // An orphan below that ended by itself: reaped, nothing more.
    }
    endEverythingBelow();
    exitAs(status);
}

} // namespace platform

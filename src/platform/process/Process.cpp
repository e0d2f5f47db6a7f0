/*
 * Answers questions about processes and users from /proc and the password database, and starts
 * programs in two ways. runAndWait keeps the program as a direct child and polls for its end,
 * while startDetachedWith forks twice so that the program is no child of the caller, and learns
 * through a pipe whether the exec worked. startDetached and startDetachedAs are thin fronts for it
 * that differ in the identity and in where output goes. waitForPid also serves processes that are
 * not children; without a pidfd it falls back to polling processExists.
 */
#include "platform/process/Process.h"

#include "platform/process/RunOrphans.h"

#include "platform/process/ChildSignals.h"
#include "platform/process/ExecArgs.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <chrono>
#include <unistd.h>

extern char **environ;

namespace platform {

std::string programFileName(Program program)
{
    switch (program) {
    case Program::Desktop: return "dovrel64";
    case Program::Updater: return "dvupdate";
    case Program::Service: return "dovrel_svc";
    case Program::Saver: return "Glimra";
    }
    return std::string();
}

std::string nativeProgramName(const std::string &windowsName)
{
    std::string lower = windowsName;
    // Only this copy is lowered, so an unknown name keeps its own case. tolower is undefined for
    // negative values, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "dovrel64.exe" || lower == "dovrel64") {
        return programFileName(Program::Desktop);
    }
    if (lower == "dvupdate.exe" || lower == "dvupdate") {
        return programFileName(Program::Updater);
    }
    if (lower == "dovrel_svc.exe" || lower == "dovrel_svc") {
        return programFileName(Program::Service);
    }
    if (lower == "glimra.scr" || lower == "glimra.exe" || lower == "glimra") {
        return programFileName(Program::Saver);
    }
    return windowsName;
}

std::string executablePathOf(pid_t pid)
{
    char buf[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink adds no terminator, so n alone bounds the string. It fails for a process that is
    // gone or that this user may not inspect.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) {
        return std::string();
    }
    std::string path(buf, size_t(n));
    // A replaced binary reads as "/path (deleted)".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

std::vector<pid_t> listProcessIds()
{
    std::vector<pid_t> pids;
    DIR *proc = ::opendir("/proc");
    if (!proc) {
        return pids;
    }
    while (const dirent *ent = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(ent->d_name, &end, 10);
        // Keeps names that are a number to the last character: "4242" passes, "self" parses as 0
        // and is dropped. The list is a snapshot, so an id may be gone by the time it is used.
        if (pid > 0 && end && *end == 0) {
            pids.push_back(pid_t(pid));
        }
    }
    ::closedir(proc);
    return pids;
}

std::string ownExecutablePath()
{
    return executablePathOf(::getpid());
}

std::string programIconPath(const std::string &programPath)
{
    const std::string icon = joinPath(parentPath(programPath), "dovrel.png");
    return isRegularFile(icon) ? icon : programPath;
}

bool isElevated()
{
    return ::geteuid() == 0;
}

std::string currentUserName()
{
    if (const passwd *pw = ::getpwuid(::geteuid())) {
        return pw->pw_name;
    }
    return std::to_string(::geteuid());
}

bool processExists(pid_t pid)
{
    if (pid <= 0) {
        return false;
    }
    // Signal 0 sends nothing and only checks the target. EPERM means the process exists but
    // belongs to somebody else, so it does not count as absent.
    if (::kill(pid, 0) != 0 && errno != EPERM) {
        return false;
    }
    // A process that has ended but was not reaped yet (a zombie) no longer runs.
    char buf[512];
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
    // kill has already found the process, so an unreadable stat file leaves the answer at true.
    if (fd < 0) {
        return true;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) {
        return true;
    }
    buf[n] = 0;
    // The name may itself hold ")", so the last one counts: in "42 (a) b) Z 1" it is followed by "
    // Z", a zombie, and the answer is false.
    const char *paren = std::strrchr(buf, ')');
    return !(paren && paren[1] == ' ' && (paren[2] == 'Z' || paren[2] == 'X'));
}

Error waitForPid(pid_t pid, int timeoutMs)
{
    if (pid <= 0) {
        return kInvalidParameter;
    }
#ifdef SYS_pidfd_open
    // A pidfd turns readable when its process ends, so poll can wait for a process that is not our
    // child, without reaping it.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // A signal may interrupt the wait any number of times (the start-up
        // watchdog samples the GUI thread): each retry waits only for what is
        // left before one fixed deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pollfd pfd{fd, POLLIN, 0};
        int rc;
        for (;;) {
            int waitMs = -1;
            if (timeoutMs >= 0) {
                const auto left = deadline - std::chrono::steady_clock::now();
                // Rounded up so that the wait never ends before the deadline.
                waitMs = int(std::max<long long>(
                    0, (std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 999) / 1000));
            }
            rc = ::poll(&pfd, 1, waitMs);
            if (rc >= 0 || errno != EINTR) {
                break;
            }
        }
        ::close(fd);
        return rc > 0 ? kOk : kTimeout;
    }
    // ESRCH means the process is already gone, which counts as ended. Other failures, such as a
    // kernel without this call, go on to the polling below.
    if (errno == ESRCH) {
        return kOk;
    }
#endif
    // Fallback: poll for the process's existence.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (processExists(pid)) {
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
            return kTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return kOk;
}

Environment currentEnvironment()
{
    Environment env;
    for (char **e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        // The first "=" splits the entry, so "A=b=c" gives A the value "b=c". Entries without a
        // name are dropped, and of two with the same name the later one wins.
        if (eq != std::string::npos && eq > 0) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    return env;
}

Error runAndWait(const std::vector<std::string> &argList, int timeoutMs, int &exitCode)
{
    exitCode = -1;
    if (argList.empty() || argList.front().empty()) {
        return kInvalidParameter;
    }
    const ExecArray argv(argList);
    pid_t pid = 0;
    int rc = 0;
    {
        OwnChildStart own;
        // posix_spawnp returns the error number instead of setting errno, hence fromErrno(rc)
        // below. The new id goes to own while it is still in scope, with 0 standing for a failed
        // start.
        rc = ::posix_spawnp(&pid, argv.get()[0], nullptr, nullptr, argv.get(), environ);
        own.started(rc == 0 ? pid : 0);
    }
    if (rc != 0) {
        return fromErrno(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG leaves the deadline to this loop. The child is asked before the clock, so one
        // that has already ended is reported with its exit code even when the time is up.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ownChildReaped(pid);
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return kOk;
        }
        if (done < 0 && errno != EINTR) {
            ownChildReaped(pid);
            return kOk;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // It goes on running; the caller stops waiting, and the reaper
            // (where there is one) reaps it when it ends.
            ownChildReaped(pid);
            // 259 cannot be mistaken for a real exit code, since WEXITSTATUS yields 0 to 255.
            exitCode = kStillActive;
            return kOk;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

Error startDetachedWith(const ProcessIdentity *identity, bool nullStreams, const std::string &program,
                        const std::vector<std::string> &args, const Environment &env, const std::string &workingDir,
                        pid_t *pidOut)
{
    if (program.empty()) {
        return kInvalidParameter;
    }
    // Everything is built before fork: the children only make async-signal-safe calls.
    const ExecArray argv = execArgv(program, args);
    const ExecArray envp = execEnvp(env);

    // The grandchild reports its pid, or errno of a failed exec, through a pipe.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return lastError();
    }
    const pid_t child = forkOwnChild();
    if (child < 0) {
        const Error err = lastError();
        ::close(report[0]);
        ::close(report[1]);
        return err;
    }
    if (child == 0) {
        ::close(report[0]);
        // Nothing here waits on anything: this copy only forks and ends.
        resetSignalsForExec();
        ::setsid();
        // Once the middle child exits, the grandchild passes to init or a subreaper, so the caller
        // has no zombie to reap. Not being the session leader, it also cannot gain a controlling
        // terminal just by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            // Each message is two ints: a positive first one is the program's id, while -1 says
            // that the second holds an errno.
            int msg[2] = {int(grandchild), 0};
            if (grandchild < 0) {
                msg[0] = -1;
                msg[1] = errno;
            }
            (void)!::write(report[1], msg, sizeof msg);
            ::_exit(0);
        }
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            if (nullStreams) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
        }
        // The order matters: after setuid to an ordinary user the process may no longer change its
        // groups or gid. A failure ends the child, so the program does not run under the wrong
        // identity.
        if (identity && (::setgroups(identity->groups.size(), identity->groups.data()) != 0 ||
                         ::setgid(identity->gid) != 0 || ::setuid(identity->uid) != 0)) {
            int msg[2] = {-1, errno};
            (void)!::write(report[1], msg, sizeof msg);
            ::_exit(127);
        }
        // Done after the change of identity, so the folder is entered with the rights of the new
        // user. An empty workingDir keeps the caller's folder.
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            int msg[2] = {-1, errno};
            (void)!::write(report[1], msg, sizeof msg);
            ::_exit(127);
        }
        ::execve(argv.get()[0], argv.get(), envp.get());
        // Reached only when execve failed. Unlike runAndWait's start, execve does not search PATH,
        // so the program has to be given as a path.
        int msg[2] = {-1, errno};
        (void)!::write(report[1], msg, sizeof msg);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Waits for the middle child only, which ends right after its fork, so this does not last as
    // long as the program.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ownChildReaped(child);
    // First message: the grandchild's pid. Second (only on failure): exec's errno.
    int msg[2] = {0, 0};
    // Both messages are far below PIPE_BUF, so they never mix. If the grandchild fails before the
    // middle child has written, its -1 message arrives first and is taken as the error here.
    ssize_t n = ::read(report[0], msg, sizeof msg);
    Error err = kOk;
    pid_t started = 0;
    if (n != ssize_t(sizeof msg) || msg[0] < 0) {
        err = n == ssize_t(sizeof msg) ? fromErrno(msg[1]) : kGeneralFailure;
    } else {
        started = pid_t(msg[0]);
        // This process has to close its own write end before this read: end of file comes only
        // when no copy is open, and a good start would otherwise block here.
        int fail[2] = {0, 0};
        n = ::read(report[0], fail, sizeof fail); // EOF once exec succeeded (close-on-exec)
        if (n == ssize_t(sizeof fail) && fail[0] < 0) {
            err = fromErrno(fail[1]);
        }
    }
    ::close(report[0]);
    if (err == kOk && pidOut) {
        *pidOut = started;
    }
    return err;
}

} // namespace

Error startDetached(const std::string &program, const std::vector<std::string> &args, const Environment &env,
                    const std::string &workingDir, pid_t *pidOut)
{
    return startDetachedWith(nullptr, false, program, args, env, workingDir, pidOut);
}

Error startDetachedAs(const ProcessIdentity *identity, const std::string &program,
                      const std::vector<std::string> &args, const Environment &env, const std::string &workingDir,
                      pid_t *pidOut)
{
    return startDetachedWith(identity, true, program, args, env, workingDir, pidOut);
}

bool identityOfUser(uid_t uid, ProcessIdentity &out)
{
    const passwd *pw = ::getpwuid(uid);
    if (!pw) {
        return false;
    }
    out.uid = uid;
    out.gid = pw->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // Returns -1 when the array is too small and puts the needed size in count: for a user in 40
    // groups the first call sets count to 40, and the second fills the enlarged array.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        ::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count);
    }
    groups.resize(std::size_t(std::max(count, 0)));
    out.groups = groups;
    return true;
}

} // namespace platform

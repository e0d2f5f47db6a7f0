/*
 * Starts programs for tests in two ways. The service functions spawn dovrel_svc in the background,
 * wait until its socket appears and later end it with SIGTERM. runChild instead forks, feeds the
 * child's stdin, collects stdout and stderr through pipes until both close or the time runs out,
 * and then reaps the child to fill a ChildResult. A caller of the service functions owns the
 * returned id and has to pass it to stopServiceRun, or the child stays behind.
 */
#include "support/ChildProcess.h"

#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "platform/process/ChildSignals.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;


namespace dvtest {

std::string builtProgram(const std::string &name)
{
    return binDir() + "/" + name;
}

pid_t spawnServiceRun()
{
    // Local strings rather than literals, because posix_spawn takes its arguments as pointers to
    // non-const char.
    std::string program = builtProgram("dovrel_svc");
    std::string verb = "run";
    char *argv[] = {program.data(), verb.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno, so anything but 0 means there
    // is no child.
    return spawned == 0 ? pid : 0;
}

pid_t startServiceRun(TestEnv &env, const std::string &socketPath)
{
    // These come before the spawn, which hands the child environ as it stands at that moment.
    env.setVar("ProgramData", env.root() + "/programdata");
    env.setVar("SystemRoot", env.root() + "/windows");
    const pid_t pid = spawnServiceRun();
    if (pid == 0) {
        return 0;
    }
    struct stat st {};
    for (int i = 0; i < 2400; ++i) { // a minute at most
        // Only a socket at the path counts as ready, not a plain file or folder; no connection is
        // tried.
        if (::stat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    stopServiceRun(pid);
    return 0;
}

void stopServiceRun(pid_t pid)
{
    // The guard matters beyond the 0 of a failed start: kill with 0 would signal the test's own
    // process group, and with -1 nearly every process it may reach.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const ChildOptions &options)
{
    ChildResult result;

    // Everything the child needs is built before fork: after fork only
    // async-signal-safe calls are made.
    platform::Environment envMap = platform::currentEnvironment();
    // Extras are applied first and removals second, so a name in both lists ends up unset.
    for (const auto &kv : options.env) {
        envMap[kv.first] = kv.second;
    }
    for (const auto &name : options.unsetEnv) {
        envMap.erase(name);
    }
    const platform::ExecArray envp = platform::execEnvp(envMap);
    const platform::ExecArray argv = platform::execArgv(program, args);

    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the parent's pipe ends out of the new program. If the child kept the
    // write end of its own stdin, it would never see end of file. The copies dup2 makes on 0, 1
    // and 2 don't carry the flag and stay open.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = "pipe failed";
        return result;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.err = "fork failed";
        return result;
    }
    if (pid == 0) {
        // The test runs with broken pipes ignored; the program under test
        // starts with every signal at its default, as from a shell.
        platform::resetSignalsForExec();
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::setpgid(0, 0);
        if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) {
            ::_exit(126);
        }
        if (options.uid >= 0) {
            const gid_t gid = options.gid >= 0 ? gid_t(options.gid) : gid_t(options.uid);
            // Groups go first and the user id last: once root is given up, the process may no
            // longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid_t(options.uid), uid_t(options.uid), uid_t(options.uid)) != 0) {
                ::_exit(125);
            }
        }
        ::execve(argv.get()[0], argv.get(), envp.get());
        ::_exit(127);
    }

    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    // Feed stdin (small inputs; a large one would need polling too).
    if (!options.input.empty()) {
        const char *p = options.input.data();
        size_t left = options.input.size();
        while (left > 0) {
            ssize_t n = ::write(inPipe[1], p, left);
            // A child that exits or closes stdin early makes the write fail; the rest of the input
            // is dropped and its output is still collected.
            if (n <= 0) {
                break;
            }
            p += n;
            left -= size_t(n);
        }
    }
    ::close(inPipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    bool outOpen = true, errOpen = true;
    char buf[8192];
    while (outOpen || errOpen) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // The child leads a process group of its own, so the negative id also reaches programs
            // it started. The second kill covers a child that has not got as far as setpgid.
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            break;
        }
        const int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        // poll skips an entry whose descriptor is -1. Without that, a stream already closed would
        // report a hang-up at once each time and the loop would spin until the other one ends.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        const int rc = ::poll(fds, 2, waitMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            // A hang-up may come with data still in the pipe, so the stream counts as closed only
            // when read returns 0 or an error.
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, size_t(n));
            } else {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);

    int status = 0;
    // Reaped after a time-out as well, so no zombie stays; a killed child then shows signal 9 and
    // keeps exitCode at -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace dvtest

#pragma once
// Runs a program as a child with the current (test) environment plus extras,
// and captures its exit code, stdout and stderr.
#include <map>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dvtest {

struct ChildResult {
    int exitCode = -1;     // exit status, or -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, if any
    bool timedOut = false; // killed after the time-out
    std::string out;
    std::string err;
};

struct ChildOptions {
    std::map<std::string, std::string> env; // set on top of the current environment
    std::vector<std::string> unsetEnv;      // removed from the child's environment
    std::string input;                      // written to the child's stdin
    std::string workingDir;
    int timeoutMs = 60000;
    int uid = -1; // run under this uid/gid (needs root), e.g. 65534
    int gid = -1;
};

// Runs `body` in a forked process of its own (the next start, or another
// program, that shares nothing of this one's state but what is on disk) and
// gives its exit code, or 128 + the signal that ended it.
template <typename Body>
int inForkedProcess(Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Full path of one of the programs this build made (dovrel64, dvupdate, dovrel_svc, Glimra).
std::string builtProgram(const std::string &name);

ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const ChildOptions &options = ChildOptions());

class TestEnv;

// Starts the built `dovrel_svc run` in the current environment with its
// standard output on /dev/null, without waiting for it; the child's id, 0 when
// it could not start.
pid_t spawnServiceRun();

// Starts the built `dovrel_svc run` (standard output on /dev/null, program
// data and system folders inside the environment) and waits up to 5 s for
// its socket at `socketPath`. The child's id, or 0 when it did not come up
// (the child is ended then).
pid_t startServiceRun(TestEnv &env, const std::string &socketPath);

// Ends a child of startServiceRun (SIGTERM, then waits); nothing for 0.
void stopServiceRun(pid_t pid);

} // namespace dvtest

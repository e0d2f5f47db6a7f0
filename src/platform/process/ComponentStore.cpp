/*
 * Runs the Dism program from a Windows directory's System32 folder and reports how it ended and
 * what it printed. run() sends both output streams to one temporary file and reads it only after
 * waitForChild returns, so the child cannot stall on a full pipe while nobody reads.
 */
#include "platform/process/ComponentStore.h"

#include "platform/Clock.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/ChildStop.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/TiedChild.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kMaxOutput = 4u * 1024u * 1024u;
constexpr int kKillWaitMs = 5000;
// An exit status keeps only eight bits: 3010 arrives as 194 (3010 - 11 * 256), and exitCodeOf
// turns 194 back into 3010.
constexpr int kRebootRequiredLowByte = 3010 & 0xFF;

std::uint32_t exitCodeOf(int status)
{
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return code == kRebootRequiredLowByte ? 3010u : std::uint32_t(code);
    }
    // A death by signal is reported as a shell does it: signal 9 gives 137.
    return WIFSIGNALED(status) ? 128u + std::uint32_t(WTERMSIG(status)) : 1u;
}

} // namespace

ComponentStore::ComponentStore(const std::string &windowsDir)
    : tool_(joinPath(joinPath(windowsDir, "System32"), "Dism"))
{
}

bool ComponentStore::available() const
{
    return isRegularFile(tool_) && ::access(tool_.c_str(), X_OK) == 0;
}

Error ComponentStore::run(const std::vector<std::string> &args, int timeoutMs, ComponentStoreRun &run) const
{
    run = ComponentStoreRun();
    if (!available()) {
        return kNotSupported;
    }
    std::string tmpl = joinPath(tempDir(), "dvdXXXXXX");
    const int out = ::mkstemp(tmpl.data());
    if (out < 0) {
        return lastError();
    }
    ::fcntl(out, F_SETFD, FD_CLOEXEC);
    // In a group of its own, killed as a whole, and ended with this process
    // however this process ends.
    const ExecArray argv = execArgv(tool_, args);
    TiedChildStart start;
    start.program = tool_.c_str();
    start.argv = argv.get();
    start.outFd = out;
    start.errFd = out;
    pid_t pid = -1;
    const Error started = startTiedChild(start, pid);
    ::close(out);
    if (started != kOk) {
        ::unlink(tmpl.c_str());
        return started;
    }
    run.started = true;
    int status = 0;
    const ChildWait ended = waitForChild(pid, true, timeoutMs, status, kKillWaitMs);
    run.completed = ended == ChildWait::Exited;
    run.stopped = ended == ChildWait::Stopped;
    // The status stays 0 after a timeout or a stop, so exitCode is 0 then as well; it means
    // something only when completed is true.
    run.exitCode = exitCodeOf(status);
    // Output that cannot be read is left empty and does not make the run fail.
    if (readWholeFile(tmpl, run.output, kMaxOutput) != kOk) {
        run.output.clear();
    }
    ::unlink(tmpl.c_str());
    return kOk;
}

} // namespace platform

/*
 * Runs the desktop program as a forked child and reads back how it ended and what it logged.
 * start() sets the pid that signalling and waiting depend on, and waitStatus() notes when the
 * child has been collected, after which its pid is left alone. waitReady() polls the live trace
 * through liveTrace() and tracePhases(). The log readers work on plain text and need no running
 * program.
 */
#include "RunningProgram.h"

#include <regex>

#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dvtest {

RunningProgram::~RunningProgram()
{
    // Once collected, the pid may belong to another process, so it must not be killed. The wait
    // after the kill leaves no zombie.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool RunningProgram::start(const std::vector<std::string> &args, const std::string &logPath,
                           const std::map<std::string, std::string> &extraEnv)
{
    platform::Environment envMap = platform::currentEnvironment();
    envMap["QT_QPA_PLATFORM"] = "offscreen";
    // Applied last, so a test can replace the offscreen platform, for example with xcb.
    for (const auto &kv : extraEnv) {
        envMap[kv.first] = kv.second;
    }
    // Both arrays are built before the fork, since a child forked from a threaded process should
    // not allocate before execve.
    const platform::ExecArray envp = platform::execEnvp(envMap);
    const std::string program = builtProgram("dovrel64");
    const platform::ExecArray argv = platform::execArgv(program, args);

    // The close-on-exec flag is not copied by dup2, so the program keeps only descriptors 1 and 2.
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(program.c_str(), argv.get(), envp.get());
        ::_exit(127);
    }
    if (out >= 0) {
        ::close(out);
    }
    reaped_ = false;
    // True means only that the fork worked; a failed execve shows later as exit code 127.
    return pid_ > 0;
}

bool RunningProgram::signal(int sig)
{
    // Without the pid check, kill(-1) would signal every process the user may reach.
    return pid_ > 0 && !reaped_ && ::kill(pid_, sig) == 0;
}

bool RunningProgram::waitStatus(int timeoutMs, int &status)
{
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    const bool ended = dvtest::waitSleeping(
        [&] {
            return ::waitpid(pid_, &status, WNOHANG) == pid_;
        },
        timeoutMs);
    // A timeout leaves the child waitable again. After success further waits return false at once,
    // so one ending can be read by waitExit() or waitEndSignal(), not both.
    reaped_ = ended;
    return ended;
}

int RunningProgram::waitExit(int timeoutMs)
{
    int status = 0;
    if (!waitStatus(timeoutMs, status)) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunningProgram::waitEndSignal(int timeoutMs)
{
    int status = 0;
    if (!waitStatus(timeoutMs, status)) {
        return -1;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int noticeLinesNaming(const std::string &logText, const std::string &text)
{
    std::istringstream in(logText);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // Adds 0 or 1 per line, so a line containing the text twice counts once.
        count += line.find("[notice]") != std::string::npos && line.find(text) != std::string::npos;
    }
    return count;
}

std::vector<std::string> tracePhases(const std::string &traceText)
{
    std::vector<std::string> phases;
    std::istringstream in(traceText);
    std::string line;
    while (std::getline(in, line)) {
        // Trace lines end in CR LF; a line without its carriage return is not one.
        if (line.empty() || line.back() != '\r') {
            continue;
        }
        line.pop_back();
        const std::size_t tid = line.find("[tid ");
        if (line.rfind("[", 0) != 0 || tid == std::string::npos) {
            continue;
        }
        // Searching from the thread column skips earlier brackets: "[5] [tid 7] ready" gives
        // "ready".
        const std::size_t close = line.find("] ", tid);
        if (close != std::string::npos) {
            phases.push_back(line.substr(close + 2));
        }
    }
    return phases;
}

bool RunningProgram::waitReady(int timeoutMs) const
{
    return waitSleeping(
        [this] {
            const std::vector<std::string> phases = tracePhases(liveTrace(pid_));
            return std::find(phases.begin(), phases.end(), "ready") != phases.end();
        },
        timeoutMs);
}

std::string liveTrace(pid_t pid)
{
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = ::opendir(fdDir.c_str());
    if (!dir) {
        return std::string();
    }
    std::string text;
    while (dirent *entry = ::readdir(dir)) {
        const std::string link = fdDir + "/" + entry->d_name;
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        const std::string path(target, static_cast<std::size_t>(n));
        // A search rather than an end comparison, because Linux appends " (deleted)" to the link
        // of a removed file.
        if (path.find("/startup.log") == std::string::npos && path.find("/startup-prev.log") == std::string::npos) {
            continue;
        }
        // While a start opens its trace it also holds its predecessor's for
        // a moment: only the file whose header names this process is its own.
        const std::string candidate = readFile(link);
        const std::size_t header = candidate.find("\r\n");
        const std::size_t own = candidate.find(" pid=" + std::to_string(pid) + " ");
        // The pid must stand within the first two lines. The spaces around it keep pid 12 from
        // matching 123.
        if (header != std::string::npos && own != std::string::npos && own < candidate.find("\r\n", header + 2)) {
            text = candidate;
            break;
        }
    }
    ::closedir(dir);
    return text;
}

std::vector<FitPassWindow> lastFitPass(const std::string &logText)
{
    // "[fit] A want=1 2 user=1 b -> -5,10 300x200" gives class A at -5,10, sized 300 by 200,
    // placed by the user.
    static const std::regex window(R"(\[fit\] (\S+) want=\S+ \S+ user=(\d) .* -> (-?\d+),(-?\d+) (\d+)x(\d+)$)");
    std::vector<FitPassWindow> pass;
    std::size_t at = 0;
    while (at < logText.size()) {
        std::size_t end = logText.find('\n', at);
        if (end == std::string::npos) {
            end = logText.size();
        }
        std::string line = logText.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Each areas line discards the windows gathered so far, so only those after the last one
        // remain.
        if (line.find("[fit] areas ") != std::string::npos) {
            pass.clear();
            continue;
        }
        std::smatch m;
        if (std::regex_search(line, m, window)) {
            pass.push_back({m[1].str(), std::stoi(m[3].str()), std::stoi(m[4].str()), std::stoi(m[5].str()),
                            std::stoi(m[6].str()), m[2].str() == "1"});
        }
    }
    return pass;
}

} // namespace dvtest

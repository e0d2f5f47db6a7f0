#pragma once
// The desktop program started in the background for a process test, in the
// test's private environment with the offscreen platform, plus helpers that
// read what it leaves in its data folder.
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dvtest {

class RunningProgram {
public:
    RunningProgram() = default;
    ~RunningProgram(); // kills a program still running
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // Starts dovrel64 with the arguments; output goes to `logPath`.
    bool start(const std::vector<std::string> &args, const std::string &logPath,
               const std::map<std::string, std::string> &extraEnv = {});
    pid_t pid() const { return pid_; }

    bool signal(int sig);
    // The exit code, or -1 when it did not exit normally within `timeoutMs`
    // (or ended by a signal).
    int waitExit(int timeoutMs);
    // The signal that ended the program within `timeoutMs`, 0 when it exited
    // on its own, -1 when it still runs.
    int waitEndSignal(int timeoutMs);
    // True once the program's start-up trace says "ready" (its windows are
    // up and the start's notices shown), within `timeoutMs`.
    bool waitReady(int timeoutMs = 60000) const;

private:
    bool waitStatus(int timeoutMs, int &status);

    pid_t pid_ = -1;
    bool reaped_ = false;
};

// The phase texts of a start-up trace, in order (the text after the thread
// column); lines that do not end in CR LF are not counted.
std::vector<std::string> tracePhases(const std::string &traceText);

// How many notices of a diagnostics log's text (its "[notice]" lines)
// contain `text`.
int noticeLinesNaming(const std::string &logText, const std::string &text);

// The start-up trace the running process writes to, read through its open
// file (wherever the file has been moved since); "" while it has none of its
// own (a predecessor's trace it holds open for a moment is not its own).
std::string liveTrace(pid_t pid);

// Where the windows stand after the last pass of the one fitting that a
// diagnostics log's text tells of (its "[fit] <class> want=… -> x,y WxH"
// lines after the last "[fit] areas" line), by class name; a class with
// several windows has the topmost one's. Empty without such a pass.
struct FitPassWindow {
    std::string cls;
    int x = 0, y = 0, width = 0, height = 0;
    bool byUser = false;
};
std::vector<FitPassWindow> lastFitPass(const std::string &logText);

} // namespace dvtest

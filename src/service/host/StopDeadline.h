#pragma once
// The bound of the service's stop: SIGTERM (or the console's Ctrl+C) ends
// the process within 4 s whatever runs. The pipe server ends its connections
// within 3 s; should the stop itself hang past its bound (a thread holding
// what the stop waits for), a thread of the stop's own ends the process.
// Connection threads still running once the stop is over end with the
// process too: the host is never destroyed under them.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// How long the stop may take in all before the process is ended.
constexpr int kServiceStopBoundMs = 3600;

// Ends the service process at once with exit code 0, after one WARN line
// saying `why` (a line the log cannot take within 2 s is given up: the
// process then ends by SIGALRM). Nothing is destroyed first.
[[noreturn]] void EndServiceProcess(const char *why);

// While it lives, ends the process when `boundMs` pass (EndServiceProcess,
// or `end` when given).
class StopDeadline {
public:
    explicit StopDeadline(int boundMs = kServiceStopBoundMs, std::function<void()> end = nullptr);
    ~StopDeadline();
    StopDeadline(const StopDeadline &) = delete;
    StopDeadline &operator=(const StopDeadline &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::thread thread_;
};

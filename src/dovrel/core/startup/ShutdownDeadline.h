#pragma once
// Ends the process when the orderly shutdown that SIGTERM asks for does not
// begin in time (a GUI thread stuck in a call never gets back to the event
// loop that would run it) or does not end in time (a join or a save that
// hangs): a session end must still be able to stop the program. A thread of its own keeps the time; the signal handler only wakes
// it. The stores are written atomically, so ending the process leaves no file
// half-written.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

class ShutdownDeadline {
public:
    // Ends the process; `why` says what was waited for. The default writes
    // `why` to the start-up trace and the diagnostics log and ends the process
    // as SIGTERM's default action does.
    using EndAction = std::function<void(const std::string &why)>;

    // The whole exit, from SIGTERM to this object's end, may take this long.
    static constexpr int kDefaultExitMs = 12000;

    // `graceMs`: how long the GUI thread has to begin the shutdown after
    // SIGTERM; `exitMs`: how long the shutdown may take in all, from SIGTERM
    // until this object is destroyed (the end of the orderly shutdown).
    explicit ShutdownDeadline(int graceMs, EndAction end = nullptr, int exitMs = kDefaultExitMs);
    ~ShutdownDeadline(); // stops the thread; nothing is ended from here on
    ShutdownDeadline(const ShutdownDeadline &) = delete;
    ShutdownDeadline &operator=(const ShutdownDeadline &) = delete;

    // False when the thread could not be started.
    bool isRunning() const { return thread_.joinable(); }

    // SIGTERM arrived: the grace time starts (the first call counts).
    // Async-signal-safe.
    void signalReceived();
    // The GUI thread has begun the orderly shutdown: nothing is ended.
    void shutdownBegun() { begun_.store(true); }

    // The default end: logs `why`, then ends the process.
    static void endProcess(const std::string &why);

private:
    void run();
    // Waits until this object is being destroyed or, with `begunEnds`, the
    // shutdown has begun; false when `deadline` came first.
    bool waitUntil(std::chrono::steady_clock::time_point deadline, bool begunEnds);

    int graceMs_;
    int exitMs_;
    EndAction end_;
    int pipe_[2] = {-1, -1};
    std::atomic<bool> begun_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

#pragma once
// Start-up trace: a plain-text log of the program's start ("startup.log" in
// the data folder, the previous start's as "startup-prev.log"), written from
// the first line of main on. A watchdog reports every few seconds until the
// start is marked ready and writes one hang report ("startup_hang.dmp") when
// the start takes 30 s. Uses no Qt, so it works before the application exists.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One module (the program or a shared library) loaded when the trace started.
struct TraceModule {
    std::uint64_t base = 0; // start address
    std::uint64_t end = 0;  // base plus size (exclusive)
    std::string name;       // file name, UTF-8
};

// The time source of the trace and its watchdog; tests replace it.
class TraceClock {
public:
    virtual ~TraceClock() = default;
    // Monotonic milliseconds (any origin).
    virtual std::uint64_t nowMs() = 0;
    virtual void sleepMs(int ms) = 0;
};

// One start-up trace. The program uses the process-wide one through the free
// functions below; tests make their own.
class StartupTrace {
public:
    // `clock` null: the system's monotonic clock.
    explicit StartupTrace(std::shared_ptr<TraceClock> clock = nullptr);
    ~StartupTrace(); // ends and joins the watchdog
    StartupTrace(const StartupTrace &) = delete;
    StartupTrace &operator=(const StartupTrace &) = delete;

    // Opens "startup.log" in `dataRoot` (created when missing, one level),
    // writes the header and the phases recorded before, records the calling
    // thread as the main thread and the loaded modules, and starts the
    // watchdog. Silent on failure.
    void start(const std::string &dataRoot);

    // Records the phase as the last one and writes
    // "[%8llu ms] [tid %6lu] phase (detail)" (before start: keeps the line for
    // start to write). Any thread, any time.
    void phase(const char *phase, const char *detail = nullptr);

    // Sets the ready flag; true only for the call that changed it.
    bool markReady();

    bool isReady() const { return ready_.load(); }
    std::string lastPhase() const;
    std::uint64_t elapsedMs() const;
    const std::vector<TraceModule> &modules() const { return modules_; }
    std::string logPath() const { return logPath_; }
    std::string hangReportPath() const;

    // Waits for the watchdog to end (it ends once ready is set).
    void waitForWatchdog();

    // "name+0xOFF" inside a listed module, else "0xADDR".
    static std::string formatAddress(std::uint64_t address, const std::vector<TraceModule> &modules);

private:
    void writeLine(const std::string &text);
    void writeHeader();
    void watchdogLoop();
    // The watchdog's sample text; `frames` (optional) receives the call stack.
    std::string sampleMainThread(std::vector<std::uint64_t> *frames = nullptr);
    void writeHangReport(std::uint64_t elapsed);

    std::shared_ptr<TraceClock> clock_;
    std::uint64_t startMs_ = 0;  // origin of the times written (the first phase)
    std::uint64_t openedMs_ = 0; // when start ran: the watchdog counts from here
    std::atomic<bool> started_{false};
    std::atomic<int> fd_{-1};
    std::string dataRoot_;
    std::string logPath_;
    mutable std::mutex phaseMutex_;
    std::string lastPhase_ = "(none)";
    std::vector<std::string> early_; // lines of phases before start
    std::uint64_t earlyStartMs_ = 0;
    std::atomic<bool> ready_{false};
    std::atomic<bool> hangDumpTried_{false};
    long mainTid_ = 0;
    bool mainThreadKnown_ = false;
    std::vector<TraceModule> modules_;
    std::thread watchdog_;
};

// The process-wide trace (never destroyed; its watchdog outlives main).
StartupTrace &startupTrace();

// Called once, first thing in main, with the data folder.
void startTrace(const std::string &dataRoot);

// Records and logs a phase; `detail` may be null or empty.
void tracePhase(const char *phase, const char *detail = nullptr);

// Sets the process-wide ready flag (ends the watchdog); true only for the
// call that changed it from false to true.
bool markTraceReady();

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

// The text of the last phase: written by one thread at a time (callers
// serialise), read by any thread without a lock. A reader that keeps meeting
// a write in progress gets "(being written)".
class PhaseText {
public:
    static constexpr std::size_t kCapacity = 512;

    void store(const std::string &text);
    std::string load() const;

private:
    std::atomic<unsigned> sequence_{0}; // odd while a write is in progress
    std::array<std::atomic<char>, kCapacity> text_{};
    std::atomic<std::size_t> size_{0};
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
    // Takes no lock.
    std::string lastPhase() const;
    std::uint64_t elapsedMs() const;
    const std::vector<TraceModule> &modules() const { return modules_; }
    std::string logPath() const { return logPath_; }
    std::string hangReportPath() const;

    // Waits for the watchdog to end (it ends once ready is set).
    void waitForWatchdog();

    // Where the main thread is now ("rip=... rsp=...", or why that is not
    // known); waits at most about a second, takes no lock the main thread
    // may hold.
    std::string describeMainThread();

    // Holds the trace's lock until the returned object goes, as a thread
    // stopped inside phase() would (tests).
    std::unique_lock<std::mutex> holdLockForTest() { return std::unique_lock<std::mutex>(phaseMutex_); }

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
    std::mutex phaseMutex_; // phases written before start and the writers of lastPhase_
    PhaseText lastPhase_;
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

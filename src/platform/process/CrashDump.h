#pragma once
// Crash reports: handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) that call one filter on the crashing thread and then let
// the signal end the process as it would have. The filter and everything
// here that it may call use only async-signal-safe system calls.
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// What the crashing thread saw.
struct CrashInfo {
    int signal = 0;
    int code = 0;                     // si_code
    const void *address = nullptr;    // the faulting address (si_addr)
    const void *instruction = nullptr; // the program counter at the fault, when known
    std::uint32_t threadId = 0;
};

// Runs inside the signal handler; its result is ignored (the process ends).
using CrashFilter = int (*)(const CrashInfo *info);

// Local wall-clock time, taken without locks or allocation.
struct CrashTime {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class CrashDump {
public:
    // Installs the handlers (on an alternate stack for this thread, so that a
    // stack overflow can still be reported) and prepares what the handler
    // needs later. Replaces an earlier filter.
    static Error install(CrashFilter filter);
    // Restores the previous handlers.
    static void uninstall();

    // Writes a text report to `path` (created or replaced): the signal, the
    // faulting address, the thread, a backtrace of the crashing thread and
    // the process's module map. Async-signal-safe. False when the file
    // could not be created.
    static bool writeReport(const char *path, const CrashInfo &info);

    // Async-signal-safe helpers for filters.
    // The local time, from the time-zone offset taken at install().
    static void localNow(CrashTime &out);
    // Creates one folder level; true when it exists afterwards.
    static bool makeFolder(const char *path);
    // The name of a signal ("SIGSEGV"), "signal" for others.
    static const char *signalName(int signal);
};

// A fixed buffer that text is appended to without allocating (for signal
// handlers). Text beyond the capacity is dropped; the buffer stays terminated.
class SafeText {
public:
    SafeText(char *buffer, std::size_t capacity);
    SafeText &add(const char *text);
    SafeText &addDec(std::uint64_t value, int minDigits = 1);
    SafeText &addSigned(std::int64_t value);
    SafeText &addHex(std::uint64_t value, int minDigits = 1);
    const char *text() const { return buffer_; }
    std::size_t size() const { return size_; }
    bool truncated() const { return truncated_; }

private:
    SafeText &addNumber(std::uint64_t value, unsigned base, int minDigits);

    char *buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool truncated_ = false;
};

} // namespace platform

#pragma once
// What the start-up trace tells about the process: its identity for the
// header lines and the text of the hang report. No Qt.
#include <cstdint>
#include <string>
#include <vector>

namespace traceinfo {

// "/a/b/c" -> "c".
std::string baseName(const std::string &path);

// The running program's full path (read with a buffer that grows until it fits).
std::string ownExePath();

// The whole command line; arguments with blanks (or empty ones) in quotes.
std::string commandLine();

std::string currentDir();

// "pid=%lu image=%s" of the parent process: image "(unknown)" when it is no
// longer listed; "(unavailable)" when the process list cannot be read.
std::string parentDescription();

// "il=0x%x elevated=%d": effective uid 0 counts as elevated at the high
// integrity level (0x3000), any other user as medium (0x2000).
std::string processDescription();

struct HangReport {
    std::uint64_t elapsedMs = 0;
    std::string lastPhase;
    long mainTid = 0;
    std::string mainThread;             // "rip=... rsp=..." or why it is unavailable
    std::vector<std::string> backtrace; // main thread's frames, innermost first
    std::vector<std::string> modules;   // "0xBASE-0xEND name"
};

// The text of "startup_hang.dmp", with every thread of the process listed
// from /proc (id, name, state).
std::string formatHangReport(const HangReport &report);

} // namespace traceinfo

#pragma once
// Analysis and cleanup of the component store through the system's servicing
// tool (platform::ComponentStore), with the last analysis cached for 300 s.
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

struct DismResult {
    bool completed = false; // started and ended within the limit
    bool stopped = false;   // ended early because the service stops
    std::uint32_t exitCode = 0; // the tool's exit code; 1460 when not completed
    std::string output;     // UTF-8
};

// Runs the servicing tool of the emulated Windows folder with `args`. The
// service's stop ends it at once (ChildStop).
// kNotSupported comes back when no tool is installed (nothing then ran).
std::uint32_t RunDism(const std::vector<std::string> &args, int limitMs, DismResult &result);

// UTF-16 (by byte-order mark, or by zero bytes at odd offsets) or else
// unchanged bytes, as UTF-8.
std::string DecodeTextToUtf8(const std::string &bytes);

// The size after "label ... :" on the label's line: a number and a unit word
// (GB, MB, KB scale by 1024s; any other unit counts as bytes).
bool ParseDismSize(const std::string &output, const std::string &label, double &bytes);

// Replaces the free-space probe of the system drive (nullptr restores statvfs
// of the Windows folder's filesystem) and the cache clock (nullptr restores
// the monotonic clock). For tests.
using FreeSpaceProbe = bool (*)(const std::string &windowsDir, std::uint64_t &freeBytes);
void SetFreeSpaceProbe(FreeSpaceProbe probe);
using WinSxSClock = std::int64_t (*)();
void SetWinSxSClock(WinSxSClock clock);
// Empties the analysis cache.
void ResetWinSxSCache();

namespace svccmd {
bool WinSxSAnalyze(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
bool WinSxSCleanup(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);
} // namespace svccmd

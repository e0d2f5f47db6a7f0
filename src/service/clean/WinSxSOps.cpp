/*
 * Runs the component store's servicing tool for an analysis and a cleanup, and turns its text
 * output into JSON fields. Both operations go through runTool, which maps the ways a run can end
 * to an error code and message, and on to RunDism, which starts the tool and converts its output
 * to UTF-8. One mutex guards the cached analysis, the free-space probe and the clock. It is not
 * held while the tool runs, so two analyses that both miss the cache each start a run. A
 * successful cleanup empties the cache.
 */
#include "service/clean/WinSxSOps.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/process/ComponentStore.h"
#include "platform/process/ServiceControl.h"
#include "platform/registry/Registry.h"
#include "service/SvcLog.h"
#include "service/clean/SvcCleanPaths.h"
#include "service/ops/OpReply.h"
#include "shared/update/EngineText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/statvfs.h>

namespace {

// Limits in milliseconds: 3 minutes for the analysis and 30 minutes for the cleanup.
constexpr int kAnalyzeLimitMs = 180000;
constexpr int kCleanupLimitMs = 1800000;
constexpr std::int64_t kCacheMs = 300000;
constexpr std::size_t kOutputCap = 4000;
constexpr std::uint64_t kMinFreeBytes = 1073741824;
// Counts as success in runTool; the cleanup passes it on as "reboot_required".
constexpr std::uint32_t kRebootRequired = 3010;
constexpr std::uint32_t kRebootPending = 21;

const char *const kRebootKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
};

bool statvfsFreeSpace(const std::string &windowsDir, std::uint64_t &freeBytes)
{
    struct statvfs st {};
    if (::statvfs(windowsDir.c_str(), &st) != 0) {
        return false;
    }
    // f_bavail is counted in units of f_frsize: 262144 blocks of 4096 bytes are 1073741824 bytes.
    // The cast comes first so that the product is computed in 64 bits.
    freeBytes = std::uint64_t(st.f_bavail) * st.f_frsize;
    return true;
}

struct AnalysisCache {
    std::mutex lock; // the analysis lock
    bool filled = false;
    // The time before the tool was started, so a long run uses up part of the cache's lifetime.
    std::int64_t startMs = 0;
    Json::Value data;
    FreeSpaceProbe freeSpace = &statvfsFreeSpace;
    WinSxSClock clock = &platform::monotonicMs;
};

AnalysisCache &cache()
{
    static AnalysisCache c;
    return c;
}

// Calls the clock with the lock held. The caller must not hold that lock, and a replacement clock
// must not call the setters or the cache reset, or the thread would block on itself.
std::int64_t nowMs()
{
    AnalysisCache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.clock();
}

// The first 4000 bytes of the output, not cutting a UTF-8 character apart.
std::string firstBytes(const std::string &text)
{
    if (text.size() <= kOutputCap) {
        return text;
    }
    std::size_t end = kOutputCap;
    // text[end] is the first byte left out. While it is a continuation byte, the cut would split a
    // character, so the end moves back to the lead byte, which is left out too: a three-byte
    // character at offsets 3999 to 4001 gives an end of 3999.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The whole number after the first ':' that follows the label; 0 for none.
long long countAfter(const std::string &output, const char *label)
{
    const std::size_t at = output.find(label);
    const std::size_t colon = at == std::string::npos ? at : output.find(':', at);
    if (colon == std::string::npos) {
        return 0;
    }
    long long n = 0;
    return std::sscanf(output.c_str() + colon + 1, " %lld", &n) == 1 ? n : 0;
}

// The tool's run for an operation: false with the reply's error when it is
// missing, did not end in time or failed.
bool runTool(const char *what, const std::vector<std::string> &args, int limitMs, DismResult &result,
             std::uint32_t &err, std::string &msg)
{
    if (RunDism(args, limitMs, result) == platform::kNotSupported) {
        return OpFail(err, msg, platform::kNotSupported, "component store not available");
    }
    // Tested before completion, because a run ended by the service's stop would otherwise be
    // reported as a time-out.
    if (result.stopped) {
        err = platform::kCancelled;
        msg = std::string("DISM ") + what + " stopped: the service is stopping";
        return false;
    }
    if (!result.completed) {
        err = platform::kTimeout;
        msg = std::string("DISM ") + what + " timed out";
        return false;
    }
    if (result.exitCode != 0 && result.exitCode != kRebootRequired) {
        err = result.exitCode;
        msg = std::string("DISM ") + what + " failed";
        return false;
    }
    return true;
}

} // namespace

std::uint32_t RunDism(const std::vector<std::string> &args, int limitMs, DismResult &result)
{
    // Clears what an earlier run left, so the early returns below do not hand out old output.
    result = DismResult();
    const platform::ComponentStore store(GetSvcWindowsDir());
    if (!store.available()) {
        return platform::kNotSupported;
    }
    platform::ComponentStoreRun run;
    if (store.run(args, limitMs, run) != platform::kOk || !run.started) {
        // The tool is installed, so kOk still comes back; completed stays false, and runTool turns
        // that into its time-out error.
        result.exitCode = platform::kTimeout; // could not be started
        return platform::kOk;
    }
    result.completed = run.completed;
    result.stopped = run.stopped;
    result.exitCode = run.completed ? run.exitCode : platform::kTimeout;
    result.output = DecodeTextToUtf8(run.output);
    return platform::kOk;
}

std::string DecodeTextToUtf8(const std::string &bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bool utf16 = false;
    bool bigEndian = false;
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        utf16 = true;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        utf16 = bigEndian = true;
    } else {
        // Without a byte-order mark, up to 200 bytes decide. Plain ASCII text in little-endian
        // UTF-16 has a zero at every odd offset. With 200 bytes, 100 odd offsets are looked at and
        // 51 zeros are enough. bigEndian stays false on this path.
        const std::size_t n = bytes.size() < 200 ? bytes.size() : 200;
        std::size_t zeros = 0;
        for (std::size_t i = 1; i < n; i += 2) {
            zeros += byte(i) == 0;
        }
        utf16 = zeros > n / 4;
    }
    if (!utf16) {
        return bytes;
    }
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    // Takes whole pairs only, so a single byte left at the end is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wide.push_back(bigEndian ? char16_t(byte(i) << 8 | byte(i + 1)) : char16_t(byte(i + 1) << 8 | byte(i)));
    }
    return update_engine::wideToUtf8(wide);
}

bool ParseDismSize(const std::string &output, const std::string &label, double &bytes)
{
    const std::size_t at = output.find(label);
    if (at == std::string::npos) {
        return false;
    }
    // The search starts behind the label, so a colon inside the label itself does not count.
    const std::size_t colon = output.find(':', at + label.size());
    if (colon == std::string::npos) {
        return false;
    }
    const std::size_t lineEnd = output.find('\n', colon);
    // Cut at the line's end because sscanf skips newlines as white space and could otherwise take
    // a number from the next line.
    const std::string rest = output.substr(colon + 1, lineEnd == std::string::npos ? std::string::npos
                                                                                    : lineEnd - colon - 1);
    double number = 0;
    char unit[8] = {0};
    // Number and unit must both be there: " 1.5 GB" gives 1.5 and "GB", hence 1610612736 bytes,
    // while "1.5" alone fails and leaves the output untouched.
    if (std::sscanf(rest.c_str(), " %lf %7s", &number, unit) != 2) {
        return false;
    }
    if (::strcasecmp(unit, "GB") == 0) {
        number *= 1024.0 * 1024.0 * 1024.0;
    } else if (::strcasecmp(unit, "MB") == 0) {
        number *= 1024.0 * 1024.0;
    } else if (::strcasecmp(unit, "KB") == 0) {
        number *= 1024.0;
    }
    bytes = number;
    return true;
}

void SetFreeSpaceProbe(FreeSpaceProbe probe)
{
    AnalysisCache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.freeSpace = probe ? probe : &statvfsFreeSpace;
}

void SetWinSxSClock(WinSxSClock clock)
{
    AnalysisCache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.clock = clock ? clock : &platform::monotonicMs;
}

void ResetWinSxSCache()
{
    AnalysisCache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.filled = false;
    c.data = Json::Value();
}

namespace svccmd {

bool WinSxSAnalyze(const Json::Value &, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    AnalysisCache &c = cache();
    // Read before the guarded block, since nowMs takes the same lock.
    const std::int64_t start = nowMs();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // A result 299999 ms old is still served; at 300000 ms the tool runs again.
        if (c.filled && start - c.startMs < kCacheMs) {
            data = c.data;
            return true;
        }
    }
    DismResult result;
    if (!runTool("analyze", {"/English", "/Online", "/Cleanup-Image", "/AnalyzeComponentStore"}, kAnalyzeLimitMs,
                 result, err, msg)) {
        return false;
    }
    const std::string &out = result.output;
    double store = 0;
    double backups = 0;
    double temporary = 0;
    const bool haveStore = ParseDismSize(out, "Actual Size of Component Store", store);
    const bool haveBackups = ParseDismSize(out, "Backups and Disabled Features", backups);
    const bool haveTemporary = ParseDismSize(out, "Cache and Temporary Data", temporary);
    data["exit_code"] = Json::UInt(result.exitCode);
    data["raw"] = firstBytes(out);
    data["store_bytes"] = Json::UInt64(haveStore ? std::uint64_t(store) : 0);
    // A missing figure counts as 0, so backups of 2 GB without a temporary figure give 2147483648.
    data["reclaimable_bytes"] = Json::UInt64(std::uint64_t((haveBackups ? backups : 0) + (haveTemporary ? temporary : 0)));
    data["reclaimable_packages"] =
        Json::Int(out.size() >= 30 ? int(countAfter(out, "Number of Reclaimable Packages")) : 0);
    data["recommended"] = out.find("Component Store Cleanup Recommended : Yes") != std::string::npos;
    // Lets the client tell sizes that are really 0 from sizes that were not found in the output.
    data["parsed"] = haveStore || haveBackups || haveTemporary;
    // Reached only after a successful run, so a failed one leaves the earlier cache entry as it
    // was.
    std::lock_guard<std::mutex> guard(c.lock);
    c.filled = true;
    c.startMs = start;
    c.data = data;
    return true;
}

bool WinSxSCleanup(const Json::Value &, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    const std::string windowsDir = GetSvcWindowsDir();
    // Asked first, so that a machine without the tool gets this answer and not one about a reboot
    // or disk space.
    if (!platform::ComponentStore(windowsDir).available()) {
        return OpFail(err, msg, platform::kNotSupported, "component store not available");
    }
    for (const char *key : kRebootKeys) {
        if (platform::Registry::keyExists(platform::Hive::LocalMachine, key)) {
            return OpFail(err, msg, kRebootPending,
                          "reboot pending; restart Windows before cleaning the component store");
        }
    }
    platform::ServiceStatus installer;
    // A running installer leads to a log entry only; the cleanup goes on.
    if (platform::ServiceControl::queryStatus("TrustedInstaller", installer) == platform::kOk &&
        installer.state == platform::kServiceRunning) {
        WriteSvcLog(kSvcLogWarn, "clean.winsxs: TrustedInstaller is running; letting DISM decide");
    }
    FreeSpaceProbe probe;
    {
        // The pointer is copied under the lock and called after its release, so a slow file system
        // does not hold up other users of the cache.
        std::lock_guard<std::mutex> guard(cache().lock);
        probe = cache().freeSpace;
    }
    std::uint64_t freeBytes = 0;
    // Only a measured shortage stops the cleanup: a failed probe lets it go on, and so does
    // exactly 1073741824 bytes.
    if (probe(windowsDir, freeBytes) && freeBytes < kMinFreeBytes) {
        return OpFail(err, msg, platform::kDiskFull, "less than 1 GB free on the system drive");
    }
    DismResult result;
    if (!runTool("cleanup", {"/English", "/Online", "/Cleanup-Image", "/StartComponentCleanup"}, kCleanupLimitMs,
                 result, err, msg)) {
        return false;
    }
    data["exit_code"] = Json::UInt(result.exitCode);
    data["reboot_required"] = result.exitCode == kRebootRequired;
    data["output"] = firstBytes(result.output);
    // The cached sizes describe the store before this cleanup, so the next analysis has to run the
    // tool.
    ResetWinSxSCache();
    return true;
}

} // namespace svccmd

/*
 * Writes a crash report into the dump folder when a fatal signal arrives. Everything the filter
 * needs is prepared beforehand: SetFolder and Initialize put the folder and program name into
 * fixed character arrays, and only then is the filter installed. On a crash the filter builds the
 * path from those arrays, creates the folder and writes the report, without a lock or a
 * std::string, because the interrupted thread may hold a mutex or be inside the allocator.
 */
#include "Universal/Dump.h"

#include "Universal/LarLog.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <cstring>
#include <mutex>

namespace universal {

namespace {

constexpr std::size_t kPathCapacity = 4096;

// Filled before a crash can use them; the filter only reads them.
char g_folder[kPathCapacity] = {0};      // ends with "/"
char g_programName[256] = "dovrel";      // file name without folder and extension
std::mutex g_setupMutex;

#if defined(__x86_64__)
const char *const kArchTag = "x64";
#elif defined(__aarch64__)
const char *const kArchTag = "arm64";
#else
const char *const kArchTag = "x86";
#endif

void storeFolder(const std::string &folder)
{
    std::string text = folder;
    if (!text.empty() && text.back() != '/') {
        text.push_back('/');
    }
    // A path of 4096 bytes or more leaves no room for the terminating null, so it is dropped whole
    // rather than cut. An empty g_folder makes Initialize choose the default and makes the filter
    // write nothing.
    if (text.size() >= kPathCapacity) {
        text.clear();
    }
    std::memcpy(g_folder, text.c_str(), text.size() + 1);
}

void storeProgramName()
{
    std::string name = platform::fileNamePart(platform::ownExecutablePath());
    const std::size_t dot = name.rfind('.');
    // "tool.bin" becomes "tool", while ".tool" stays whole, since cutting at position 0 would
    // leave no name.
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    // A name that is empty or does not fit leaves the earlier one in place, at first "dovrel".
    if (!name.empty() && name.size() < sizeof g_programName) {
        std::memcpy(g_programName, name.c_str(), name.size() + 1);
    }
}

} // namespace

void Dump::SetFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(g_setupMutex);
    storeProgramName();
    if (folder.empty()) {
        const std::string programDir = platform::programDir();
        storeFolder(programDir.empty() ? std::string() : platform::joinPath(programDir, "Dump"));
    } else {
        storeFolder(folder);
    }
}

std::int32_t Dump::Initialize()
{
    // SetFolder takes g_setupMutex itself and the mutex is not recursive, so it must be called
    // without holding the lock.
    if (g_folder[0] == '\0') {
        SetFolder(std::string());
    } else {
        std::lock_guard<std::mutex> lock(g_setupMutex);
        storeProgramName();
    }
    const platform::Error err = platform::CrashDump::install(&Dump::TopLevelExceptionFilter);
    if (err != platform::kOk) {
        LAR_CHECK_LOG("install crash handlers failed (err=%u)", unsigned(err));
        return kFail;
    }
    return kOk;
}

bool Dump::ReportPath(const platform::CrashTime &t, char *out, std::size_t capacity)
{
    platform::SafeText path(out, capacity);
    path.add(g_folder).add(g_programName).add("_");
    path.addDec(std::uint64_t(t.month), 2).add("-").addDec(std::uint64_t(t.day), 2).add("-");
    // Year 2024 gives "24". The time goes down to seconds only, so two crashes of one program
    // within a second get the same path.
    path.addDec(std::uint64_t(t.year % 100), 2).add("_");
    path.addDec(std::uint64_t(t.hour), 2).add("-").addDec(std::uint64_t(t.minute), 2).add("-");
    path.addDec(std::uint64_t(t.second), 2).add("_").add(kArchTag).add(".dmp");
    // An empty folder also counts as failure, even though the text would fit; otherwise the report
    // would land in the current directory.
    return !path.truncated() && g_folder[0] != '\0';
}

int Dump::TopLevelExceptionFilter(const platform::CrashInfo *info)
{
    if (g_folder[0] == '\0') {
        return 0;
    }
    // One level, as the folder's parent is the data folder or the program folder.
    char folder[kPathCapacity];
    platform::SafeText(folder, sizeof folder).add(g_folder);
    const std::size_t len = std::strlen(folder);
    // "/data/Dump/" becomes "/data/Dump"; a lone "/" is kept, as cutting it would leave an empty
    // path.
    if (len > 1) {
        folder[len - 1] = '\0';
    }
    platform::CrashDump::makeFolder(folder);

    platform::CrashTime now;
    platform::CrashDump::localNow(now);
    char path[kPathCapacity];
    if (!ReportPath(now, path, sizeof path)) {
        return 0;
    }
    // A null info still produces a report, from a default CrashInfo.
    platform::CrashInfo empty;
    platform::CrashDump::writeReport(path, info ? *info : empty);
    return 0;
}

} // namespace universal

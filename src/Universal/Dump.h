#pragma once
// Crash dumps: when a fatal signal reaches any thread, a report is written to
// the dump folder as "<program>_MM-DD-YY_hh-mm-ss_x64.dmp".
#include "platform/process/CrashDump.h"

#include <cstdint>
#include <string>

namespace universal {

class Dump {
public:
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kFail = std::int32_t(0x80004005u);

    // Installs the crash filter; kOk, or kFail (reported through the log
    // hook) when the crash handlers cannot be installed.
    static std::int32_t Initialize();

    // The filter run on the crashing thread: writes the report and returns
    // 0, so that the signal then ends the process as usual.
    static int TopLevelExceptionFilter(const platform::CrashInfo *info);

    // The dump folder main chose; empty means "Dump/" beside the program.
    static void SetFolder(const std::string &folder);

    // The report's path for a crash at `time` (what the filter writes).
    // Async-signal-safe; false when it does not fit `capacity`.
    static bool ReportPath(const platform::CrashTime &time, char *out, std::size_t capacity);
};

} // namespace universal

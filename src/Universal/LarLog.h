#pragma once
// The low-level failure report of the program's system helper code: each
// failed check builds one LarLogRecord (source location, thread, the thread's
// last error and its text, the message) and hands it to a replaceable sink.
#include <cstdint>
#include <string>

namespace universal {

// Valid only during the sink call. Texts are UTF-8.
struct LarLogRecord {
    void *logger = nullptr;          // context of the reporting code; always null here
    std::uint64_t kind = 0;          // 0: a failed check
    const char *modulePath = "";     // the program's full path (larSetModulePath)
    const char *sourceFile = "";
    std::int32_t line = 0;
    const char *function = "";
    const char *decoratedName = "";  // no linker name is known at compile time here
    const char *signature = "";
    std::uint32_t threadId = 0;
    std::uint32_t lastError = 0;     // Windows error number of the thread's errno
    const char *errorText = "\r\n";  // its text followed by "\r\n", or "\r\n" alone
    const char *message = nullptr;
    std::int64_t time = 0;           // seconds since 1970-01-01 UTC
};

using LarLogSink = std::int32_t (*)(const LarLogRecord *record);

// Builds a record and calls the sink. Nothing happens when no sink is set
// or `format` is null.
void larLog(void *logger, std::uint64_t kind, const char *sourceFile, int line,
            const char *function, const char *decoratedName, const char *signature,
            const char *format, ...) __attribute__((format(printf, 8, 9)));

// Writes the message alone to the debug output (stderr); 1 without a message.
std::int32_t defaultLogSink(const LarLogRecord *record);
// Writes the record as one line (larDebugLine) to the debug output.
std::int32_t larDebugSink(const LarLogRecord *record);

// The line larDebugSink writes; false when it writes nothing (no message,
// a dropped kind, or a time that cannot be converted).
bool larDebugLine(const LarLogRecord &record, std::string &line);

// The program's path as main records it at start.
void larSetModulePath(const char *path);
// The sink in effect and the assertion level.
LarLogSink larCurrentSink();
std::int32_t larAssertLevel();

constexpr std::int32_t kLarEFail = std::int32_t(0x80004005u);

} // namespace universal

// Exported by the program: replace the sink (null switches reporting off) and
// store the assertion level.
extern "C" __attribute__((visibility("default"))) void __lar_set_log(universal::LarLogSink sink);
extern "C" __attribute__((visibility("default"))) void __lar_set_assert_level(std::int32_t level);

// A failed check at the calling place, with a printf-style message.
#define LAR_CHECK_LOG(...)                                                                          \
    ::universal::larLog(nullptr, 0, __FILE__, __LINE__, __func__, "", __PRETTY_FUNCTION__, __VA_ARGS__)

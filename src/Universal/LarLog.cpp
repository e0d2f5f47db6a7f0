/*
 * Turns a failed check into a LarLogRecord and passes it to the sink in effect. larLog captures
 * the thread's error, formats the message and calls the sink on the reporting thread; the supplied
 * sinks write to stderr, either the message alone or a full line built by larDebugLine. The sink
 * and the assertion level are atomics and the module path has a mutex, so they can be replaced
 * while other threads are logging.
 */
#include "Universal/LarLog.h"

#include "platform/Error.h"
#include "platform/fs/FdIo.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace universal {

namespace {

std::atomic<LarLogSink> g_sink{defaultLogSink};
std::atomic<std::int32_t> g_assertLevel{1};
std::mutex g_pathMutex;
std::string g_modulePath;

void writeDebugOutput(const std::string &text)
{
    platform::writeAllToFd(STDERR_FILENO, text.data(), text.size());
}

std::string formatV(const char *format, va_list args)
{
    // A va_list can be walked only once, so the measuring pass uses a copy and the writing pass
    // the original. "err=%u" with 5 measures 5 characters and needs a buffer of 6 for the null.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty result both give an empty string.
    if (length <= 0) {
        return std::string();
    }
    std::vector<char> buffer(std::size_t(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), std::size_t(length));
}

} // namespace

void larLog(void *logger, std::uint64_t kind, const char *sourceFile, int line,
            const char *function, const char *decoratedName, const char *signature,
            const char *format, ...)
{
    // Must come first: the calls below may change errno, and the record would then show the wrong
    // error.
    const platform::Error lastError = platform::fromErrno(errno);
    const std::int64_t now = std::int64_t(std::time(nullptr));
    // Loaded once, so the pointer tested for null is the one called, even if another thread
    // switches the sink meanwhile.
    const LarLogSink sink = g_sink.load();
    if (!sink || !format) {
        return;
    }
    const std::string errorText =
        lastError != 0 ? platform::errorText(lastError) + "\r\n" : std::string("\r\n");
    va_list args;
    va_start(args, format);
    const std::string message = formatV(format, args);
    va_end(args);
    // The path is copied so that the lock is not held while the sink runs, and a sink may itself
    // call larSetModulePath without a deadlock.
    std::string modulePath;
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        modulePath = g_modulePath;
    }

    // The record only borrows the texts of the local strings, which die when larLog returns; a
    // sink that keeps anything must copy it.
    LarLogRecord record;
    record.logger = logger;
    record.kind = kind;
    record.modulePath = modulePath.c_str();
    record.sourceFile = sourceFile ? sourceFile : "";
    record.line = line;
    record.function = function ? function : "";
    record.decoratedName = decoratedName ? decoratedName : "";
    record.signature = signature ? signature : "";
    record.threadId = std::uint32_t(::syscall(SYS_gettid));
    record.lastError = lastError;
    record.errorText = errorText.c_str();
    record.message = message.c_str();
    record.time = now;
    sink(&record);
}

std::int32_t defaultLogSink(const LarLogRecord *record)
{
    if (!record || !record->message) {
        return 1;
    }
    writeDebugOutput(record->message);
    return 0;
}

bool larDebugLine(const LarLogRecord &record, std::string &line)
{
    line.clear();
    if (!record.message) {
        return false;
    }
    // Kinds 1 and 3 are dropped. Other non-zero kinds give the bare message, with no stamp and no
    // added line ending.
    if (record.kind != 0) {
        if (record.kind == 1 || record.kind == 3) {
            return false;
        }
        line = record.message;
        return true;
    }
    const std::time_t t = std::time_t(record.time);
    std::tm local {};
    if (!localtime_r(&t, &local)) {
        return false;
    }
    // The record's time has whole seconds only, so the millisecond field is always 000. A full
    // line reads "2024-03-05 07:08:09:000 message a.cpp(42): void f() ThreadId:77", followed by
    // the error if there is one.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0);
    line = stamp;
    line += ' ';
    line += record.message;
    line += ' ';
    line += record.sourceFile ? record.sourceFile : "";
    line += '(' + std::to_string(record.line) + "):";
    line += ' ';
    line += record.signature ? record.signature : "";
    line += " ThreadId:" + std::to_string(record.threadId);
    if (record.lastError != 0) {
        line += " GetLastError " + std::to_string(record.lastError) + ' ';
        // errorText brings its own "\r\n", so only the branch without an error has to end the line
        // itself.
        line += record.errorText ? record.errorText : "\r\n";
    } else {
        line += "\r\n";
    }
    return true;
}

std::int32_t larDebugSink(const LarLogRecord *record)
{
    if (!record || !record->message) {
        return 1;
    }
    std::string line;
    if (larDebugLine(*record, line)) {
        // The message was checked above, so a false result for kind 0 means the time could not be
        // converted. Dropped kinds count as success and return 0.
        writeDebugOutput(line);
    } else if (record->kind == 0) {
        return kLarEFail;
    }
    return 0;
}

void larSetModulePath(const char *path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_modulePath = path ? path : "";
}

LarLogSink larCurrentSink()
{
    return g_sink.load();
}

std::int32_t larAssertLevel()
{
    // The level is only stored and handed back here; larLog does not consult it.
    return g_assertLevel.load();
}

} // namespace universal

void __lar_set_log(universal::LarLogSink sink)
{
    // With null, larLog returns before it formats anything.
    universal::g_sink.store(sink);
}

void __lar_set_assert_level(std::int32_t level)
{
    universal::g_assertLevel.store(level);
}

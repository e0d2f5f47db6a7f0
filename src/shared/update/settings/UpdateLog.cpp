/*
 * Turns printf-style messages into timestamped lines and sends each one to a replaceable text sink
 * and, while a path is set, to a file named after the day. openDailyLog sets that path, logLine
 * appends to it and closeDailyLog clears it. They share one state under one mutex, which logLine
 * still holds while the sink runs, so a sink must not call back into this log. The file is opened
 * and closed again for each line, so no descriptor is kept between calls.
 */
#include "shared/update/settings/UpdateLog.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/EngineText.h"
#include "shared/update/settings/UpdateState.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace update_engine {

namespace {

constexpr std::size_t kMaxMessageUnits = 4095;
// Counts the whole line with its CR LF, so logText cuts at 4598. Stamp and brackets take 27 units;
// with a full message of 4095 this second cut is reached only by a level longer than 476 units.
constexpr std::size_t kMaxLineUnits = 4600;

struct LogGlobals {
    std::mutex mutex;
    std::string path;
    DebugOutput debugOutput;
};

LogGlobals &globals()
{
    // Built on the first call, so logging also works from the constructors of other static
    // objects.
    static LogGlobals g;
    return g;
}

std::string formatMessage(const char *format, va_list args)
{
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves `args` for
    // the second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0)
        return std::string();
    // One byte more for the NUL that vsnprintf writes; it is not part of the returned text.
    std::vector<char> buf(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), static_cast<std::size_t>(needed));
}

void appendToFile(const std::string &path, const std::string &bytes)
{
    // Never through a link or into someone else's file.
    int fd = platform::openOwnFileForAppend(path, 0666);
    if (fd < 0 && !platform::isDirectory(parentPath(path)) && createDirectories(parentPath(path))) {
        // The folder was cleaned away while the updater ran: made again.
        fd = platform::openOwnFileForAppend(path, 0666);
    }
    // The line is dropped in silence, as logLine has no result to report it with.
    if (fd < 0)
        return;
    // One record per line, taken back whole when the disk cannot hold it.
    platform::appendWhole(fd, bytes.data(), bytes.size());
    ::close(fd);
}

} // namespace

std::string defaultLogDir()
{
    static const std::string dir = [] {
        const std::string base = localAppDataFolder();
        // Without a data folder: the private runtime folder (never the shared
        // temporary folder, where another user could have put a link).
        if (base.empty())
            return platform::runtimeDir();
        return joinPath(base, "Dovrel/Update/logs");
    }();
    return dir;
}

void openDailyLog(const std::string &workDir)
{
    LogGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.mutex);
    const std::string folder = workDir.empty() ? defaultLogDir() : logsFolder(workDir);
    // The result is not checked: appendToFile tries again to create a missing folder when a line
    // arrives.
    createDirectories(folder);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0: the values 125, 2 and 7 give
    // "update-20250307.log".
    std::snprintf(name, sizeof name, "update-%04d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    g.path = joinPath(folder, name);
}

void closeDailyLog()
{
    LogGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.path.clear();
}

std::string currentLogPath()
{
    LogGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.path;
}

namespace {

// The line as UTF-8 text, without its line end.
std::string logText(const std::tm &local, int millis, const std::string &level, const std::string &message)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    const std::string text =
        std::string(stamp) + " [" + level + "] " + truncateToUtf16Units(message, kMaxMessageUnits);
    return truncateToUtf16Units(text, kMaxLineUnits - 2);
}

std::string toUtf16LeBytes(const std::string &text)
{
    const std::u16string wide = utf8ToWide(text);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (const char16_t unit : wide) {
        // Low byte first: the unit 0x4E2D becomes the bytes 2D 4E.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace

std::string buildLogLine(const std::tm &local, int millis, const std::string &level, const std::string &message)
{
    return toUtf16LeBytes(logText(local, millis, level, message) + "\r\n");
}

void logLine(const char *level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = formatMessage(format, args);
    va_end(args);

    // Message and time are taken before the lock, so lines from different threads can reach the
    // file slightly out of time order.
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    std::tm local {};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    // Microseconds are cut, not rounded: 987654 gives 987.
    const std::string text = logText(local, static_cast<int>(tv.tv_usec / 1000), level ? level : "", message);

    LogGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.debugOutput)
        g.debugOutput(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    if (!g.path.empty())
        appendToFile(g.path, toUtf16LeBytes(text + "\r\n"));
}

void setDebugOutput(DebugOutput sink)
{
    LogGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.debugOutput = std::move(sink);
}

} // namespace update_engine

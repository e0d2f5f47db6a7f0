/*
 * Writes the diagnostic log: SaverLog formats the message, FormatSaverLogLine puts the time and
 * process id in front, and the bytes are appended to the file that GetSaverLogPath picks. The
 * switch is decided once, but the path is worked out and the file opened and closed again for each
 * line, so no descriptor stays open between calls. A failure to open or write loses the line
 * without telling the caller.
 */
#include "saver/settings/SaverLog.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnFolder.h"

#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/time.h>
#include <unistd.h>

namespace vx {

namespace {

// Both limits count UTF-16 units, not bytes; the line limit includes the prefix and the line
// break.
constexpr int kMessageChars = 2047;
constexpr int kLineChars = 2303;

bool readSwitch()
{
    // The variable is read into 8 characters; only its start matters.
    return SaverLogSwitchOn(std::getenv("VX_SAVER_LOG"));
}

} // namespace

bool SaverLogSwitchOn(const char *value)
{
    return value && value[0] == '1';
}

bool SaverLogEnabled()
{
    static const bool enabled = readSwitch(); // thread-safe one-time decision
    return enabled;
}

std::string GetSaverLogPath()
{
    const char *explicitPath = std::getenv("VX_SAVER_LOGPATH");
    if (explicitPath && *explicitPath) {
        return std::string(explicitPath).substr(0, 259);
    }
    const std::string local = platform::localAppData();
    if (!local.empty()) {
        const std::string folder = local + "/VXGlimra";
        // With an error_code a failure does not throw, and an existing folder is no error; a real
        // failure falls through to the runtime folder.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!ec) {
            return folder + "/saver.log";
        }
    }
    // The private runtime folder, not the shared temporary folder: another
    // user could have put a link there under the log's name.
    std::string runtime = platform::runtimeDir();
    if (!runtime.empty() && runtime.back() != '/') {
        runtime += '/';
    }
    return runtime + "Glimra.log";
}

std::u16string FormatSaverLogLine(const std::string &message, int hour, int minute, int second, int milli,
                                  unsigned long pid)
{
    QString text = QString::fromUtf8(message.data(), int(message.size())).left(kMessageChars);
    QString line = QString::asprintf("[%02d:%02d:%02d.%03d][pid %lu] ", hour, minute, second, milli, pid);
    line += text;
    line += QStringLiteral("\r\n");
    // The line break survives this cut: with a five-digit pid the prefix takes 26 units, so the
    // longest line is 26 + 2047 + 2 = 2075, below 2303.
    line.truncate(kLineChars);
    return line.toStdU16String();
}

void SaverLog(const char *format, ...)
{
    if (!SaverLogEnabled()) {
        return;
    }
    // A UTF-16 unit comes from at most three bytes of UTF-8, so the 8188 usable bytes hold at
    // least 2729 units. A character split at the buffer's end therefore lies beyond the cut at
    // 2047.
    char buffer[kMessageChars * 4 + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const std::u16string line = FormatSaverLogLine(buffer, local.tm_hour, local.tm_min, local.tm_sec,
                                                   int(now.tv_usec / 1000), static_cast<unsigned long>(::getpid()));
    std::string bytes;
    bytes.reserve(line.size() * 2);
    for (char16_t c : line) {
        // Low byte first, whatever the machine's own byte order: U+5C4F is written as 4F 5C.
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char((c >> 8) & 0xFF));
    }
    const int fd = platform::openOwnFileForAppend(GetSaverLogPath(), 0644);
    if (fd < 0) {
        return;
    }
    // One write per line: lines of several processes never interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

} // namespace vx

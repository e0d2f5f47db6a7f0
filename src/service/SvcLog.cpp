#include "service/SvcLog.h"

#include "platform/Clock.h"
#include "platform/ErrorMessage.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/ServiceControl.h"
#include "service/TrustedEnvironment.h"
#include "service/ipc/RefusalLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::mutex &logLock()
{
    static std::mutex lock;
    return lock;
}

bool g_dirComputed = false;
std::string g_dir;
SvcLogClock g_clock = nullptr;
std::uint64_t g_maxBytes = kSvcLogMaxBytes;
int g_keptFiles = kSvcLogKeptFiles;

std::chrono::system_clock::time_point now()
{
    return g_clock ? g_clock() : std::chrono::system_clock::now();
}

std::tm localTime(std::chrono::system_clock::time_point t)
{
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm {};
    localtime_r(&secs, &tm);
    return tm;
}

// The caller holds the log lock.
const std::string &logDirLocked()
{
    if (!g_dirComputed) {
        g_dirComputed = true;
        g_dir = platform::joinPath(platform::joinPath(GetSvcProgramDataDir(), "DovrelSvc"), "logs");
        platform::makeDirs(g_dir);
    }
    return g_dir;
}

const char *levelName(int level)
{
    switch (level) {
    case kSvcLogWarn: return "WARN ";
    case kSvcLogError: return "ERROR";
    default: return "INFO ";
    }
}

std::string formatf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    return text;
}

// "<dir>/<kind>-YYYYMMDD.log", or "<dir>/<kind>-YYYYMMDD.<n>.log" for n > 0.
std::string dayFile(const std::string &dir, const char *kind, const std::tm &day, int n)
{
    const std::string stem = formatf("%s-%04d%02d%02d", kind, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return platform::joinPath(dir, n > 0 ? stem + "." + std::to_string(n) + ".log" : stem + ".log");
}

const char kDiagnosticKind[] = "svc";
const char kAuditKind[] = "audit";

// Moves the day's file to .1 (and .1 to .2 ...). The diagnostic log keeps a
// few (the oldest kept one is replaced); the audit keeps every part of the
// day. The caller holds the log lock.
void rotateLocked(const std::string &dir, const char *kind, const std::tm &day)
{
    int kept = g_keptFiles;
    if (std::string(kind) == kAuditKind) {
        kept = 1;
        struct stat st {};
        while (::lstat(dayFile(dir, kind, day, kept).c_str(), &st) == 0) {
            ++kept;
        }
    }
    for (int n = kept - 1; n >= 1; --n) {
        ::rename(dayFile(dir, kind, day, n).c_str(), dayFile(dir, kind, day, n + 1).c_str());
    }
    if (kept >= 1) {
        ::rename(dayFile(dir, kind, day, 0).c_str(), dayFile(dir, kind, day, 1).c_str());
    } else {
        ::unlink(dayFile(dir, kind, day, 0).c_str());
    }
}

// The length of the valid UTF-8 sequence at `at`, 0 when the byte there
// (0x80 or above) starts none: a stray continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF or a cut sequence.
std::size_t validSequenceLength(const std::string &text, std::size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if (k == 1 ? (c < low || c > high) : (c & 0xc0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The code point of a valid UTF-8 sequence.
std::uint32_t decodeSequence(const std::string &text, std::size_t at, std::size_t length)
{
    static const unsigned char kLeadMask[] = {0, 0, 0x1f, 0x0f, 0x07};
    std::uint32_t cp = static_cast<unsigned char>(text[at]) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3f);
    }
    return cp;
}

// Characters beyond ASCII that would break a line, reorder what a reader
// sees or not be seen at all: the C1 controls, the line and paragraph
// separators, the bidirectional marks, embeddings, overrides and isolates,
// and the characters that show nothing (the soft hyphen, the zero-width
// spaces and joiners, the word joiner and invisible operators, the byte
// order mark, fillers, variation selectors and tags), so "R\u200bDP" never
// reads as "RDP".
bool escapedCodePoint(std::uint32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9f) || cp == 0x00ad || cp == 0x034f || cp == 0x061c || cp == 0x115f ||
           cp == 0x1160 || cp == 0x17b4 || cp == 0x17b5 || (cp >= 0x180b && cp <= 0x180f) ||
           (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2060 && cp <= 0x206f) ||
           cp == 0x3164 || (cp >= 0xfe00 && cp <= 0xfe0f) || cp == 0xfeff || cp == 0xffa0 ||
           (cp >= 0xfff0 && cp <= 0xfffb) || (cp >= 0x1bca0 && cp <= 0x1bca3) || (cp >= 0x1d173 && cp <= 0x1d17a) ||
           (cp >= 0xe0000 && cp <= 0xe0fff);
}

struct EscapeRules {
    bool backslash = true; // "\\" for a backslash (every value; not the finished audit line)
    bool quote = false;    // '\"' for a double quote (a quoted value)
    std::size_t maxBytes = std::string::npos;
};

// The text escaped unit by unit (a character or its escape); stops before
// the first unit that would pass the limit. `cut` tells whether it did.
std::string escapeText(const std::string &text, const EscapeRules &rules, bool &cut)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    cut = false;
    std::string unit;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        unit.clear();
        if (u >= 0x80) {
            length = validSequenceLength(text, i);
            if (length == 0) {
                length = 1;
                unit = std::string("\\x") + kHex[u >> 4] + kHex[u & 0xf];
            } else {
                const std::uint32_t cp = decodeSequence(text, i, length);
                if (escapedCodePoint(cp)) {
                    // "\uNNNN", or "\UNNNNNNNN" past the first plane.
                    unit = cp > 0xffff ? "\\U" : "\\u";
                    for (int shift = cp > 0xffff ? 28 : 12; shift >= 0; shift -= 4) {
                        unit += kHex[(cp >> shift) & 0xf];
                    }
                } else {
                    unit.assign(text, i, length);
                }
            }
        } else if (u == 0) {
            unit = "\\0";
        } else if (u == '\r') {
            unit = "\\r";
        } else if (u == '\n') {
            unit = "\\n";
        } else if (u == '\t') {
            unit = "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            unit = std::string("\\x") + kHex[u >> 4] + kHex[u & 0xf];
        } else if (u == '\\' && rules.backslash) {
            unit = "\\\\";
        } else if (u == '"' && rules.quote) {
            unit = "\\\"";
        } else {
            unit = char(u);
        }
        if (rules.maxBytes != std::string::npos && out.size() + unit.size() > rules.maxBytes) {
            cut = true;
            break;
        }
        out += unit;
        i += length;
    }
    return out;
}

// A finished line (its values escaped by its writer) with only what would
// break the line escaped.
std::string lineSafe(const std::string &line)
{
    EscapeRules rules;
    rules.backslash = false;
    bool cut = false;
    return escapeText(line, rules, cut);
}

// Through the one append helper: a link, pipe or folder at the name is
// refused at once. -1 with `err` set when the file cannot take a line.
int openDayFile(const std::string &file, platform::Error &err)
{
    int fd = -1;
    err = platform::openFileForAppend(file, fd, 0644);
    return err == platform::kOk ? fd : -1;
}

// Whether the file open for appending at `fd` (of `size` bytes) ends in a
// line end. Read through a descriptor of its own made from `fd`, so it is the
// same file whatever happened to its name; a file that cannot be read counts
// as ended.
bool endsWithLineEnd(int fd, off_t size)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int readFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (readFd < 0) {
        return true;
    }
    char last = '\n';
    const bool read = ::pread(readFd, &last, 1, size - 1) == 1;
    ::close(readFd);
    return !read || last == '\n';
}

// Appends one line with its time and level to the day's file of `kind`,
// rotating that file (and only that one) at its cap. kOk when the whole line
// was written, else why not.
platform::Error appendLine(const char *kind, int level, const std::string &message)
{
    std::lock_guard<std::mutex> guard(logLock());
    const std::string &dir = logDirLocked();
    if (dir.empty()) {
        return platform::kPathNotFound;
    }
    const auto stamp = now();
    const std::tm tm = localTime(stamp);
    const long millis = long(std::chrono::duration_cast<std::chrono::milliseconds>(stamp.time_since_epoch()).count() %
                             1000);
    std::string line = formatf("%02d:%02d:%02d.%03ld [%s] [t%lu] ", tm.tm_hour, tm.tm_min, tm.tm_sec, millis,
                               levelName(level), static_cast<unsigned long>(::gettid()));
    line += message;
    line += "\r\n";

    const std::tm day = localTime(now());
    const std::string file = dayFile(dir, kind, day, 0);
    platform::Error openErr = platform::kOk;
    int fd = openDayFile(file, openErr);
    if (fd < 0 && (openErr == platform::kPathNotFound || openErr == platform::kFileNotFound) &&
        platform::makeDirs(dir)) {
        // The folder was removed while the service ran (a clean-up, a hand):
        // it is made again, or every later change would go unrecorded and so
        // be refused until the next start.
        fd = openDayFile(file, openErr);
    }
    if (fd < 0) {
        return openErr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const platform::Error statErr = platform::lastError();
        ::close(fd);
        return statErr;
    }
    if (st.st_size > 0 && std::uint64_t(st.st_size) + line.size() > g_maxBytes) {
        ::close(fd);
        rotateLocked(dir, kind, day);
        fd = openDayFile(file, openErr);
        if (fd < 0) {
            return openErr;
        }
    }
    // A line cut off by a stop in an earlier run is ended first, so that this
    // line stands on its own and is read as the record it is.
    if (st.st_size > 0 && !endsWithLineEnd(fd, st.st_size)) {
        line.insert(0, "\r\n");
    }
    // A line the file cannot take whole is taken back: every line is one record.
    const platform::Error err = platform::appendWhole(fd, line.data(), line.size());
    ::close(fd);
    return err;
}

} // namespace

std::string EscapeLogText(const std::string &text)
{
    bool cut = false;
    return escapeText(text, EscapeRules(), cut);
}

std::string QuoteLogText(const std::string &text, std::size_t maxBytes)
{
    EscapeRules rules;
    rules.quote = true;
    rules.maxBytes = maxBytes;
    bool cut = false;
    const std::string escaped = escapeText(text, rules, cut);
    return "\"" + escaped + (cut ? "\"…" : "\"");
}

void SetSvcLogLimits(std::uint64_t maxBytes, int keptFiles)
{
    std::lock_guard<std::mutex> guard(logLock());
    g_maxBytes = maxBytes == 0 ? kSvcLogMaxBytes : maxBytes;
    g_keptFiles = maxBytes == 0 ? kSvcLogKeptFiles : (keptFiles < 0 ? 0 : keptFiles);
}

std::string FormatText(const char *format, va_list args)
{
    char buffer[1024];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
    std::string text;
    if (needed < 0) {
        text = buffer; // keep what the first attempt gave
    } else if (std::size_t(needed) < sizeof(buffer)) {
        text.assign(buffer, std::size_t(needed));
    } else {
        std::vector<char> big(std::size_t(needed) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        text.assign(big.data(), std::size_t(needed));
    }
    va_end(again);
    return text;
}

namespace {

std::atomic<bool> g_toStandardError {false};

std::mutex &syslogLock()
{
    static std::mutex lock;
    return lock;
}
std::string g_syslogSocket = "/dev/log";

// Lines of the diagnostic log that went to the system log for want of their
// file: a few a minute, the rest counted and said with the next one.
constexpr int kSyslogLinesPerMinute = 30;
struct SyslogBudget {
    std::int64_t windowStart = 0;
    int lines = 0;
    std::uint64_t dropped = 0;
};
SyslogBudget g_syslogBudget;

int syslogPriorityOf(int level)
{
    const int daemon = 3 << 3;
    return daemon | (level == kSvcLogError ? 3 : level == kSvcLogWarn ? 4 : 6);
}

// Sends a line of the diagnostic log that its file did not take to the
// system log, within the budget.
void diagnosticToSystemLog(int level, const std::string &message)
{
    std::uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(syslogLock());
        const std::int64_t now = platform::monotonicMs();
        if (now - g_syslogBudget.windowStart >= 60000) {
            g_syslogBudget.windowStart = now;
            g_syslogBudget.lines = 0;
        }
        if (g_syslogBudget.lines >= kSyslogLinesPerMinute) {
            ++g_syslogBudget.dropped;
            return;
        }
        ++g_syslogBudget.lines;
        std::swap(dropped, g_syslogBudget.dropped);
    }
    const std::string note =
        dropped ? " (" + std::to_string(dropped) + " more lines could not be written before this one)" : std::string();
    SendToSystemLog(syslogPriorityOf(level), message + note);
}

} // namespace

void WriteSvcLog(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    WriteSvcLogText(level, text);
}

void WriteSvcLogText(int level, const std::string &text)
{
    const std::string message = EscapeLogText(text);
    if (g_toStandardError.load()) {
        std::fprintf(stderr, "[%s] %s\n", levelName(level), message.c_str());
        return;
    }
    if (appendLine(kDiagnosticKind, level, message) != platform::kOk) {
        diagnosticToSystemLog(level, message);
    }
}

void SetSvcLogToStandardError(bool on)
{
    g_toStandardError.store(on);
}

bool SendToSystemLog(int priority, const std::string &text)
{
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string socketPath;
    {
        std::lock_guard<std::mutex> guard(syslogLock());
        socketPath = g_syslogSocket;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path) || !SystemLogSocketTrusted(socketPath)) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const std::tm tm = localTime(now());
    const std::string message = formatf("<%d>%s %2d %02d:%02d:%02d dovrel_svc[%ld]: ", priority, kMonths[tm.tm_mon % 12],
                                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, long(::getpid())) +
                                lineSafe(text);
    // A datagram socket first (the journal's and most daemons'), then a stream.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        bool sent = false;
        bool wrongType = false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
            const std::string data = type == SOCK_STREAM ? message + '\n' : message;
            const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            sent = n >= 0 && std::size_t(n) == data.size();
        } else {
            wrongType = errno == EPROTOTYPE;
        }
        ::close(fd);
        if (sent || !wrongType) {
            return sent;
        }
    }
    return false;
}

bool SystemLogSocketTrusted(const std::string &path)
{
    // The name's own folder (the link /dev/log lives in /dev), then what it
    // leads to: a socket of root's whose folders no one else may write.
    if (path.empty() || path[0] != '/' || !PathTrustedForService(platform::parentPath(path))) {
        return false;
    }
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return false;
    }
    const std::string target = resolved;
    std::free(resolved);
    struct stat st {};
    return ::lstat(target.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == 0 &&
           PathTrustedForService(platform::parentPath(target));
}

void SetSystemLogSocket(const std::string &path)
{
    std::lock_guard<std::mutex> guard(syslogLock());
    g_syslogSocket = path.empty() ? std::string("/dev/log") : path;
}

namespace {

// Refusal records the audit lost that no line has said yet.
std::mutex &lostLock()
{
    static std::mutex lock;
    return lock;
}
std::uint64_t g_lostRefusals = 0;

std::string lostNote(std::uint64_t lost)
{
    return lost ? "（此前另有 " + std::to_string(lost) + " 条未成功更改的审计记录未写入）" : std::string();
}

// The audit file, else the system log: kOk when one of them has the line,
// else the audit file's error.
platform::Error keepAuditLine(const std::string &line)
{
    const platform::Error err = appendLine(kAuditKind, kSvcLogInfo, line);
    if (err == platform::kOk || SendToSystemLog(kSyslogAuditPriority, "audit: " + line)) {
        return platform::kOk;
    }
    return err;
}

} // namespace

platform::Error KeepSvcAuditRecord(const std::string &line)
{
    return keepAuditLine(lineSafe(line));
}

void WriteSvcAudit(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = lineSafe(FormatText(format, args));
    va_end(args);
    const platform::Error err = keepAuditLine(message);
    if (err != platform::kOk) {
        // A change that ran is never left without a record: they are few.
        appendLine(kDiagnosticKind, kSvcLogError,
                   formatf("审计记录写入失败%s：%s", Win32ErrorText(err).c_str(), message.c_str()));
    }
}

void WriteSvcAuditOfRefusal(const std::string &text)
{
    const std::string message = lineSafe(text);
    const platform::Error err = keepAuditLine(message);
    if (err == platform::kOk) {
        return;
    }
    // Kept in the diagnostic log instead, once a minute at most; the rest
    // is counted for the next line or the flush.
    std::uint64_t skipped = 0;
    if (!ShouldLogRefusal("audit:lost", skipped)) {
        std::lock_guard<std::mutex> guard(lostLock());
        ++g_lostRefusals;
        return;
    }
    std::uint64_t lost = 0;
    {
        std::lock_guard<std::mutex> guard(lostLock());
        std::swap(lost, g_lostRefusals);
    }
    appendLine(kDiagnosticKind, kSvcLogError,
               formatf("审计记录写入失败%s：%s%s", Win32ErrorText(err).c_str(), message.c_str(), lostNote(lost).c_str()));
}

void FlushLostAuditCount()
{
    std::uint64_t lost = 0;
    {
        std::lock_guard<std::mutex> guard(lostLock());
        std::swap(lost, g_lostRefusals);
    }
    if (lost > 0) {
        appendLine(kDiagnosticKind, kSvcLogError,
                   formatf("另有 %llu 条未成功更改的审计记录未能写入审计文件", static_cast<unsigned long long>(lost)));
    }
}

std::string GetSvcProgramDataDir()
{
    const char *value = std::getenv("ProgramData");
    if (value && *value && std::string(value).size() < 260) {
        return value;
    }
    return platform::machineStateDir();
}

std::string GetSvcLogDir()
{
    std::lock_guard<std::mutex> guard(logLock());
    return logDirLocked();
}

void ResetSvcLogDir()
{
    {
        std::lock_guard<std::mutex> guard(logLock());
        g_dirComputed = false;
        g_dir.clear();
    }
    std::lock_guard<std::mutex> guard(syslogLock());
    g_syslogBudget = SyslogBudget();
}

void SetSvcLogClock(SvcLogClock clock)
{
    std::lock_guard<std::mutex> guard(logLock());
    g_clock = clock;
}

std::string Win32ErrorText(platform::Error code)
{
    if (code == 0) {
        code = platform::lastError();
    }
    // In the log's own language, never the system's English inside it.
    const std::string text = platform::errorMessage(code);
    if (text.empty()) {
        return formatf(" (err=%lu)", static_cast<unsigned long>(code));
    }
    return formatf(" (err=%lu: %s)", static_cast<unsigned long>(code), text.c_str());
}

/*
 * Turns a fatal signal into one call of a filter on the crashing thread, and gives that filter the
 * means to write a report without allocating. install() does beforehand what a handler must not
 * do, such as loading the unwinder and reading the time-zone offset, and leaves the results in
 * file-level globals for handleSignal() and localNow(). After the filter, handleSignal() restores
 * the default action, so the process still ends. SafeText formats into a caller's buffer, which
 * writeReport() sends out ahead of the backtrace and the module map.
 */
#include "platform/process/CrashDump.h"

#include "platform/fs/FdIo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// Atomic because a signal may read it on one thread while another changes it. With null the
// handler makes no report and goes straight to the default action.
std::atomic<CrashFilter> g_filter{nullptr};
// Each entry holds the earlier handler of the signal at the same index in kSignals.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
long g_utcOffsetSeconds = 0;
// 0 until the first fatal signal, then the id of the thread that claimed the report. It is not set
// back, so the filter runs at most once in a process.
std::atomic<std::uint32_t> g_crashingThread{0};

// Static, so that it is still usable when the thread's own stack has run out.
alignas(16) char g_altStack[64 * 1024];

std::uint32_t currentThreadId()
{
    return std::uint32_t(::syscall(SYS_gettid));
}

const void *instructionOf(void *context)
{
    if (!context) {
        return nullptr;
    }
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void *>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void *>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

void writeText(int fd, const SafeText &text)
{
    writeAllToFd(fd, text.text(), text.size());
}

// Copies a file (the module map) into the report in pieces.
void copyFileInto(int fd, const char *path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return;
    }
    // Kept small because it lies on the 64 KiB alternate stack when a handler writes the report.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        writeAllToFd(fd, buf, std::size_t(n));
    }
    ::close(in);
}

void handleSignal(int sig, siginfo_t *si, void *context)
{
    const int savedErrno = errno;
    const std::uint32_t self = currentThreadId();
    std::uint32_t expected = 0;
    // The first thread to swap 0 for its id owns the report. On failure `expected` receives the
    // owner's id, which tells a second fault on the same thread from a crash on another one.
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread is writing its report and will end the process.
            for (;;) {
                ::pause();
            }
        }
        // A fault inside the filter itself: fall through to the default action.
    } else if (const CrashFilter filter = g_filter.load()) {
        CrashInfo info;
        info.signal = sig;
        info.code = si ? si->si_code : 0;
        info.address = si ? si->si_addr : nullptr;
        info.instruction = instructionOf(context);
        info.threadId = self;
        filter(&info);
    }
    // Let the signal do what it would have done: a fault re-executes and now
    // ends the process; a raised signal is raised again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // A positive code comes from the kernel, so returning runs the faulting instruction again, now
    // under SIG_DFL. Codes of 0 or below come from calls such as kill() or raise() and would not
    // recur by themselves. The signal raised here is blocked until the handler returns.
    if (!si || si->si_code <= 0) {
        ::raise(sig);
    }
    errno = savedErrno;
}

} // namespace

SafeText::SafeText(char *buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity)
{
    if (capacity_ > 0) {
        buffer_[0] = '\0';
    }
}

SafeText &SafeText::add(const char *text)
{
    for (const char *p = text ? text : ""; *p; ++p) {
        // One byte stays reserved for the terminator: with capacity 4, "abcd" is stored as "abc"
        // and truncated_ is set. Written as size_ + 1, the test also holds for capacity 0, where
        // capacity_ - 1 would wrap.
        if (size_ + 1 >= capacity_) {
            truncated_ = true;
            break;
        }
        buffer_[size_++] = *p;
    }
    if (capacity_ > 0) {
        buffer_[size_] = '\0';
    }
    return *this;
}

// Collects the digits lowest first, pads with zeros and then reverses: 7 in base 10 with minDigits
// 2 gives '7', '0' and so "07". The base must be 2 to 16. The limit of 22 digits is enough for a
// 64-bit value in decimal (20) or hexadecimal (16).
SafeText &SafeText::addNumber(std::uint64_t value, unsigned base, int minDigits)
{
    static const char kDigits[] = "0123456789abcdef";
    char digits[24];
    int n = 0;
    do {
        digits[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0 && n < 22);
    while (n < minDigits && n < 22) {
        digits[n++] = '0';
    }
    char out[24];
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    out[n] = '\0';
    return add(out);
}

SafeText &SafeText::addDec(std::uint64_t value, int minDigits)
{
    return addNumber(value, 10, minDigits);
}

SafeText &SafeText::addHex(std::uint64_t value, int minDigits)
{
    return addNumber(value, 16, minDigits);
}

SafeText &SafeText::addSigned(std::int64_t value)
{
    if (value < 0) {
        add("-");
        // Unsigned subtraction gives the magnitude even of the smallest 64-bit value, whose signed
        // negation would overflow.
        return addDec(std::uint64_t(0) - std::uint64_t(value));
    }
    return addDec(std::uint64_t(value));
}

Error CrashDump::install(CrashFilter filter)
{
    // Load the unwinder now: the first backtrace() may allocate, which a
    // signal handler must not.
    void *frames[4];
    ::backtrace(frames, 4);

    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // Taken here because localtime_r() may lock and load zone data. The offset then stays fixed
    // until the next install(), even across a daylight-saving change.
    if (localtime_r(&now, &local)) {
        g_utcOffsetSeconds = local.tm_gmtoff;
    }

    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    if (::sigaltstack(&stack, nullptr) != 0) {
        return lastError();
    }
    g_filter.store(filter);
    // A repeated call stops here: registering again would store our own handler in g_previous, and
    // uninstall() would then restore that one.
    if (g_installed) {
        return kOk;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = handleSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        if (::sigaction(kSignals[i], &sa, &g_previous[i]) != 0) {
            const Error err = lastError();
            // All or nothing: the signals hooked before the failing one get their old handlers
            // back. The error is read first because these calls may change errno.
            for (int j = 0; j < i; ++j) {
                ::sigaction(kSignals[j], &g_previous[j], nullptr);
            }
            return err;
        }
    }
    g_installed = true;
    return kOk;
}

void CrashDump::uninstall()
{
    if (!g_installed) {
        return;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    g_installed = false;
    g_filter.store(nullptr);
}

bool CrashDump::writeReport(const char *path, const CrashInfo &info)
{
    // Only async-signal-safe calls here, so not the atomic writer: the open
    // never follows a link nor waits on a pipe, and only a regular file is written.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // The open leaves out O_TRUNC, so old content is dropped only once fstat() has shown a regular
    // file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    char buf[1024];
    SafeText head(buf, sizeof buf);
    head.add("Dovrel crash report\n");
    head.add("signal: ").addDec(std::uint64_t(info.signal)).add(" ").add(signalName(info.signal)).add("\n");
    head.add("code: ").addSigned(info.code).add("\n");
    head.add("address: 0x").addHex(reinterpret_cast<std::uintptr_t>(info.address), 16).add("\n");
    head.add("instruction: 0x").addHex(reinterpret_cast<std::uintptr_t>(info.instruction), 16).add("\n");
    head.add("process: ").addDec(std::uint64_t(::getpid())).add("\n");
    head.add("thread: ").addDec(info.threadId).add("\n");
    CrashTime t;
    localNow(t);
    head.add("time: ").addDec(std::uint64_t(t.year), 4).add("-").addDec(std::uint64_t(t.month), 2);
    head.add("-").addDec(std::uint64_t(t.day), 2).add(" ").addDec(std::uint64_t(t.hour), 2);
    head.add(":").addDec(std::uint64_t(t.minute), 2).add(":").addDec(std::uint64_t(t.second), 2);
    head.add("\n\nbacktrace:\n");
    writeText(fd, head);

    void *frames[64];
    // At most 64 frames. The symbols go straight to the descriptor because backtrace_symbols()
    // would allocate its result.
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);

    // 10 is the length of this text without its terminator; change both together.
    writeAllToFd(fd, "\nmodules:\n", 10);
    copyFileInto(fd, "/proc/self/maps");
    ::fsync(fd);
    ::close(fd);
    return true;
}

void CrashDump::localNow(CrashTime &out)
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const std::int64_t seconds = std::int64_t(ts.tv_sec) + g_utcOffsetSeconds;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a correction: -1 second becomes day
    // -1 with 86399 seconds.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    out.hour = int(rest / 3600);
    out.minute = int(rest % 3600 / 60);
    out.second = int(rest % 60);
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // The shifted count starts at 0000-03-01, which puts the leap day at the end of a year, and is
    // split into 400-year eras of 146097 days. Day 0 becomes 719468: era 4, doe 135080, yoe 369,
    // doy 306, mp 10, and so 1970-01-01.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    out.day = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year; the line below adds that year.
    out.month = int(mp < 10 ? mp + 3 : mp - 9);
    out.year = int(yoe + era * 400 + (out.month <= 2 ? 1 : 0));
}

bool CrashDump::makeFolder(const char *path)
{
    // EEXIST is also reported for a plain file of that name, so stat() has the last word; a link
    // to a folder counts as a folder.
    if (::mkdir(path, 0700) == 0 || errno == EEXIST) {
        struct stat st {};
        return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

const char *CrashDump::signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

} // namespace platform

#include "dovrel/core/diag/StartupTrace.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/diag/MainThreadSampler.h"
#include "dovrel/core/diag/StartupTraceInfo.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "platform/fs/SetAside.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFirstReportMs = 10000;
constexpr int kReportEveryMs = 5000;
constexpr int kHangReportMs = 30000;
constexpr int kWatchdogTickMs = 500;
constexpr std::size_t kLineBuffer = 2048;
constexpr std::size_t kEarlyLines = 64;
constexpr int kSymbolWaitMs = 1000;

class SystemTraceClock : public TraceClock {
public:
    std::uint64_t nowMs() override
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

int collectModule(dl_phdr_info *info, size_t, void *data)
{
    auto *modules = static_cast<std::vector<TraceModule> *>(data);
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) {
            continue;
        }
        low = std::min<std::uint64_t>(low, header.p_vaddr);
        high = std::max<std::uint64_t>(high, header.p_vaddr + header.p_memsz);
    }
    if (low >= high) {
        return 0;
    }
    TraceModule module;
    module.base = info->dlpi_addr + low;
    module.end = info->dlpi_addr + high;
    const char *path = info->dlpi_name;
    module.name = (path && *path) ? traceinfo::baseName(path) : traceinfo::baseName(traceinfo::ownExePath());
    modules->push_back(std::move(module));
    return 0;
}

// Writes the whole text as one record: a line the disk cannot take whole is
// taken back, so the next line never joins half of it.
bool writeAll(int fd, const std::string &text)
{
    return platform::appendWhole(fd, text.data(), text.size()) == platform::kOk;
}

// The function names of `frames`, or none. The loader answers under its own
// lock, which a thread held while loading a library keeps: the names are
// looked up on a helper thread of the program's book, and a lookup that does
// not answer within a second is not waited for here (quitting joins it), so
// that the watchdog is never held with it.
std::vector<std::string> describeFrames(const std::vector<std::uint64_t> &frames)
{
    auto names = std::make_shared<std::promise<std::vector<std::string>>>();
    std::future<std::vector<std::string>> answer = names->get_future();
    const bool started = dvbase::startProgramThread([names, frames] {
        std::vector<std::string> found;
        for (const std::uint64_t frame : frames) {
            found.push_back(describeAddress(frame));
        }
        names->set_value(std::move(found));
    });
    if (!started) {
        return {};
    }
    if (answer.wait_for(std::chrono::milliseconds(kSymbolWaitMs)) != std::future_status::ready) {
        return {};
    }
    return answer.get();
}

} // namespace

void PhaseText::store(const std::string &text)
{
    const std::size_t size = std::min(text.size(), kCapacity);
    const unsigned sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < size; ++i) {
        text_[i].store(text[i], std::memory_order_relaxed);
    }
    size_.store(size, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

std::string PhaseText::load() const
{
    constexpr int kTries = 100;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const unsigned before = sequence_.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            std::this_thread::yield();
            continue;
        }
        const std::size_t size = size_.load(std::memory_order_relaxed);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = text_[i].load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) {
            return text;
        }
    }
    return "(being written)";
}

StartupTrace::StartupTrace(std::shared_ptr<TraceClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemTraceClock>())
{
    lastPhase_.store("(none)");
}

StartupTrace::~StartupTrace()
{
    ready_.store(true);
    waitForWatchdog();
    if (fd_.load() >= 0) {
        ::close(fd_.load());
    }
}

std::uint64_t StartupTrace::elapsedMs() const
{
    return started_.load() ? clock_->nowMs() - startMs_ : 0;
}

std::string StartupTrace::lastPhase() const
{
    return lastPhase_.load();
}

std::string StartupTrace::hangReportPath() const
{
    return dataRoot_.empty() ? std::string() : dataRoot_ + "/startup_hang.dmp";
}

namespace {

bool isRegularFd(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the trace file for appending without ever waiting (a named pipe in
// its place would hold the start) and only when it is a regular file: -1
// otherwise, with `strange` set when something else has the name.
int openRegularForAppend(const std::string &path, int flags, bool &strange)
{
    strange = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | flags, 0644);
    if (fd < 0) {
        strange = errno != ENOENT && errno != EEXIST;
        return -1;
    }
    if (!isRegularFd(fd)) {
        ::close(fd);
        strange = true;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A running instance keeps its "startup.log" under an advisory lock for its
// whole life. A start that finds the lock held (another instance runs: it will
// find that instance and hand over) leaves both the trace and the previous one
// untouched and writes none of its own. Otherwise an existing trace becomes
// "startup-prev.log" and a fresh, locked one is opened. Something other than a
// regular file under the trace's name (a pipe, a folder, a link) is moved
// aside under a numbered name and noted in `note`.
int openOwnTrace(const std::string &path, const std::string &previous, std::string &note)
{
    bool strange = false;
    const int current = openRegularForAppend(path, 0, strange);
    if (current >= 0 && ::flock(current, LOCK_EX | LOCK_NB) != 0) {
        ::close(current);
        return -1;
    }
    if (current >= 0) {
        ::rename(path.c_str(), previous.c_str()); // only a trace that exists becomes the previous one
    } else if (strange) {
        std::string movedTo;
        note = platform::setAsideFile(path, ".corrupt", movedTo) == platform::kOk
                   ? "trace: startup.log was not a regular file; moved aside to " + movedTo
                   : "trace: startup.log is not a regular file and could not be moved aside";
    }
    const int fd = openRegularForAppend(path, O_CREAT, strange);
    if (current >= 0) {
        ::close(current);
    }
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // another start won the race to the new file
        ::close(fd);
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void StartupTrace::start(const std::string &dataRoot)
{
    if (started_.load() || dataRoot.empty()) {
        return;
    }
    {
        // Phases recorded before the trace started keep their times.
        std::lock_guard<std::mutex> lock(phaseMutex_);
        openedMs_ = clock_->nowMs();
        startMs_ = early_.empty() ? openedMs_ : earlyStartMs_;
        started_.store(true);
    }
    dataRoot_ = dataRoot;
    // A fresh account may not have its application-data folder yet: the
    // parents are made too. A failure shows at the open below.
    platform::makeDirs(dataRoot);
    logPath_ = dataRoot + "/startup.log";
    std::string note;
    fd_.store(openOwnTrace(logPath_, dataRoot + "/startup-prev.log", note));
    std::vector<std::string> early;
    {
        std::lock_guard<std::mutex> lock(phaseMutex_);
        early.swap(early_);
    }
    if (fd_.load() < 0) {
        return; // no trace: phases are still remembered, nothing is written
    }
    writeHeader();
    if (!note.empty()) {
        writeLine(note);
    }
    for (const std::string &line : early) {
        writeLine(line);
    }
    mainTid_ = currentThreadId();
    mainThreadKnown_ = prepareThreadSampling();
    dl_iterate_phdr(collectModule, &modules_);
    watchdog_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "dv-trace-watch");
        watchdogLoop();
    });
}

void StartupTrace::writeHeader()
{
    writeLine("=== Dovrel startup trace ===");
    char buffer[kLineBuffer];
    std::snprintf(buffer, sizeof buffer, "build %s %s  pid=%lu  tid=%lu  path=%s", __DATE__, __TIME__,
                  static_cast<unsigned long>(getpid()), static_cast<unsigned long>(currentThreadId()),
                  traceinfo::ownExePath().c_str());
    writeLine(buffer);
    writeLine("cmdline=" + traceinfo::commandLine());
    writeLine("cwd=" + traceinfo::currentDir());
    writeLine("parent=" + traceinfo::parentDescription());
    writeLine("process=" + traceinfo::processDescription());
}

void StartupTrace::writeLine(const std::string &text)
{
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    std::string line = text.substr(0, kLineBuffer - 2);
    line += "\r\n";
    writeAll(fd, line);
}

void StartupTrace::phase(const char *phase, const char *detail)
{
    std::string text = phase ? phase : "?";
    if (detail && *detail) {
        text += " (";
        text += detail;
        text += ")";
    }
    char buffer[kLineBuffer];
    {
        std::lock_guard<std::mutex> lock(phaseMutex_);
        lastPhase_.store(text);
        if (!started_.load()) {
            // Before the trace starts (a start that waits for its predecessor
            // first): kept and written once the trace is open.
            const std::uint64_t now = clock_->nowMs();
            if (early_.empty()) {
                earlyStartMs_ = now;
            }
            if (early_.size() < kEarlyLines) {
                std::snprintf(buffer, sizeof buffer, "[%8llu ms] [tid %6lu] %s",
                              static_cast<unsigned long long>(now - earlyStartMs_),
                              static_cast<unsigned long>(currentThreadId()), text.c_str());
                early_.emplace_back(buffer);
            }
            return;
        }
    }
    if (fd_.load() < 0) {
        return;
    }
    std::snprintf(buffer, sizeof buffer, "[%8llu ms] [tid %6lu] %s", static_cast<unsigned long long>(elapsedMs()),
                  static_cast<unsigned long>(currentThreadId()), text.c_str());
    writeLine(buffer);
}

bool StartupTrace::markReady()
{
    return !ready_.exchange(true);
}

void StartupTrace::waitForWatchdog()
{
    if (watchdog_.joinable() && watchdog_.get_id() != std::this_thread::get_id()) {
        watchdog_.join();
    }
}

std::string StartupTrace::formatAddress(std::uint64_t address, const std::vector<TraceModule> &modules)
{
    char buffer[600];
    for (const TraceModule &module : modules) {
        if (address >= module.base && address < module.end) {
            std::snprintf(buffer, sizeof buffer, "%s+0x%llx", module.name.c_str(),
                          static_cast<unsigned long long>(address - module.base));
            return buffer;
        }
    }
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(address));
    return buffer;
}

std::string StartupTrace::describeMainThread()
{
    return sampleMainThread();
}

std::string StartupTrace::sampleMainThread(std::vector<std::uint64_t> *frames)
{
    if (!mainThreadKnown_) {
        return "main thread handle unavailable";
    }
    const ThreadSample sample = sampleThread(mainTid_);
    switch (sample.status) {
    case ThreadSample::Status::NoThread: return "SuspendThread failed";
    case ThreadSample::Status::NoContext: return "GetThreadContext failed";
    case ThreadSample::Status::Ok: break;
    }
    if (frames) {
        *frames = sample.frames;
    }
    return "rip=" + formatAddress(sample.pc, modules_) + " rsp=" + formatAddress(sample.sp, modules_);
}

void StartupTrace::watchdogLoop()
{
    if (ready_.load()) {
        return;
    }
    std::uint64_t nextReport = kFirstReportMs;
    for (;;) {
        clock_->sleepMs(kWatchdogTickMs);
        // The limits count from the trace's opening: the wait of a start for
        // its predecessor (phases kept from before) is no hang.
        const std::uint64_t running = clock_->nowMs() - openedMs_;
        const std::uint64_t elapsed = elapsedMs();
        if (running >= static_cast<std::uint64_t>(kHangReportMs) && !hangDumpTried_.exchange(true)) {
            writeHangReport(elapsed);
        }
        if (running >= nextReport) {
            const std::string phase = lastPhase();
            const std::string sample = sampleMainThread();
            char buffer[kLineBuffer];
            std::snprintf(buffer, sizeof buffer, "[%8llu ms] WATCHDOG: still starting, last phase = %s | %s",
                          static_cast<unsigned long long>(elapsed), phase.c_str(), sample.c_str());
            writeLine(buffer);
            nextReport = running + kReportEveryMs;
        }
        if (ready_.load()) {
            return;
        }
    }
}

void StartupTrace::writeHangReport(std::uint64_t elapsed)
{
    const std::string path = hangReportPath();
    bool ok = false;
    if (!path.empty()) {
        traceinfo::HangReport report;
        report.elapsedMs = elapsed;
        report.lastPhase = lastPhase();
        report.mainTid = mainThreadKnown_ ? mainTid_ : 0;
        std::vector<std::uint64_t> frames;
        report.mainThread = sampleMainThread(&frames);
        const std::vector<std::string> symbols = describeFrames(frames);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::string line = formatAddress(frames[i], modules_);
            if (i < symbols.size() && !symbols[i].empty()) {
                line += " " + symbols[i];
            }
            report.backtrace.push_back(line);
        }
        for (const TraceModule &module : modules_) {
            char buffer[600];
            std::snprintf(buffer, sizeof buffer, "0x%llx-0x%llx %s", static_cast<unsigned long long>(module.base),
                          static_cast<unsigned long long>(module.end), module.name.c_str());
            report.modules.push_back(buffer);
        }
        // Through the one writer: nothing planted at the report's name is
        // written through or waited on.
        ok = platform::writeFileAtomic(path, traceinfo::formatHangReport(report)) == platform::kOk;
    }
    char buffer[kLineBuffer];
    std::snprintf(buffer, sizeof buffer, "WATCHDOG: minidump written ok=%d path=%s", ok ? 1 : 0, path.c_str());
    writeLine(buffer);
}

StartupTrace &startupTrace()
{
    static StartupTrace *trace = new StartupTrace(); // never destroyed: its watchdog may outlive main
    return *trace;
}

void startTrace(const std::string &dataRoot)
{
    startupTrace().start(dataRoot);
}

void tracePhase(const char *phase, const char *detail)
{
    startupTrace().phase(phase, detail);
}

bool markTraceReady()
{
    return startupTrace().markReady();
}

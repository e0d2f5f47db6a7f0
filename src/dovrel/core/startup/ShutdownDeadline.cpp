/*
 * Keeps the time of a shutdown on a thread of its own, which sleeps on a pipe until a byte
 * arrives. The constructor opens the pipe and starts run(); signalReceived() writes the byte that
 * starts the clock. run() then waits twice through waitUntil(), first for the shutdown to begin
 * and then for the destructor, and calls the end action when either bound passes. The atomic flags
 * carry the state, while the pipe bytes merely wake the thread.
 */
#include "dovrel/core/startup/ShutdownDeadline.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kTerm = 'T';
constexpr char kStop = 'S'; // wakes the thread to read the stop flag
constexpr int kHardStopMs = 3000;
// 143, the status a shell reports for a process that SIGTERM killed.
constexpr int kTermExitCode = 128 + SIGTERM;

// Reads one byte, waiting at most `timeoutMs` (-1: no limit); 0 when none came.
char readByte(int fd, int timeoutMs)
{
    pollfd pfd{fd, POLLIN, 0};
    int rc;
    do {
        // An interrupted poll starts again with the full timeout, so waitUntil() works out the
        // time left from the clock on each round.
        rc = ::poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    char byte = 0;
    if (rc > 0 && ::read(fd, &byte, 1) != 1) {
        byte = 0;
    }
    return byte;
}

// "5" for 5000 ms, "0.2" for 200 ms.
std::string secondsText(int ms)
{
    char text[32];
    if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%d", ms / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.1f", ms / 1000.0);
    }
    return text;
}

} // namespace

ShutdownDeadline::ShutdownDeadline(int graceMs, EndAction end, int exitMs)
    : graceMs_(graceMs), exitMs_(exitMs), end_(end ? std::move(end) : EndAction(&ShutdownDeadline::endProcess))
{
    // Without a pipe no thread starts, and signalReceived() then does nothing.
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

ShutdownDeadline::~ShutdownDeadline()
{
    if (thread_.joinable()) {
        // The flag is set before the byte is written, so the woken thread finds it set. The join
        // must come before the pipe is closed, as the thread still polls it.
        stopping_.store(true);
        const char byte = kStop;
        [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);
        thread_.join();
    }
    if (pipe_[0] >= 0) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

void ShutdownDeadline::signalReceived()
{
    if (pipe_[1] < 0) {
        return;
    }
    // A signal handler can interrupt code that is about to read errno, so the write must not
    // change it.
    const int saved = errno;
    const char byte = kTerm;
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);
    errno = saved;
}

bool ShutdownDeadline::waitUntil(std::chrono::steady_clock::time_point deadline, bool begunEnds)
{
    // shutdownBegun() writes no byte, so the flags are read again at least every 50 ms: with 120
    // ms left the waits are 50, 50 and 20.
    while (!stopping_.load() && !(begunEnds && begun_.load())) {
        // Rounded up: a part of a millisecond still left is waited for, so
        // the end never comes before its bound.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // Any byte (a stop, another SIGTERM) only makes the flags be read again.
        readByte(pipe_[0], static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    return true;
}

void ShutdownDeadline::run()
{
    while (!stopping_.load()) {
        const char byte = readByte(pipe_[0], -1);
        if (stopping_.load()) {
            return;
        }
        if (byte != kTerm) {
            continue;
        }
        // Both bounds count from here: with 5000 and 12000 the shutdown must begin by second 5 and
        // end by second 12, not 17. Further SIGTERM bytes are consumed in waitUntil() and don't
        // restart the clock.
        const auto termAt = std::chrono::steady_clock::now();
        if (!waitUntil(termAt + std::chrono::milliseconds(graceMs_), true)) {
            end_("SIGTERM: the orderly shutdown did not begin within " + secondsText(graceMs_) +
                 " s, the GUI thread is held (last phase: " + startupTrace().lastPhase() +
                 "; GUI thread: " + startupTrace().describeMainThread() + "); ending the process");
            return;
        }
        if (waitUntil(termAt + std::chrono::milliseconds(exitMs_), false)) {
            return;
        }
        end_("SIGTERM: the orderly shutdown did not end within " + secondsText(exitMs_) +
             " s (last phase: " + startupTrace().lastPhase() + "; GUI thread: " +
             startupTrace().describeMainThread() + "); ending the process");
        return;
    }
}

void ShutdownDeadline::endProcess(const std::string &why)
{
    // Should logging itself be held, the process still ends.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHardStopMs));
        ::_exit(kTermExitCode);
    }).detach();
    tracePhase("session-end: forced", why.c_str());
    diagLog(DiagCategory::App, QStringLiteral("[session-end] ") + QString::fromStdString(why));
    flushDiagLog();
    // With a handler still installed, the signal would only run that handler; the default action
    // ends the process.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTERM, &dfl, nullptr);
    ::kill(::getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(kHardStopMs));
    ::_exit(kTermExitCode);
}

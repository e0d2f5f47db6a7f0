#include "dovrel/core/startup/SessionEndWatcher.h"

#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/startup/ShutdownDeadline.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

// How long the GUI thread has to begin the shutdown after SIGTERM.
constexpr int kShutdownGraceMs = 5000;

// The signals that end the session's processes: the session manager's
// SIGTERM, and the SIGHUP that logind sends with it to every process of a
// session that ends (and a terminal sends when it closes).
constexpr int kSessionEndSignals[] = {SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];
std::atomic<ShutdownDeadline *> g_deadline{nullptr};

void onTermSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    if (ShutdownDeadline *deadline = g_deadline.load()) {
        deadline->signalReceived();
    }
    errno = saved;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("DovrelSessionEndWatcher"));
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    deadline_ = std::make_unique<ShutdownDeadline>(kShutdownGraceMs);
    g_deadline.store(deadline_.get());
    struct sigaction action {};
    action.sa_handler = &onTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool hooked = true;
    for (std::size_t i = 0; i < std::size(kSessionEndSignals) && hooked; ++i) {
        hooked = ::sigaction(kSessionEndSignals[i], &action, &g_previous[i]) == 0;
        if (!hooked) {
            while (i-- > 0) {
                ::sigaction(kSessionEndSignals[i], &g_previous[i], nullptr);
            }
        }
    }
    if (!hooked) {
        g_deadline.store(nullptr);
        deadline_.reset();
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::onSignalPipe);
}

SessionEndWatcher::~SessionEndWatcher()
{
    if (!notifier_) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSessionEndSignals); ++i) {
        ::sigaction(kSessionEndSignals[i], &g_previous[i], nullptr);
    }
    g_deadline.store(nullptr);
    deadline_.reset();
    delete notifier_;
    notifier_ = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndWatcher::onSignalPipe()
{
    deadline_->shutdownBegun();
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    flushAllOnSessionEnd("session-end: sigterm");
    // Ends every loop that runs, a menu's or dialog's own too.
    platform::endProgram();
}

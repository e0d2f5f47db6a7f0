#include "dovrel/core/base/GuardedRun.h"

#include "platform/process/RunOrphans.h"

#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "platform/process/RunGuard.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> g_holdFd{-1};
std::atomic<int> g_tellFd{-1};

constexpr int kGuardEndMs = 5000;
// Where the kernel gives no process descriptor, the guard's end is looked at this often.
constexpr int kEndPollMs = 50;

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// In the run's own process, after the guard: only async-signal-safe calls.
[[noreturn]] void execRun(const char *path, char *const *argv, char *const *envp, int outFd, int reportFd, int hold,
                          int tell, int kept)
{
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0 && devnull <= 2) {
        const int moved = ::fcntl(devnull, F_DUPFD, 3);
        ::close(devnull);
        devnull = moved;
    }
    if (outFd <= 2) {
        outFd = ::fcntl(outFd, F_DUPFD, 3);
    }
    ::dup2(devnull, 0);
    ::dup2(outFd, 1);
    ::dup2(devnull, 2);
    if (kept > 2) {
        ::fcntl(kept, F_SETFD, 0); // handed over on purpose: open in the program
    }
    if (hold >= 0) {
        const pid_t self = ::getpid();
        (void)!::write(tell, &self, sizeof self);
        char byte = 0;
        while (::read(hold, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    ::execve(path, argv, envp);
    const int err = errno;
    (void)!::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

} // namespace

GuardedRun::GuardedRun(QObject *parent) : QObject(parent) {}

GuardedRun::~GuardedRun()
{
    if (state_ != QProcess::NotRunning) {
        terminate();
        if (!waitForFinished(kGuardEndMs) && state_ != QProcess::NotRunning) {
            kill();
            waitForFinished(-1);
        }
    }
    unwatch();
    closeDescriptors();
}

void GuardedRun::setHoldBeforeExecForTest(int holdFd, int tellFd)
{
    g_tellFd = tellFd;
    g_holdFd = holdFd;
}

void GuardedRun::setProgram(const QString &program)
{
    program_ = program;
}

void GuardedRun::setArguments(const QStringList &arguments)
{
    arguments_ = arguments;
}

void GuardedRun::start(const QString &program, const QStringList &arguments)
{
    program_ = program;
    arguments_ = arguments;
    start();
}

void GuardedRun::start()
{
    if (state_ != QProcess::NotRunning) {
        qWarning("GuardedRun::start: the run is already going");
        return;
    }
    exitCode_ = 0;
    exitStatus_ = QProcess::NormalExit;
    error_ = QProcess::UnknownError;
    output_.clear();
    const QString path = program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (path.isEmpty()) {
        failToStart(ENOENT);
        return;
    }
    // Everything is built before the fork: the children only make
    // async-signal-safe calls.
    const std::string file = QFile::encodeName(path).toStdString();
    std::vector<std::string> args;
    args.reserve(std::size_t(arguments_.size()));
    for (const QString &arg : arguments_) {
        args.push_back(arg.toLocal8Bit().toStdString());
    }
    const platform::ExecArray argv = platform::execArgv(file, args);
    // Tagged: what the program starts carries the tag, so that what a
    // killed guard leaves is known for this run's (RunOrphans.h).
    platform::Environment environment = platform::currentEnvironment();
    const std::string tag = platform::runTagEntry();
    environment[tag.substr(0, tag.find('='))] = tag.substr(tag.find('=') + 1);
    const platform::ExecArray envp = platform::execEnvp(environment);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        failToStart(errno);
        return;
    }
    // The run's process reports errno of a failed exec (the guard of a
    // failed fork) through a pipe that the exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(out[0]);
        ::close(out[1]);
        failToStart(err);
        return;
    }
    const pid_t parent = ::getpid();
    const int hold = g_holdFd.load();
    const int tell = g_tellFd.load();
    const int kept = keptFd_;
    const pid_t child = platform::forkOwnChild();
    if (child < 0) {
        const int err = errno;
        for (int fd : {out[0], out[1], report[0], report[1]}) {
            ::close(fd);
        }
        failToStart(err);
        return;
    }
    if (child == 0) {
        // Takes the death signal and checks its parent before anything else.
        platform::becomeRunGuard(parent, report[1]);
        execRun(argv.get()[0], argv.get(), envp.get(), out[1], report[1], hold, tell, kept);
    }
    ::close(out[1]);
    ::close(report[1]);
    // The group exists from here on, whichever of the two runs first.
    ::setpgid(child, child);
    pid_ = child;
    outFd_ = out[0];
    reportFd_ = report[0];
    ::fcntl(outFd_, F_SETFL, ::fcntl(outFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(reportFd_, F_SETFL, ::fcntl(reportFd_, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
    pidFd_ = int(::syscall(SYS_pidfd_open, child, 0));
#endif
    state_ = QProcess::Starting;
    watch();
}

void GuardedRun::failToStart(int err)
{
    error_ = QProcess::FailedToStart;
    state_ = QProcess::NotRunning;
    exitCode_ = 255;
    exitStatus_ = QProcess::NormalExit;
    qWarning("GuardedRun: %s could not be started: %s", qPrintable(program_), std::strerror(err));
    emit errorOccurred(QProcess::FailedToStart);
}

void GuardedRun::watch()
{
    if (!QAbstractEventDispatcher::instance(thread()) || thread() != QThread::currentThread()) {
        return; // waited for through waitFor* only
    }
    reportNotifier_ = new QSocketNotifier(reportFd_, QSocketNotifier::Read, this);
    connect(reportNotifier_, &QSocketNotifier::activated, this, [this] { takeReport(); });
    outNotifier_ = new QSocketNotifier(outFd_, QSocketNotifier::Read, this);
    connect(outNotifier_, &QSocketNotifier::activated, this, [this] {
        if (readOutput()) {
            emit readyReadStandardOutput();
        }
    });
    if (pidFd_ >= 0) {
        endNotifier_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(endNotifier_, &QSocketNotifier::activated, this, [this] { reapIfEnded(); });
    } else {
        endPoll_ = new QTimer(this);
        connect(endPoll_, &QTimer::timeout, this, [this] { reapIfEnded(); });
        endPoll_->start(kEndPollMs);
    }
}

void GuardedRun::unwatch()
{
    for (QSocketNotifier **notifier : {&reportNotifier_, &outNotifier_, &endNotifier_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (endPoll_) {
        endPoll_->stop();
        endPoll_->deleteLater();
        endPoll_ = nullptr;
    }
}

void GuardedRun::closeDescriptors()
{
    closeFd(reportFd_);
    closeFd(outFd_);
    closeFd(pidFd_);
}

bool GuardedRun::takeReport()
{
    if (reportFd_ < 0) {
        return true;
    }
    int err = 0;
    ssize_t got;
    do {
        got = ::read(reportFd_, &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) {
        return false;
    }
    if (reportNotifier_) {
        reportNotifier_->setEnabled(false);
        reportNotifier_->deleteLater();
        reportNotifier_ = nullptr;
    }
    closeFd(reportFd_);
    if (got == ssize_t(sizeof err)) {
        // The guard ends as its program did (exit 127): reaped here.
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        platform::ownChildReaped(pid_);
        unwatch();
        closeDescriptors();
        pid_ = -1;
        failToStart(err);
        return true;
    }
    if (state_ == QProcess::Starting) {
        state_ = QProcess::Running;
        emit started();
    }
    return true;
}

bool GuardedRun::readOutput()
{
    bool any = false;
    char buffer[16384];
    while (outFd_ >= 0) {
        const ssize_t got = ::read(outFd_, buffer, sizeof buffer);
        if (got > 0) {
            output_.append(buffer, int(got));
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) { // every writer has closed it
            if (outNotifier_) {
                outNotifier_->setEnabled(false);
                outNotifier_->deleteLater();
                outNotifier_ = nullptr;
            }
            closeFd(outFd_);
        }
        break;
    }
    return any;
}

bool GuardedRun::reapIfEnded()
{
    if (state_ == QProcess::NotRunning || pid_ <= 0) {
        return false;
    }
    // Looked at before it is reaped: while the guard is not reaped, the id of
    // its group is still its own.
    siginfo_t info {};
    int looked;
    do {
        looked = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (looked < 0 && errno == EINTR);
    if (looked == 0 && info.si_pid == 0) {
        return false; // still running
    }
    // What the run's group still holds goes with it: a guard killed alone
    // (SIGKILL) could not end what its program started.
    if (looked == 0) {
        ::kill(-pid_, SIGKILL);
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
        status = 255 << 8; // reaped elsewhere: how it ended is unknown
    }
    platform::ownChildReaped(pid_);
    // A guard killed alone leaves what moved out of its group to this
    // process: the reaper ends it now.
    platform::runGuardReaped();
    finish(status);
    return true;
}

void GuardedRun::finish(int status)
{
    // The guard is gone, and with it everything below it: what the pipes
    // still hold is all there is.
    takeReport();
    if (state_ == QProcess::NotRunning) {
        return; // the exec had failed: reported as such
    }
    const bool more = readOutput();
    unwatch();
    closeDescriptors();
    pid_ = -1;
    state_ = QProcess::NotRunning;
    if (WIFSIGNALED(status)) {
        exitStatus_ = QProcess::CrashExit;
        exitCode_ = WTERMSIG(status);
    } else {
        exitStatus_ = QProcess::NormalExit;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
    if (more) {
        emit readyReadStandardOutput();
    }
    if (exitStatus_ == QProcess::CrashExit) {
        error_ = QProcess::Crashed;
        emit errorOccurred(QProcess::Crashed);
    }
    emit finished(exitCode_, exitStatus_);
}

void GuardedRun::waitOnce(int ms, bool forOutput)
{
    pollfd fds[3];
    nfds_t n = 0;
    if (reportFd_ >= 0) {
        fds[n++] = {reportFd_, POLLIN, 0};
    }
    if (forOutput && outFd_ >= 0) {
        fds[n++] = {outFd_, POLLIN, 0};
    }
    if (pidFd_ >= 0) {
        fds[n++] = {pidFd_, POLLIN, 0};
    } else if (ms < 0 || ms > kEndPollMs) {
        ms = kEndPollMs;
    }
    ::poll(fds, n, ms);
}

bool GuardedRun::waitForStarted(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (state_ == QProcess::Starting) {
        if (takeReport()) {
            break;
        }
        const qint64 left = msecs < 0 ? -1 : msecs - clock.elapsed();
        if (msecs >= 0 && left <= 0) {
            return false;
        }
        pollfd fd{reportFd_, POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
    return state_ == QProcess::Running;
}

bool GuardedRun::waitForReadyRead(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (state_ != QProcess::NotRunning) {
        if (state_ == QProcess::Starting) {
            takeReport();
            if (state_ == QProcess::NotRunning) {
                return false;
            }
        }
        if (readOutput()) {
            emit readyReadStandardOutput();
            return true;
        }
        if (outFd_ < 0) {
            return false; // the output has ended
        }
        if (reapIfEnded()) {
            return false;
        }
        const qint64 left = msecs < 0 ? -1 : msecs - clock.elapsed();
        if (msecs >= 0 && left <= 0) {
            error_ = QProcess::Timedout;
            return false;
        }
        waitOnce(int(left), true);
    }
    return false;
}

bool GuardedRun::waitForFinished(int msecs)
{
    if (state_ == QProcess::NotRunning) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (state_ == QProcess::Starting) {
            takeReport();
        }
        // Read as it comes: a program never blocks on a full pipe.
        if (readOutput()) {
            emit readyReadStandardOutput();
        }
        if (state_ == QProcess::NotRunning) {
            return error_ != QProcess::FailedToStart;
        }
        if (reapIfEnded()) {
            return true;
        }
        const qint64 left = msecs < 0 ? -1 : msecs - clock.elapsed();
        if (msecs >= 0 && left <= 0) {
            error_ = QProcess::Timedout;
            return false;
        }
        waitOnce(int(left), true);
    }
}

QByteArray GuardedRun::readAllStandardOutput()
{
    readOutput();
    QByteArray taken;
    taken.swap(output_);
    return taken;
}

void GuardedRun::terminate()
{
    if (state_ != QProcess::NotRunning && pid_ > 0) {
        ::kill(pid_, SIGTERM);
    }
}

void GuardedRun::kill()
{
    if (state_ != QProcess::NotRunning && pid_ > 0) {
        // Not reaped yet, so neither id can have been given to another process.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
}

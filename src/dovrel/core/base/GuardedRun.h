#pragma once
// A program the desktop runs and waits for, started by a fork of our own
// (no QProcess), and ended with everything it started when it ends, when it
// is ended, or when the thread that started it is gone however it went.
//
// The fork is the run's guard (platform/process/RunGuard.h): the first thing
// it does is take the death signal of the thread that forked it and check
// that this process is still its parent, before it waits on anything or runs
// the program. So a desktop killed at any moment of a start, even between
// the fork and the exec, leaves no copy of itself behind: no process holding
// its single-instance lock, its database or its logs. The program runs in
// the guard's process group with standard input and error on /dev/null; its
// standard output is a pipe this object reads. Qt is handed only the
// descriptors: the pipe, the start report and the guard's process
// descriptor, each watched by a socket notifier in the thread that started
// the run (a thread without an event loop uses the waitFor* calls).
//
// The interface follows the part of QProcess that the desktop's runs use,
// with its signals, states and exit statuses.
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

class GuardedRun : public QObject {
    Q_OBJECT
public:
    explicit GuardedRun(QObject *parent = nullptr);
    // A run still going is ended with all it started and waited for.
    ~GuardedRun() override;
    GuardedRun(const GuardedRun &) = delete;
    GuardedRun &operator=(const GuardedRun &) = delete;

    // The run's program finds the descriptor `fd` of this process open under
    // the same number (a folder handed over as "/proc/self/fd/<fd>/..."), and
    // no other; the caller keeps it open until the run has ended. -1: none.
    void keepOpenInRun(int fd) { keptFd_ = fd; }

    void setProgram(const QString &program);
    void setArguments(const QStringList &arguments);
    QString program() const { return program_; }
    QStringList arguments() const { return arguments_; }

    // Starts the program (a name without "/" is looked for on PATH) with this
    // process's environment. A start that fails reports FailedToStart through
    // errorOccurred (and no finished): at once when the program cannot be
    // found or the fork fails, else once the guard reports that the exec failed.
    void start();
    void start(const QString &program, const QStringList &arguments);

    QProcess::ProcessState state() const { return state_; }
    // The guard's process id, which is also the id of the run's group; 0
    // when not running.
    qint64 processId() const { return state_ == QProcess::NotRunning ? 0 : qint64(pid_); }
    int exitCode() const { return exitCode_; }
    QProcess::ExitStatus exitStatus() const { return exitStatus_; }
    QProcess::ProcessError error() const { return error_; }

    // As QProcess's: each returns false when the time passed (msecs -1: no
    // bound), and emits the signals of what happened meanwhile.
    bool waitForStarted(int msecs = 30000);
    bool waitForReadyRead(int msecs = 30000);
    bool waitForFinished(int msecs = 30000);

    QByteArray readAllStandardOutput();

    // SIGTERM to the guard: it ends everything of the run, then itself
    // (a crash exit). The way to end a run.
    void terminate();
    // SIGKILL to the run's whole group and the guard: only for a guard that
    // does not end on terminate().
    void kill();

    // Tests only: the run's own process (below the guard, whose death signal
    // it is under) writes its id (a pid_t) to `tellFd` and then reads one
    // byte from `holdFd` before its exec, so a test can hold it in the moment
    // between the fork and the exec. -1 turns it off.
    static void setHoldBeforeExecForTest(int holdFd, int tellFd);

signals:
    void started();
    void readyReadStandardOutput();
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void errorOccurred(QProcess::ProcessError error);

private:
    void failToStart(int err);
    void watch();
    void unwatch();
    void closeDescriptors();
    // Reads the start report; true once it is known (started or failed).
    bool takeReport();
    // Reads what is in the output pipe; true when anything new came.
    bool readOutput();
    // Reaps the guard when it has ended; true when it did (and the run is over).
    bool reapIfEnded();
    void finish(int status);
    // One round of waiting on the descriptors, at most `ms` (-1: no bound).
    void waitOnce(int ms, bool forOutput);

    QString program_;
    QStringList arguments_;
    QProcess::ProcessState state_ = QProcess::NotRunning;
    QProcess::ExitStatus exitStatus_ = QProcess::NormalExit;
    QProcess::ProcessError error_ = QProcess::UnknownError;
    int exitCode_ = 0;
    pid_t pid_ = -1;
    int reportFd_ = -1;
    int outFd_ = -1;
    int pidFd_ = -1;
    int keptFd_ = -1;
    QByteArray output_;
    QSocketNotifier *reportNotifier_ = nullptr;
    QSocketNotifier *outNotifier_ = nullptr;
    QSocketNotifier *endNotifier_ = nullptr;
    QTimer *endPoll_ = nullptr;
};

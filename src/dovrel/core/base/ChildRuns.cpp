#include "dovrel/core/base/ChildRuns.h"

#include "dovrel/core/diag/DiagLog.h"
#include "platform/process/RunGuard.h"
#include "platform/process/ShutdownList.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// A run under a guard of its own (platform/process/RunGuard.h): the guard
// leads the run's group and keeps below it all the program starts, and ends
// all of it when the program ends, when asked to (SIGTERM), and when this
// process is gone however it went (killed, or ended by its exit deadline with
// the GUI thread stuck).
class GuardedRunProcess : public QProcess {
public:
    explicit GuardedRunProcess(QObject *parent) : QProcess(parent), parentPid_(::getpid()) {}
    ~GuardedRunProcess() override
    {
        // QProcess's own end of a running process kills only the guard,
        // which would leave the run behind.
        if (state() != QProcess::NotRunning) {
            terminate();
            waitForFinished(kGuardEndMs);
        }
    }

protected:
    void setupChildProcess() override { platform::becomeRunGuard(parentPid_); }

private:
    static constexpr int kGuardEndMs = 5000;
    const pid_t parentPid_;
};

struct ChildRun {
    QPointer<QProcess> process;
    QString name;
    std::function<void()> ended;
};

std::vector<ChildRun> &runs()
{
    static auto *list = new std::vector<ChildRun>; // never destroyed: no static destructor touches Qt
    return *list;
}

int g_stepId = 0;

void forgetGone()
{
    auto &list = runs();
    for (auto it = list.begin(); it != list.end();) {
        it = it->process ? it + 1 : list.erase(it);
    }
}

bool going(const QProcess *process)
{
    return process && process->state() != QProcess::NotRunning;
}

} // namespace

QProcess *newGuardedProcess(QObject *parent)
{
    return new GuardedRunProcess(parent);
}

void endChildRun(QProcess *process)
{
    if (going(process)) {
        process->terminate(); // the guard: it ends everything of the run, then itself
    }
}

QProcess *newChildRun(QObject *parent, const QString &name, std::function<void()> ended)
{
    auto *process = new GuardedRunProcess(parent);
    forgetGone();
    runs().push_back(ChildRun{process, name, std::move(ended)});
    if (g_stepId == 0) {
        g_stepId = platform::addShutdownStep("child processes", [](int boundMs) {
            g_stepId = 0;
            return endChildRuns(boundMs);
        });
    }
    return process;
}

bool endChildRuns(int boundMs)
{
    forgetGone();
    std::vector<ChildRun> ending;
    for (ChildRun &run : runs()) {
        if (going(run.process)) {
            ending.push_back(std::move(run));
        }
    }
    runs().clear();
    QElapsedTimer clock;
    clock.start();
    bool allGone = true;
    for (ChildRun &run : ending) {
        QProcess *process = run.process;
        if (!process) {
            continue;
        }
        // Its handlers answer a run the program ends itself: none of them runs now.
        process->disconnect();
        const qint64 pid = process->processId();
        endChildRun(process);
        if (going(process) && !process->waitForFinished(int(qMax<qint64>(1, (boundMs - clock.elapsed()) / 2)))) {
            // A guard that does not end: its whole group goes.
            if (pid > 0) {
                ::kill(-pid_t(pid), SIGKILL);
            }
            process->kill();
            if (going(process) && !process->waitForFinished(int(qMax<qint64>(1, boundMs - clock.elapsed())))) {
                allGone = false;
            }
        }
        diagLog(DiagCategory::App, QStringLiteral("[quit] %1 (pid %2) ended with the program").arg(run.name).arg(pid));
        if (run.ended) {
            run.ended();
        }
    }
    return allGone;
}

int childRunsGoing()
{
    int n = 0;
    for (const ChildRun &run : runs()) {
        n += going(run.process) ? 1 : 0;
    }
    return n;
}

#include "dovrel/core/base/ChildRuns.h"

#include "dovrel/core/diag/DiagLog.h"
#include "platform/process/ShutdownList.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <utility>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A run that leads a group of its own, so that its end takes along whatever
// it started, and that the kernel ends when this process is gone however it
// went (killed, or ended by its exit deadline with the GUI thread stuck).
class GroupLeaderProcess : public QProcess {
public:
    explicit GroupLeaderProcess(QObject *parent) : QProcess(parent), parentPid_(::getpid()) {}

protected:
    void setupChildProcess() override
    {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parentPid_) { // the parent went before the line above
            ::_exit(127);
        }
    }

private:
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

QProcess *newChildRun(QObject *parent, const QString &name, std::function<void()> ended)
{
    auto *process = new GroupLeaderProcess(parent);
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
        if (pid > 0) {
            ::kill(-pid_t(pid), SIGKILL); // the group it leads
        }
        process->kill();
        const qint64 left = qMax<qint64>(1, boundMs - clock.elapsed());
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(int(left))) {
            allGone = false;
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

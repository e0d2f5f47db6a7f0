/*
 * Makes guarded child processes and keeps a list of the recorded ones, so that the program's end
 * can stop them within a time limit. The first recorded run adds a shutdown step, which calls
 * endChildRuns. That function asks each running guard to end, kills it if it does not, and then
 * runs the tidying callback stored with the run. The list has no lock, so the functions that use
 * it belong on one thread.
 */
#include "dovrel/core/base/ChildRuns.h"

#include "dovrel/core/base/GuardedRun.h"
#include "dovrel/core/diag/DiagLog.h"
#include "platform/process/ShutdownList.h"

#include <QElapsedTimer>
#include <QPointer>

#include <utility>
#include <vector>


namespace {

struct ChildRun {
    QPointer<GuardedRun> process;
    QString name;
    std::function<void()> ended;
};

std::vector<ChildRun> &runs()
{
    static auto *list = new std::vector<ChildRun>; // never destroyed: no static destructor touches Qt
    return *list;
}

// 0 while no shutdown step is registered; newChildRun then adds one.
int g_stepId = 0;

// Drops entries whose process object was destroyed. A finished process that still exists keeps its
// entry.
void forgetGone()
{
    auto &list = runs();
    for (auto it = list.begin(); it != list.end();) {
        it = it->process ? it + 1 : list.erase(it);
    }
}

// A run that is still starting counts as going too; a null pointer does not.
bool going(const GuardedRun *process)
{
    return process && process->state() != QProcess::NotRunning;
}

} // namespace

GuardedRun *newGuardedProcess(QObject *parent)
{
    return new GuardedRun(parent);
}

void endChildRun(GuardedRun *process)
{
    if (going(process)) {
        process->terminate(); // the guard: it ends everything of the run, then itself
    }
}

GuardedRun *newChildRun(QObject *parent, const QString &name, std::function<void()> ended)
{
    auto *process = new GuardedRun(parent);
    forgetGone();
    runs().push_back(ChildRun{process, name, std::move(ended)});
    if (g_stepId == 0) {
        g_stepId = platform::addShutdownStep("child processes", [](int boundMs) {
            // Cleared first, so that a run made after this step registers a new one.
            g_stepId = 0;
            return endChildRuns(boundMs);
        });
    }
    return process;
}

bool endChildRuns(int boundMs)
{
    forgetGone();
    // Works on a list of its own, so that a callback which makes or destroys runs cannot upset the
    // loop.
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
        GuardedRun *process = run.process;
        if (!process) {
            continue;
        }
        // Its handlers answer a run the program ends itself: none of them runs now.
        process->disconnect();
        // Read before the end, since the process id is 0 once the process has finished.
        const qint64 pid = process->processId();
        endChildRun(process);
        // The guard gets half of the time left, and the kill below gets the rest: with 1000 ms
        // allowed and 200 gone, it waits 400. The minimum of 1 matters because a negative timeout
        // would wait without limit.
        if (going(process) && !process->waitForFinished(int(qMax<qint64>(1, (boundMs - clock.elapsed()) / 2)))) {
            // A guard that does not end: its whole group goes.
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

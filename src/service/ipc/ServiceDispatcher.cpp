/*
 * Runs the service either under the manager or in the console, with SIGTERM, SIGINT and SIGHUP
 * blocked so that they are collected by waiting for them instead of interrupting a thread. Under
 * the manager, one thread lives in ServiceMain from start to stop while the calling thread turns
 * signals into controls for ServiceCtrlHandler. The two meet through the globals below: the host,
 * the stop event and the start-up state, which point at objects owned by running functions and are
 * cleared before those objects go. In the console the same host is started and stopped directly,
 * without status reports.
 */
#include "service/ipc/ServiceDispatcher.h"

#include "platform/process/RunOrphans.h"

#include "platform/process/ServiceControl.h"
#include "service/host/Console.h"
#include "service/host/ServiceConfig.h"
#include "service/host/ServiceHost.h"
#include "service/host/ServiceRuntime.h"
#include "service/SvcLog.h"
#include "shared/pipe/PipeFrame.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace {

// How long the service's end waits for what its runs left to go.
constexpr int kOrphanEndMs = 2000;

// Borrowed from the caller of RunServiceControls and null outside it; the control handler then
// skips its calls to the host.
std::atomic<IServiceHost *> g_currentHost {nullptr};
// The last status reported, kept whole so that an interrogate control can send it again.
platform::ServiceStatus g_status;
// fetch_add returns the value before the increment, so the first pending report carries 1 and the
// next one 2.
std::atomic<std::uint32_t> g_checkPoint {1};
// Points at an event on ServiceMain's stack, so it is null whenever ServiceMain is not running.
std::atomic<ManualEvent *> g_scmStopEvent {nullptr};

// The end of start-up as the control loop waits for it: set by ServiceMain
// once OnStart has returned, with whether the service then runs.
struct StartUp {
    ManualEvent ended;
    std::atomic<bool> running {false};
};
std::atomic<StartUp *> g_startUp {nullptr};
std::function<void(std::uint32_t)> g_heldControlHook;

// The result is stored before the event is set, so a control loop woken by `ended` reads the final
// value of `running`. Does nothing when no control loop has registered a StartUp.
void EndStartUp(bool running)
{
    if (StartUp *startUp = g_startUp.load()) {
        startUp->running.store(running);
        startUp->ended.Set();
    }
}

std::uint32_t NextCheckPoint()
{
    return g_checkPoint.fetch_add(1);
}

void ReportStatus(std::uint32_t state, std::uint32_t controls, std::uint32_t exitCode, std::uint32_t checkPoint,
                  std::uint32_t waitHint)
{
    g_status.state = state;
    g_status.controlsAccepted = controls;
    g_status.win32ExitCode = exitCode;
    g_status.checkPoint = checkPoint;
    g_status.waitHint = waitHint;
    platform::ServiceControl::reportStatus(kServiceName, g_status);
}

// Lives as long as the service does: it reports start pending, starts the host, then sleeps until
// a stop control sets its event. A failed start skips the wait and goes straight to the stopped
// report with an error exit code.
void ServiceMain(int argc, char **argv)
{
    SetRunningAsService(true);
    g_status = platform::ServiceStatus();
    g_status.state = platform::kServiceStartPending;
    g_status.checkPoint = 1;
    g_status.waitHint = 30000;

    ManualEvent stopEvent;
    g_scmStopEvent.store(&stopEvent);
    ReportStatus(platform::kServiceStartPending, 0, 0, NextCheckPoint(), 30000);

    std::uint32_t exitCode = 0;
    IServiceHost *host = g_currentHost.load();
    if (!host || !host->OnStart(argc, argv)) {
        WriteSvcLog(kSvcLogError, "服务启动失败");
        exitCode = platform::kErrorServiceSpecificError;
        EndStartUp(false);
    } else {
        // Reported before EndStartUp lets held controls through; the other way round, a stop held
        // during start-up could report stop pending and then be overwritten by running.
        ReportStatus(platform::kServiceRunning, kServiceAcceptedControls, 0, 0, 0);
        WriteSvcLog(kSvcLogInfo, "服务已启动（%s v%s）", kServiceName, kServiceVersion);
        EndStartUp(true);
        // ServiceCtrlHandler sets this event only after OnStop has returned, so stopped is not
        // reported while the host is still stopping.
        stopEvent.Wait();
        WriteSvcLog(kSvcLogInfo, "服务正在停止");
    }
    // Must come before the return, because the event is a local of this function.
    g_scmStopEvent.store(nullptr);
    ReportStatus(platform::kServiceStopped, 0, exitCode, 0, 0);
}

// The signals that carry controls; blocked in every thread of the process.
sigset_t ControlSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::uint32_t ControlForSignal(int signal)
{
    return signal == SIGHUP ? kServiceControlParamChange : kServiceControlStop;
}

} // namespace

std::uint32_t ServiceCtrlHandler(std::uint32_t control, std::uint32_t eventType, void *eventData, void *)
{
    IServiceHost *host = g_currentHost.load();
    switch (control) {
    case kServiceControlStop:
    case kServiceControlShutdown:
    case kServiceControlPreshutdown:
        WriteSvcLog(kSvcLogInfo, "收到控制码 %lu，准备停止", static_cast<unsigned long>(control));
        // Told to the manager before OnStop, which may take a while; the wait hint allows 15000
        // ms.
        ReportStatus(platform::kServiceStopPending, 0, 0, NextCheckPoint(), 15000);
        if (host) {
            host->OnStop();
        }
        if (ManualEvent *event = g_scmStopEvent.load()) {
            event->Set();
        }
        return platform::kOk;
    case kServiceControlInterrogate:
        platform::ServiceControl::reportStatus(kServiceName, g_status);
        return platform::kOk;
    case kServiceControlParamChange:
        if (host) {
            host->OnParamChange();
        }
        return platform::kOk;
    case kServiceControlSessionChange:
        if (host) {
            host->OnSessionChange(eventType, eventData);
        }
        return platform::kOk;
    default:
        return platform::kErrorCallNotImplemented;
    }
}

void RunServiceControls(IServiceHost &host)
{
    const sigset_t signals = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // every thread started below inherits the mask

    g_currentHost.store(&host);
    // Registered before the thread starts, so that ServiceMain finds it however quickly its start
    // ends.
    StartUp startUp;
    g_startUp.store(&startUp);
    std::atomic<bool> mainDone {false};
    std::thread mainThread([&mainDone] {
        ServiceMain(0, nullptr);
        mainDone.store(true);
    });
    // The dispatcher's own thread turns signals into controls until
    // ServiceMain has returned. The manager sends no control before the
    // service reports running: one that comes during start-up waits for
    // start-up to end, and is dropped when the start failed (the service
    // stops by itself then).
    const timespec step {0, 100 * 1000 * 1000};
    while (!mainDone.load()) {
        // Gives up after 100 ms with -1, which lets the loop notice that ServiceMain has returned
        // even when no signal comes.
        const int signal = sigtimedwait(&signals, nullptr, &step);
        if (signal <= 0) {
            continue;
        }
        const std::uint32_t control = ControlForSignal(signal);
        if (!startUp.ended.IsSet()) {
            if (g_heldControlHook) {
                g_heldControlHook(control);
            }
            // Signals that arrive during this wait stay pending, since they are blocked, and are
            // taken by later turns of the loop.
            startUp.ended.Wait();
        }
        if (startUp.running.load()) {
            ServiceCtrlHandler(control, 0, nullptr, nullptr);
        }
    }
    // ServiceMain uses both pointers cleared below, and `startUp` is a local here, so the thread
    // has to be gone first.
    mainThread.join();
    g_startUp.store(nullptr);
    g_currentHost.store(nullptr);
}

void SetHeldControlHook(std::function<void(std::uint32_t control)> hook)
{
    g_heldControlHook = std::move(hook);
}

int RunServiceDispatcher()
{
    // Done before the reaper and the host are set up, so that any thread they start has the
    // signals blocked too.
    const sigset_t signals = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // every thread started below inherits the mask

    // What a run's program leaves when its guard is killed comes back here
    // and goes (platform/process/RunOrphans.h).
    platform::startRunOrphanReaper();
    ServiceHost host;
    const platform::Error err = platform::ServiceControl::attachDispatcher(kServiceName);
    if (err == platform::kErrorFailedServiceControllerConnect) {
        WriteSvcLog(kSvcLogInfo, "未通过 SCM 启动，StartServiceCtrlDispatcher 返回 %lu",
                    static_cast<unsigned long>(err));
    } else if (err != platform::kOk) {
        WriteSvcLog(kSvcLogError, "StartServiceCtrlDispatcher 失败%s", Win32ErrorText(err).c_str());
    } else {
        RunServiceControls(host);
    }
    // Reached on all paths, also when the manager was never attached. The host stops first, then
    // the reaper gets up to kOrphanEndMs for what the runs left.
    host.StopServer();
    platform::stopRunOrphanReaper(kOrphanEndMs);
    host.EndProcessIfThreadsLeft();
    return 0;
}

int RunForeground()
{
    // Without the mask, Ctrl+C would end the process by default action and skip the orderly stop
    // below.
    const sigset_t signals = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const std::string logDir = GetSvcLogDir();
    ConsolePrint("[run] 前台模式：管道 %s\n", kServicePipeName);
    ConsolePrint("[run] 日志目录：%s\n", logDir.c_str());
    ConsolePrint("[run] 按 Ctrl+C 退出\n\n");

    platform::startRunOrphanReaper();
    ServiceHost host;
    if (!host.OnStart(0, nullptr)) {
        const platform::Error err = host.StartError();
        ConsolePrint("[run] 启动失败%s\n", Win32ErrorText(err).c_str());
        // A failed start without a recorded error is turned into a general failure, so that
        // success is never passed on as its cause.
        return ExitCodeFor(err == platform::kOk ? platform::kGeneralFailure : err);
    }
    for (;;) {
        int signal = 0;
        // SIGHUP is taken and ignored here; SIGINT and SIGTERM both leave the loop.
        if (sigwait(&signals, &signal) == 0 && signal != SIGHUP) {
            break;
        }
    }
    host.OnStop();
    platform::stopRunOrphanReaper(kOrphanEndMs);
    ConsolePrint("[run] 已退出\n");
    host.EndProcessIfThreadsLeft();
    return 0;
}

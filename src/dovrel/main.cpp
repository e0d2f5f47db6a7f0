// The desktop program: start-up in a fixed order, one instance per session,
// the event loop and the orderly shutdown. Every step is marked in the
// start-up trace.
#include "Universal/Dump.h"
#include "Universal/LarLog.h"
#include "dovrel/boxes/manager/DeskBoxLayer.h"
#include "dovrel/clean/CleanReport.h"
#include "dovrel/clean/StorageStats.h"
#include "dovrel/ProgramHubFeatures.h"
#include "dovrel/core/base/OutsideOpener.h"
#include "dovrel/core/desktop/ModuleMgr.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataMove.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/startup/DeferredStartup.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/DpiTestHotkeys.h"
#include "dovrel/core/startup/FakeWindow.h"
#include "dovrel/core/startup/LanguageSwitcher.h"
#include "dovrel/core/startup/SessionEndWatcher.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/startup/SingleInstance.h"
#include "dovrel/core/startup/StartupMigration.h"
#include "dovrel/core/startup/StartupRequests.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/diag/WidgetTrace.h"
#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/startup/GpuProbeMode.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/items/files/CopyLeftovers.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/notes/window/DVNoteManager.h"
#include "dovrel/todo/manager/TodoManagerFactory.h"
#include "dovrel/settings/BoxSettingsDlg.h"
#include "dovrel/settings/stores/CatalogueStore.h"
#include "dovrel/settings/stores/SaverProgramUpdate.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/WallpaperHost.h"
#include "dovrel/wallpaper/probe/ProbeRunModes.h"
#include "dovrel/shell/CModuleMgr.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnFile.h"
#include "platform/gui/DialogStacking.h"
#include "platform/gui/WindowTeardown.h"
#include "platform/gui/FocusRing.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/process/BrokenPipes.h"
#include "platform/process/Process.h"
#include "platform/process/RunOrphans.h"
#include "platform/process/ShutdownList.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <malloc.h>
#include <unistd.h>

namespace {

// The process a "--wait-for-pid=" start waits for, read before the
// application object exists (0: no wait).
qint64 requestedWaitPid(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    return waitForPidArgument(args);
}

// Steps before the application object: trace, log hook, crash filter. A start
// that first waits for its predecessor opens its trace (and watchdog) once
// that one is gone; its phases until then are kept and written then.
bool startProcessServices(bool waitsForPredecessor)
{
    if (!waitsForPredecessor) {
        startTrace(resolveDataRoot());
    }
    tracePhase("main.enter");
    const std::string program = platform::ownExecutablePath();
    universal::larSetModulePath(program.c_str());
    __lar_set_assert_level(1);
    __lar_set_log(&universal::larDebugSink);
    if (universal::Dump::Initialize() != universal::Dump::kOk) {
        return false;
    }
    tracePhase("lar.init");
    // The skinned dialogs build their widgets from layouts when they open;
    // there are no shared skin resources to load here.
    tracePhase("kinitbk");
    return true;
}

QStringList programArguments(const QApplication &app)
{
    QStringList args = app.arguments();
    if (!args.isEmpty()) {
        args.removeFirst();
    }
    return args;
}

void waitForRequestedPid(const QStringList &args)
{
    const qint64 pid = waitForPidArgument(args);
    if (pid == 0) {
        return;
    }
    platform::waitForPid(static_cast<pid_t>(pid), 20000);
    tracePhase("wait-for-pid.done");
    startTrace(resolveDataRoot());
}

// Data folder and diagnostics.
void startCoreServices()
{
    completePendingDataMove();
    tracePhase("user-paths.ready");
    initDiagnostics(dataRoot());
    tracePhase("diag.ready", diagDir().toUtf8().constData());
    if (platform::folderWritableByOthers(QFile::encodeName(dataRoot()).toStdString())) {
        // Said once a run: the updater's flag, its result and the feedback
        // reports there count only when they are this user's own files.
        diagLog(DiagCategory::App, QStringLiteral("[data] the data folder %1 can be written by other users; "
                                                  "files there that make the program act are obeyed only "
                                                  "when they are this user's own")
                                       .arg(dataRoot()));
    }
}

// DPI handling, migrations, identity, language.
void startSessionServices(LanguageSwitcher &language)
{
    installDpiDiagHooks();
    installDpiManager();
    // Dialogs above their windows also where no window manager stacks them.
    platform::installDialogStacking();
    // The keyboard focus shows in every window, whatever its style sheet.
    platform::installFocusRing();
    // Every window lies wholly on a screen when shown and after every change of the screens.
    platform::installWindowFitter();
    platform::setFitLogger([](const QString &line) { diagLog(DiagCategory::Config, line); });
    tracePhase("dpi.install");
    migrateOldSettingsFile(oldSettingsFilePath(), dataRoot());
    universal::Dump::SetFolder(chooseDumpFolder(dataRoot()).toStdString());
    migrateAutostartEntry();
    tracePhase("aumid");
    registerAppUserModelId();
    const QString icon = QStringLiteral(":/dovrel/resource/ico/main.png");
    if (QFile::exists(icon)) {
        QApplication::setWindowIcon(QIcon(icon));
    }
    // What the start sets is written once, when its last step has run
    // (scheduleDeferredStartup).
    dataConfig()->holdWritesForStart();
    language.apply(dataConfig()->value(QStringLiteral("settings/display_lan")).toInt());
    QObject::connect(dataConfig(), &CDataConfig::envChangeLanguage, &language,
                     [&language](LAN_ID id) { language.apply(id); });
    tracePhase("language.init");
}

StartupRequests collectRequests(const QStringList &args)
{
    StartupRequests requests;
    collectStartupRequests(args, requests);
    if (consumeUpdateResultFile(dataRoot()) == UpdateResultFile::Success) {
        requests.updateSucceeded = true;
    }
    setModuleMgr(&CModuleMgr::Instance());
    CModuleMgr::Instance().Load();
    tracePhase("modules.load");
    return requests;
}

void createAndShowWindows(FakeWindow &fake)
{
    tracePhase("background.create.begin");
    if (!hostWindow()) {
        setHostWindow(createHostWindow());
    }
    tracePhase("background.create.done");
    emit dataConfig()->envLoadConfig();
    tracePhase("config.init");
    launchOwnerWindow = fake.winId();
    fake.resize(0, 0);
    fake.hostWindowHandle = hostWindow()->widget()->winId();
    fake.show();
    tracePhase("background.show");
    hostWindow()->widget()->show();
    tracePhase("background.shown");
}

// DV_TEST_HOLD_GUI_THREAD=1 (process tests only): once ready, the GUI thread
// never returns to the event loop, as one stuck in a call would.
void holdGuiThreadWhenTestAsks()
{
    if (qgetenv("DV_TEST_HOLD_GUI_THREAD") != "1") {
        return;
    }
    tracePhase("test: GUI thread held");
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

int runEventLoop(QApplication &app)
{
    tracePhase("qt.exec");
    QTimer::singleShot(0, &app, [] { tracePhase("eventloop.started"); });
    QTimer::singleShot(2000, &app, [] {
        markReady();
        // The desktop is shown: what start-up found for the user appears now, once.
        showHeldUserNotices();
        holdGuiThreadWhenTestAsks();
    });
    return app.exec();
}

// What the program's stop steps may take in all: within the exit deadline
// that a SIGTERM sets (ShutdownDeadline::kDefaultExitMs), with room to spare
// for the saves that follow.
constexpr int kWorkerStopBoundMs = 10000;

// Stops every process-wide owner of threads (the icon cache, the file-type
// builds, weather and news downloads, the settings centre's jobs, openers,
// scans, copies and the rest; see platform/process/ShutdownList.h), newest
// first, and joins them; up to `last`: with the log, the diagnostics writer
// too. True when none is left.
bool stopProcessWorkers(platform::ShutdownPhase last)
{
    // Tasks of Qt's pool post their results to objects that go next.
    if (QThreadPool *pool = QThreadPool::globalInstance()) { // none once the application is gone
        pool->waitForDone();
    }
    std::vector<std::string> unfinished;
    const bool joined = platform::runShutdownSteps(kWorkerStopBoundMs, &unfinished, last);
    for (const std::string &name : unfinished) {
        diagLog(DiagCategory::App, QStringLiteral("[quit] the threads of %1 did not end in time")
                                       .arg(QString::fromStdString(name)));
    }
    return joined;
}

// Ends the process's workers before the application object on whatever path
// main leaves by (a second instance, a probe run, the cleaning report); the
// orderly shutdown has done it already on the desktop's own path.
struct WorkersEndBeforeApplication {
    WorkersEndBeforeApplication() = default;
    WorkersEndBeforeApplication(const WorkersEndBeforeApplication &) = delete;
    WorkersEndBeforeApplication &operator=(const WorkersEndBeforeApplication &) = delete;
    ~WorkersEndBeforeApplication() { stopProcessWorkers(platform::ShutdownPhase::Log); }
};

// True when every worker thread has ended and been joined: only then may
// main return and the statics go.
bool shutDown(SessionEndWatcher *watcher, SingleInstanceGuard &guard)
{
    // Menus, grabs and the keyboard focus end while the windows are whole
    // (what an editor does as it loses the focus is done before the workers
    // stop): nothing of that reaches a window half torn down.
    quiesceWidgetsForTeardown();
    // The watcher goes last: after a SIGTERM its deadline ends a shutdown
    // that hangs. Downloads still waiting for the network are abandoned;
    // a file being written is finished. The program's child runs end here too.
    const bool joined = stopProcessWorkers(platform::ShutdownPhase::Workers);
    if (!joined) {
        diagLog(DiagCategory::App, QStringLiteral("[quit] a worker thread did not end in time; "
                                                  "the process ends without destroying its globals"));
    }
    notifyDesktopFoldersChanged();
    shutdownDiagnostics();
    IHostWindow *host = hostWindow();
    setHostWindow(nullptr);
    delete host;
    guard.releaseMutex();
    delete watcher;
    return joined;
}

} // namespace

int main(int argc, char *argv[])
{
    // One heap for every thread: the workers allocate little, and an arena of
    // their own each would keep its own free pages for the life of the desktop.
    mallopt(M_ARENA_MAX, 1);
    platform::ignoreBrokenPipes();
    // Whatever a run of ours starts and leaves when its guard is killed
    // comes back to this process, which ends it (platform/process/RunOrphans.h).
    platform::startRunOrphanReaper();
    // Messages for the user wait until the desktop is shown.
    holdUserNoticesForStartup();
    tellUserOfSetAsideHives();
    if (!startProcessServices(requestedWaitPid(argc, argv) != 0)) {
        return universal::Dump::kFail;
    }
    // The timed-shutdown record is read before anything else runs.
    loadShutoffSetting();
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    auto app = std::make_unique<QApplication>(argc, argv);
    const WorkersEndBeforeApplication workersEndFirst;
    tracePhase("qt.app.created");
    WidgetTrace::installWhenAsked();
    const QString programDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(programDir);
    tracePhase("qt.cwd.pinned", programDir.toUtf8().constData());
    QApplication::setApplicationName(QStringLiteral("Dovrel"));
    // Documents and addresses leave through our own fork path.
    installOutsideOpener();

    if (dvclean::cleanReportRequested()) {
        // Its workers end with workersEndFirst, before the application.
        return dvclean::runCleanReport();
    }
    const QStringList args = programArguments(*app);
    waitForRequestedPid(args);

    auto guard = std::make_unique<SingleInstanceGuard>();
    if (!guard->acquire()) {
        const bool sent = sendToFirstInstance(secondInstanceMessage(args));
        tracePhase("single-instance: another instance, signal and exit");
        // A lock held by a process that cannot take the message (no command
        // channel) or never takes it: say so instead of ending without a word.
        if (!sent) {
            tellFirstInstanceCannotBeReached();
        } else if (!firstInstanceTookMessage(kFirstInstanceAnswerMs)) {
            tellFirstInstanceDoesNotAnswer();
        }
        return 0;
    }

    LanguageSwitcher language;
    startCoreServices();
    setVideoCacheMarkerWriter(&storage_stats::writeCacheMarker);
    GpuProbeMode probe;
    bool attach = false;
    if (findGpuProbeMode(args, probe, attach)) {
        // The language switcher, the instance guard and the application end in that order.
        return runGpuProbeMode(probe, attach);
    }
    // A copy, move, new file or shortcut that fails says so, and so does a
    // move that left something of its source behind (a move of an earlier
    // run the sweep finishes too).
    setFileTaskFailureReport(&tellFileTaskFailure);
    setMoveLeftoverReport(&tellMoveLeftovers);
    // Copies cut off in an earlier run leave nothing; this run's are journaled.
    startCopyLeftoverSweep();
    startVideoCachePartSweep();
    catalogue::startCatalogueLeftoverSweep();
    saver_store::startProgramUpdateLeftoverSweep();
    startSessionServices(language);
    installSettingsCenter();
    const StartupRequests requests = collectRequests(args);

    // The desktop layer: its host window becomes the desktop; the hub shows the items.
    installDesktopHost();
    installDesktopHub();
    installDeskBoxLayer();
    installWallpaperEngine();

    setTodoManagerFactory(&makeTodoManagerForDesktop);
    setNoteManagerFactory(&makeDVNoteManager);
    setHubFeaturesFactory(&makeProgramHubFeatures);
    installShellTestDialogs();
    FakeWindow fake;
    createAndShowWindows(fake);
    auto *watcher = new SessionEndWatcher;
    QObject::connect(app.get(), &QGuiApplication::commitDataRequest, [] { flushOnCommitDataRequest(); });
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, [] { flushAllOnSessionEnd("about-to-quit: flush"); });
    scheduleDeferredStartup(requests, guard->channel(), guard->channelAvailable());

    const int code = runEventLoop(*app);
    if (!shutDown(watcher, *guard)) {
        // A thread still runs: nothing it may use is destroyed under it.
        std::fflush(nullptr);
        ::_exit(code);
    }
    return code;
}

#include "dovrel/core/startup/DeferredStartup.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/core/desktop/ModuleMgr.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/shell/DesktopShortcut.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/startup/SingleInstance.h"
#include "dovrel/core/startup/UpdateClosingFlag.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "platform/gui/shell/IconImageCache.h"
#include "platform/process/NamedEvent.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>

const char *const kUpdateHealthyEventName = "Local\\Dovrel.UpdateHealthy";

namespace {

platform::NamedEvent &healthyEvent()
{
    static platform::NamedEvent event; // open until the process ends
    return event;
}

// Runs `action` on the desktop window after `delayMs`, when there is one then.
void withDesktopLater(int delayMs, std::function<void(IDesktopWindow *)> action)
{
    QTimer::singleShot(delayMs, qApp, [action = std::move(action)] {
        if (IDesktopWindow *desk = desktopWindow()) {
            action(desk);
        }
    });
}

} // namespace

bool openUpdateHealthyEvent()
{
    platform::NamedEvent &event = healthyEvent();
    if (event.isOpen()) {
        return true;
    }
    const platform::Error err = event.create(kUpdateHealthyEventName, true, false);
    if (err != platform::kOk) {
        diagLog(DiagCategory::App, QStringLiteral("[update] healthy event not available err=%1").arg(err));
        return false;
    }
    return true;
}

bool setUpdateHealthyEvent()
{
    platform::NamedEvent &event = healthyEvent();
    if (!event.isOpen() || event.set() != platform::kOk) {
        return false;
    }
    diagLog(DiagCategory::App, QStringLiteral("[update] healthy event set"));
    return true;
}

void applyDesktopShortcutSetting()
{
    CDataConfig *config = dataConfig();
    const QString key = QStringLiteral("general/create-desktop-icon");
    const bool present = config->contains(key);
    const bool wanted = config->value(key, true).toBool();
    QString action;
    if (!syncDesktopShortcut(shortcutSyncContext(), wanted, nullptr, &action)) {
        // A desktop folder that cannot be made skips the sync; the line before says why.
        tracePhase(action.startsWith(QLatin1String("skipped")) ? "desktop-shortcut: skipped" : "desktop-shortcut: failed");
    } else {
        tracePhase(wanted ? "desktop-shortcut: ok" : "desktop-shortcut: removed");
    }
    if (!present) {
        config->setValue(key, wanted);
        config->sync();
    }
}

namespace {

// What the start does before the program idles: the desktop's first full
// paint, the "ready" mark and the desktop shortcut sync.
bool g_deskPainted = false;
bool g_readyMarked = false;
bool g_shortcutSynced = false;
bool g_shortcutSyncScheduled = false;
bool g_firstPlaces = false;
bool g_startupMemoryReleased = false;

void releaseStartupMemory()
{
    if (g_startupMemoryReleased) {
        return;
    }
    g_startupMemoryReleased = true;
    // Every item holds its icon at the size it is painted; the pictures it was
    // made from (several sizes per file type) are read again when a new item
    // or another icon size needs them.
    platform::clearIconImageCache();
    // The start reads layouts, folders and pictures through many short-lived
    // buffers that an idle desktop does not need again.
    releaseUnusedMemory(QStringLiteral("start-up"));
}

void releaseStartupMemoryOnceSettled()
{
    if (g_deskPainted && g_readyMarked && g_shortcutSynced && g_firstPlaces) {
        QTimer::singleShot(1000, qApp, &releaseStartupMemory);
    }
}

} // namespace

bool desktopShortcutSyncPending()
{
    return g_shortcutSyncScheduled && !g_shortcutSynced;
}

void noteStartupDesktopPainted()
{
    g_deskPainted = true;
    releaseStartupMemoryOnceSettled();
}

void noteStartupFirstPlaces()
{
    g_firstPlaces = true;
    releaseStartupMemoryOnceSettled();
}

void markReady()
{
    if (markTraceReady()) {
        tracePhase("ready");
    }
    if (IDesktopWindow *desk = desktopWindow()) {
        desk->DumpDesktopItemsDiag(QStringLiteral("startup"));
    }
    g_readyMarked = true;
    releaseStartupMemoryOnceSettled();
}

void scheduleDeferredStartup(const StartupRequests &requests, QSharedMemory *channel, bool channelAvailable)
{
    g_shortcutSyncScheduled = true;
    QTimer::singleShot(3000, qApp, [] {
        applyDesktopShortcutSetting();
        g_shortcutSynced = true;
        // The last step of the start that sets values: what the start set is written now, at once.
        dataConfig()->endStartBatch();
        // The launcher just made is one of the desktop's items before the
        // first places settle around them.
        if (IDesktopWindow *desk = desktopWindow()) {
            desk->DesktopOwnItemsMade();
        }
        releaseStartupMemoryOnceSettled();
    });
    // For a start that never paints every item (the windows' first places
    // wait for the items up to a minute; most starts are long settled by then).
    QTimer::singleShot(20000, qApp, &releaseStartupMemory);
    if (openUpdateHealthyEvent()) {
        QTimer::singleShot(10000, qApp, [] { setUpdateHealthyEvent(); });
    }
    if (requests.openSettings) {
        const int page = requests.settingsPage;
        withDesktopLater(800, [page](IDesktopWindow *desk) { desk->OpenSettingsPage(page); });
    }
    if (requests.openClean) {
        withDesktopLater(900, [](IDesktopWindow *desk) { desk->ShowCleanWindow(); });
    }
    if (requests.updateSucceeded) {
        withDesktopLater(3000, [](IDesktopWindow *desk) { desk->ShowUpdateDoneToast(); });
    }
    if (requests.resetLayout) {
        withDesktopLater(2500, [](IDesktopWindow *desk) { desk->resetLayout(); });
    }
    auto *poll = new QTimer(qApp);
    auto closingFlag = std::make_shared<UpdateClosingFlag>();
    QObject::connect(poll, &QTimer::timeout, qApp, [channel, channelAvailable, closingFlag] {
        pollCommandChannel(channel, channelAvailable, *closingFlag);
    });
    poll->start(500);
    QTimer::singleShot(1500, qApp, [] {
        if (IModuleMgr *tools = moduleMgr()) {
            tools->AutoStartTools();
        }
    });
}

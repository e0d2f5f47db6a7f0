#include "dovrel/desktop/BoxLayer.h"
#include "dovrel/desktop/HubFeatures.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/seams/SeamLog.h"
#include "dovrel/core/desktop/SettingsCenter.h"
#include "dovrel/core/desktop/TodoManager.h"

namespace {

DeskBoxLayerFactory g_boxFactory = nullptr;
HubFeaturesFactory g_featuresFactory = nullptr;

class LoggingBoxLayer : public IDeskBoxLayer {
public:
    void saveBoxContent(bool queued, bool force) override
    {
        logSeamCall(QStringLiteral("DVBoxWinManager::saveBoxContent queued=%1 force=%2").arg(queued).arg(force));
    }
    void saveBoxPositions(bool queued, bool force) override
    {
        logSeamCall(QStringLiteral("DVBoxWinManager::saveBoxPositions queued=%1 force=%2").arg(queued).arg(force));
    }
    bool isPointOnBox(const QRect &) override { return false; }
    void requestBoxPositions(const QString &slotKey) override
    {
        logSeamCall(QStringLiteral("DVBoxWinManager::requestBoxPositions %1").arg(slotKey));
    }
    void OnFileDeleted(const QString &) override {}
    int OnFileRenamed(const QString &, const QString &) override { return 0; }
    void updateIcon(const QString &, bool) override {}
    void updateAllIcons() override {}
    void collectKeys(QHash<QString, int> &) override {}
    void updateScale() override {}
};

// The hub's to-do manager; null before the hub exists.
ITodoManager *hubTodoManager()
{
    IDesktopWindow *hub = desktopWindow();
    return hub ? hub->todoManager() : nullptr;
}

class LoggingFeatures : public IHubFeatures {
public:
    HubFeatureSignals *featureSignals() override { return &signals_; }
    bool trayNotify(const QString &, const QString &) override { return false; } // no tray icon
    void start(QWidget *) override { logSeamCall(QStringLiteral("hub features: tray, feedback queue, update history")); }
    void runUpdateAutoCheck() override { logSeamCall(QStringLiteral("runUpdateAutoCheck")); }
    void showUpdateDoneToast() override { logSeamCall(QStringLiteral("showUpdateDoneToast")); }
    void timedShutdownTick() override {}
    void showToolbox() override { logSeamCall(QStringLiteral("DVDesktopWindow::ShowToolbox")); }
    // The to-do window belongs to the hub's to-do manager.
    bool todoWindowWanted() override
    {
        ITodoManager *todos = hubTodoManager();
        return todos && todos->IsWindowOpen();
    }
    void showTodoWindow() override
    {
        if (ITodoManager *todos = hubTodoManager()) {
            todos->ShowTodoWindow();
        }
    }
    void showWeather() override { logSeamCall(QStringLiteral("DVWeatherManager::showWindow")); }
    void showNews() override { logSeamCall(QStringLiteral("DVNewsManager::showWindow")); }
    void applyScreenChange(double) override
    {
        if (ITodoManager *todos = hubTodoManager()) {
            todos->KeepWindowOnScreen();
        }
    }
    void openSettingsPage(int page) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::OpenSettingsPage page=%1").arg(page));
        ::openSettingsPage(page);
    }
    void showCleanWindow() override { logSeamCall(QStringLiteral("DVDesktopWindow::ShowCleanWindow")); }
    bool raiseOpenQuitDialog() override { return false; }
    int runQuitDialog() override
    {
        // No dialog to confirm with: the quit is not confirmed.
        logSeamCall(QStringLiteral("DlgQuit (none)"));
        return 0;
    }
    void runFeedbackDialog(QWidget *) override { logSeamCall(QStringLiteral("FeedbackDlg")); }

private:
    HubFeatureSignals signals_;
};

} // namespace

void setDeskBoxLayerFactory(DeskBoxLayerFactory factory)
{
    g_boxFactory = factory;
}

void setHubFeaturesFactory(HubFeaturesFactory factory)
{
    g_featuresFactory = factory;
}

std::shared_ptr<IDeskBoxLayer> createDeskBoxLayer(QWidget *hub)
{
    return g_boxFactory ? g_boxFactory(hub) : std::make_shared<LoggingBoxLayer>();
}

std::unique_ptr<IHubFeatures> createHubFeatures(QWidget *hub)
{
    return g_featuresFactory ? g_featuresFactory(hub) : makeLoggingHubFeatures();
}

std::unique_ptr<IHubFeatures> makeLoggingHubFeatures()
{
    return std::make_unique<LoggingFeatures>();
}

#include "dovrel/desktop/HubFeatures.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/SettingsCenter.h"
#include "dovrel/core/desktop/TodoManager.h"

#include <QPointer>
#include <QWidget>

namespace {

HubFeaturesFactory g_featuresFactory = nullptr;

// The features of a hub made without the layers above it: no tray, no
// notice, no window of those layers, no quit confirmation; the to-do window
// (the hub's to-do manager's) and the settings centre (when one is
// installed) still open, as the core reaches both.
class NoFeatures : public IHubFeatures {
public:
    explicit NoFeatures(QWidget *hub) : hub_(hub) {}
    HubFeatureSignals *featureSignals() override { return &signals_; }
    bool notify(const QString &, const QString &) override { return false; }
    void start(QWidget *) override {}
    void runUpdateAutoCheck() override {}
    void showUpdateDoneToast() override {}
    void timedShutdownTick() override {}
    void showToolbox() override {}
    bool todoWindowWanted() override
    {
        ITodoManager *todos = hubTodoManager(hub_);
        return todos && todos->IsWindowOpen();
    }
    void showTodoWindow() override
    {
        if (ITodoManager *todos = hubTodoManager(hub_)) {
            todos->ShowTodoWindow();
        }
    }
    void showWeather() override {}
    void showNews() override {}
    void applyScreenChange(double) override
    {
        if (ITodoManager *todos = hubTodoManager(hub_)) {
            todos->KeepWindowOnScreen();
        }
    }
    void openSettingsPage(int page) override { ::openSettingsPage(page); }
    void showCleanWindow() override {}
    bool raiseOpenQuitDialog() override { return false; }
    int runQuitDialog() override { return 0; }
    void runFeedbackDialog(QWidget *) override {}

private:
    QPointer<QWidget> hub_;
    HubFeatureSignals signals_;
};

} // namespace

ITodoManager *hubTodoManager(QWidget *hub)
{
    auto *desk = dynamic_cast<IDesktopWindow *>(hub);
    return desk ? desk->todoManager() : nullptr;
}

void setHubFeaturesFactory(HubFeaturesFactory factory)
{
    g_featuresFactory = factory;
}

std::unique_ptr<IHubFeatures> createHubFeatures(QWidget *hub)
{
    std::unique_ptr<IHubFeatures> features = g_featuresFactory ? g_featuresFactory(hub) : nullptr;
    return features ? std::move(features) : std::make_unique<NoFeatures>(hub);
}

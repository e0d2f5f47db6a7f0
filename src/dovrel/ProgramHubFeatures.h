#pragma once
// The desktop program's features as the hub reaches them: one object that
// holds the tray icon and its notices, the update check, the feedback queue,
// the toolbox, the timed shutdown, the weather and news managers (made with
// the hub, as children of it), the cleaning window, the to-do window of the
// hub's to-do manager, the settings centre and the quit and feedback
// dialogs. main installs its factory (setHubFeaturesFactory). GUI thread.
#include "dovrel/desktop/HubFeatures.h"

#include <memory>

class DVNewsManager;
class DVTrayIcon;
class DVWeatherManager;

class ProgramHubFeatures : public IHubFeatures {
public:
    explicit ProgramHubFeatures(QWidget *hub);
    ~ProgramHubFeatures() override;
    ProgramHubFeatures(const ProgramHubFeatures &) = delete;
    ProgramHubFeatures &operator=(const ProgramHubFeatures &) = delete;

    HubFeatureSignals *featureSignals() override;
    bool notify(const QString &title, const QString &text) override;
    void start(QWidget *hub) override;
    void runUpdateAutoCheck() override;
    void showUpdateDoneToast() override;
    void timedShutdownTick() override;
    void showToolbox() override;
    QWidget *toolboxWindow() override;
    bool todoWindowWanted() override;
    void showTodoWindow() override;
    void showWeather() override;
    void showNews() override;
    void applyScreenChange(double primaryScale) override;
    void openSettingsPage(int page) override;
    void showCleanWindow() override;
    bool raiseOpenQuitDialog() override;
    int runQuitDialog() override;
    void runFeedbackDialog(QWidget *parent) override;

    DVTrayIcon *tray() const;
    DVWeatherManager *weatherManager() const;
    DVNewsManager *newsManager() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d_;
};

// The factory main installs for the hub.
std::unique_ptr<IHubFeatures> makeProgramHubFeatures(QWidget *hub);

// Lets the DPI test keys open the shell's real quit and feedback dialogs.
void installShellTestDialogs();

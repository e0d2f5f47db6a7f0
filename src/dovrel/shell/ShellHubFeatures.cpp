#include "dovrel/shell/ShellHubFeatures.h"

#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/shell/ShutoffSchedule.h"

#include <QPointer>
#include <QWidget>

namespace {

class ShellHubFeatures : public IHubFeatures {
public:
    ShellHubFeatures(QWidget *hub, std::unique_ptr<IHubFeatures> rest)
        : hub_(hub)
        , rest_(std::move(rest))
    {
    }

    void timedShutdownTick() override { ::timedShutdownTick(hub_); }
    void showToolbox() override { ::showToolbox(hub_); }
    void applyScreenChange(double primaryScale) override
    {
        if (hub_) {
            if (auto *toolbox = hub_->findChild<DVToolboxWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
                toolbox->applyScale(primaryScale);
            }
        }
        rest_->applyScreenChange(primaryScale);
    }

    HubFeatureSignals *featureSignals() override { return rest_->featureSignals(); }
    bool trayNotify(const QString &title, const QString &text) override { return rest_->trayNotify(title, text); }
    void start(QWidget *hub) override { rest_->start(hub); }
    void runUpdateAutoCheck() override { rest_->runUpdateAutoCheck(); }
    bool todoWindowWanted() override { return rest_->todoWindowWanted(); }
    void showTodoWindow() override { rest_->showTodoWindow(); }
    void showWeather() override { rest_->showWeather(); }
    void showNews() override { rest_->showNews(); }
    void openSettingsPage(int page) override { rest_->openSettingsPage(page); }
    void showCleanWindow() override { rest_->showCleanWindow(); }
    bool raiseOpenQuitDialog() override { return rest_->raiseOpenQuitDialog(); }
    int runQuitDialog() override { return rest_->runQuitDialog(); }
    void runFeedbackDialog(QWidget *parent) override { rest_->runFeedbackDialog(parent); }

private:
    QPointer<QWidget> hub_;
    std::unique_ptr<IHubFeatures> rest_;
};

} // namespace

std::unique_ptr<IHubFeatures> makeShellHubFeatures(QWidget *hub)
{
    return std::make_unique<ShellHubFeatures>(hub, makeLoggingHubFeatures());
}

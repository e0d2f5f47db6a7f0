/*
 * Puts the cleaning window into an existing set of hub features by wrapping it. One call is
 * answered here and the others are forwarded unchanged to the wrapped object, which the wrapper
 * owns.
 */
#include "dovrel/clean/ui/CleanHubFeatures.h"

#include "dovrel/clean/ui/CleanWindow.h"

namespace {

class CleanHubFeatures : public IHubFeatures {
public:
    // `rest` must not be null: the forwarding methods dereference it without a test.
    explicit CleanHubFeatures(std::unique_ptr<IHubFeatures> rest) : rest_(std::move(rest)) {}

    // The leading :: is needed. Without it the name would find this method and call itself without
    // end.
    void showCleanWindow() override { ::showCleanWindow(); }

    // Hands out the wrapped object's signals, so connections are made to that object, which lives
    // as long as this wrapper.
    HubFeatureSignals *featureSignals() override { return rest_->featureSignals(); }
    bool trayNotify(const QString &title, const QString &text) override { return rest_->trayNotify(title, text); }
    void start(QWidget *hub) override { rest_->start(hub); }
    void runUpdateAutoCheck() override { rest_->runUpdateAutoCheck(); }
    void timedShutdownTick() override { rest_->timedShutdownTick(); }
    void showToolbox() override { rest_->showToolbox(); }
    QWidget *toolboxWindow() override { return rest_->toolboxWindow(); }
    bool todoWindowWanted() override { return rest_->todoWindowWanted(); }
    void showTodoWindow() override { rest_->showTodoWindow(); }
    void showUpdateDoneToast() override { rest_->showUpdateDoneToast(); }
    void showWeather() override { rest_->showWeather(); }
    void showNews() override { rest_->showNews(); }
    void applyScreenChange(double primaryScale) override { rest_->applyScreenChange(primaryScale); }
    void openSettingsPage(int page) override { rest_->openSettingsPage(page); }
    bool raiseOpenQuitDialog() override { return rest_->raiseOpenQuitDialog(); }
    int runQuitDialog() override { return rest_->runQuitDialog(); }
    void runFeedbackDialog(QWidget *parent) override { rest_->runFeedbackDialog(parent); }

private:
    std::unique_ptr<IHubFeatures> rest_;
};

} // namespace

// Takes over ownership; the caller's pointer is empty afterwards.
std::unique_ptr<IHubFeatures> makeCleanHubFeatures(std::unique_ptr<IHubFeatures> rest)
{
    return std::make_unique<CleanHubFeatures>(std::move(rest));
}

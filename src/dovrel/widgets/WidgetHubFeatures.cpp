/*
 * Puts the weather and news managers in front of another IHubFeatures object. The two show calls
 * create their manager on first use, a screen change reaches the managers that exist and then the
 * wrapped object, and the remaining calls are handed straight through. The hub and both managers
 * are held by QPointer, so a widget destroyed elsewhere reads as null here.
 */
#include "dovrel/widgets/WidgetHubFeatures.h"

#include "dovrel/widgets/newsview/DVNewsManager.h"
#include "dovrel/widgets/weatherview/DVWeatherManager.h"

#include <QPointer>
#include <QWidget>

namespace {

class WidgetHubFeatures : public IHubFeatures {
public:
    WidgetHubFeatures(QWidget *hub, std::unique_ptr<IHubFeatures> rest) : hub_(hub), rest_(std::move(rest)) {}
    // The body runs before the members are destroyed, so both managers go while rest_ still
    // exists. A manager already destroyed elsewhere has a null QPointer, and deleting null does
    // nothing.
    ~WidgetHubFeatures() override
    {
        delete weather_.data();
        delete news_.data();
    }

    void showWeather() override
    {
        // A null pointer means not made yet or destroyed since; either way a new manager is made,
        // provided the hub still exists.
        if (!weather_ && hub_) {
            weather_ = new DVWeatherManager(hub_);
        }
        if (weather_) {
            weather_->showWindow();
        }
    }
    void showNews() override
    {
        if (!news_ && hub_) {
            news_ = new DVNewsManager(hub_);
        }
        if (news_) {
            news_->showWindow();
        }
    }
    void applyScreenChange(double primaryScale) override
    {
        // A screen change does not create a manager, and the scale is not kept for one made later.
        if (weather_) {
            weather_->applyScale(primaryScale);
        }
        if (news_) {
            news_->applyScale(primaryScale);
        }
        rest_->applyScreenChange(primaryScale);
    }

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
    void openSettingsPage(int page) override { rest_->openSettingsPage(page); }
    void showCleanWindow() override { rest_->showCleanWindow(); }
    bool raiseOpenQuitDialog() override { return rest_->raiseOpenQuitDialog(); }
    int runQuitDialog() override { return rest_->runQuitDialog(); }
    void runFeedbackDialog(QWidget *parent) override { rest_->runFeedbackDialog(parent); }

private:
    QPointer<QWidget> hub_;
    std::unique_ptr<IHubFeatures> rest_;
    QPointer<DVWeatherManager> weather_;
    QPointer<DVNewsManager> news_;
};

} // namespace

std::unique_ptr<IHubFeatures> wrapWidgetHubFeatures(QWidget *hub, std::unique_ptr<IHubFeatures> rest)
{
    // `rest` must not be null: the forwarding calls use it without a check.
    return std::make_unique<WidgetHubFeatures>(hub, std::move(rest));
}

// The program's hub features: the toolbox, the shutdown tick, the tray icon,
// the start version, the feedback notices and the widget managers made with
// the hub.
#include "ShutoffTestEnv.h"
#include "update/UpdateTestEnv.h"

#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"

#include <QSignalSpy>

#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/ProgramHubFeatures.h"
#include "dovrel/shell/DVTrayIcon.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/widgets/newsview/DVNewsManager.h"
#include "dovrel/widgets/weatherview/DVWeatherManager.h"

#include <gtest/gtest.h>

namespace {

using ProgramHubFeaturesTest = shelltest::ShutoffEnvTest;

TEST_F(ProgramHubFeaturesTest, ToolboxAndShutdownTickGoToTheShell)
{
    QWidget hub;
    hub.resize(1024, 700);
    std::unique_ptr<IHubFeatures> features = makeProgramHubFeatures(&hub);
    EXPECT_EQ(features->toolboxWindow(), nullptr) << "no toolbox before it is first shown";
    features->showToolbox();
    auto *toolbox = hub.findChild<DVToolboxWindow *>();
    ASSERT_NE(toolbox, nullptr);
    EXPECT_EQ(features->toolboxWindow(), toolbox) << "the hub finds the toolbox to keep drops off it";
    // A second call has to reuse the window: the hub still has exactly one toolbox among its
    // children.
    features->showToolbox();
    EXPECT_EQ(hub.findChildren<DVToolboxWindow *>().size(), 1);
    features->applyScreenChange(1.5);
    EXPECT_EQ(toolbox->scale(), 1.5);

    QWidget *warnedWith = nullptr;
    // Takes the place of the real warning and keeps the window it is called with, so no countdown
    // appears during the test.
    shutoff_detail::setWarningActionForTest([&warnedWith](QWidget *w) { warnedWith = w; });
    // Mode 2 repeats daily, so the date of 1 January plays no part and only 22:00 counts.
    shutoffSchedule() = schedule(2, 2026, 1, 1, 22, 0);
    // 15 seconds before 22:00, which is close enough for a single tick to give the warning.
    now = local(2026, 6, 10, 21, 59, 45);
    features->timedShutdownTick();
    EXPECT_EQ(warnedWith, &hub);
}

} // namespace

namespace {

using ProgramHubTrayTest = updatetest::UpdateClientEnvTest;

// Answers the tray probe with yes, so that the result of notify() depends on whether start() has
// run and not on the desktop the test runs on.
bool programTrayShowsBalloons()
{
    return true;
}

TEST_F(ProgramHubTrayTest, StartGivesTheHubATrayIconTheStartVersionFeedbackNoticesAndTheWidgetManagers)
{
    // The queue is one object for the whole process; without this an earlier case could leave it
    // started and the isStarted() check below would prove nothing.
    feedback_detail::resetForTest();
    QWidget hub;
    new DesktopMenu(&hub);
    DVTrayIcon::setTrayProbeForTest(&programTrayShowsBalloons);
    // Removes any stored weather settings first, so the city found after start() can only have
    // been written by it.
    dataConfig()->remove(QStringLiteral("DVWeatherWindow"));
    auto features = std::make_unique<ProgramHubFeatures>(&hub);
    EXPECT_FALSE(features->notify(QStringLiteral("t"), QStringLiteral("x"))); // no tray before start
    EXPECT_EQ(features->weatherManager(), nullptr);
    features->start(&hub);
    EXPECT_TRUE(features->notify(QStringLiteral("t"), QStringLiteral("x")));
    // The widgets' managers start with the hub, as its children, and the
    // weather manager has written its city at once.
    ASSERT_NE(features->weatherManager(), nullptr);
    ASSERT_NE(features->newsManager(), nullptr);
    EXPECT_EQ(features->weatherManager()->parent(), &hub);
    EXPECT_EQ(features->newsManager()->parent(), &hub);
    EXPECT_EQ(dataConfig()->value(QStringLiteral("DVWeatherWindow/city_name")).toString(), QStringLiteral("北京"));
    EXPECT_EQ(settings->value(QStringLiteral("update/recorded-version")).toString(), buildVersion());
    EXPECT_TRUE(DVFeedbackQueue::Instance().isStarted());
    // Attached to the features' own signal object, while the signal below is emitted by the queue:
    // the count of 1 shows that the features pass a notice on, and do so once.
    QSignalSpy notices(features->featureSignals(), &HubFeatureSignals::feedbackNotify);
    emit DVFeedbackQueue::Instance().sigNotify(QStringLiteral("反馈已提交"), QStringLiteral("x"));
    EXPECT_EQ(notices.size(), 1);
    // Destroyed while the hub is still alive. The managers are children of the hub and would go
    // with it anyway, so only this order shows that the features delete them themselves.
    features.reset();
    EXPECT_EQ(hub.findChild<DVWeatherManager *>(), nullptr) << "the features delete the managers they made";
    DVTrayIcon::setTrayProbeForTest(nullptr);
    feedback_detail::resetForTest();
}

} // namespace

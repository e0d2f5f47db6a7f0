// The shell's part of the hub's features: the toolbox, the shutdown tick, the
// tray icon, the start version and the feedback notices.
#include "ShutoffTestEnv.h"
#include "update/UpdateTestEnv.h"

#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"

#include <QSignalSpy>

#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/shell/ShellHubFeatures.h"

#include <gtest/gtest.h>

namespace {

using ShellHubFeaturesTest = shelltest::ShutoffEnvTest;

TEST_F(ShellHubFeaturesTest, ToolboxAndShutdownTickGoToTheShell)
{
    QWidget hub;
    hub.resize(1024, 700);
    std::unique_ptr<IHubFeatures> features = makeShellHubFeatures(&hub);
    EXPECT_EQ(features->toolboxWindow(), nullptr) << "no toolbox before it is first shown";
    features->showToolbox();
    auto *toolbox = hub.findChild<DVToolboxWindow *>();
    ASSERT_NE(toolbox, nullptr);
    EXPECT_EQ(features->toolboxWindow(), toolbox) << "the hub finds the toolbox to keep drops off it";
    // Showing it again must bring back the same window, so the count below stays at 1.
    features->showToolbox();
    EXPECT_EQ(hub.findChildren<DVToolboxWindow *>().size(), 1);
    features->applyScreenChange(1.5);
    EXPECT_EQ(toolbox->scale(), 1.5);

    QWidget *warnedWith = nullptr;
    // Records the window instead of warning. The pointer starts as null, so a tick that does not
    // warn fails the last check.
    shutoff_detail::setWarningActionForTest([&warnedWith](QWidget *w) { warnedWith = w; });
    shutoffSchedule() = schedule(2, 2026, 1, 1, 22, 0);
    // The schedule is daily at 22:00, so this is 15 seconds ahead of the next shutdown and one
    // tick is enough to warn.
    now = local(2026, 6, 10, 21, 59, 45);
    features->timedShutdownTick();
    // The window handed to the warning is the hub that the features were made with.
    EXPECT_EQ(warnedWith, &hub);
}

} // namespace

namespace {

using ShellHubTrayTest = updatetest::UpdateClientEnvTest;

TEST_F(ShellHubTrayTest, StartGivesTheHubATrayIconTheStartVersionAndFeedbackNotices)
{
    // Clears the process-wide queue, so that isStarted() below can only be the work of start().
    feedback_detail::resetForTest();
    QWidget hub;
    new DesktopMenu(&hub);
    std::unique_ptr<IHubFeatures> features = makeShellHubFeatures(&hub);
    // The same call is made before and after start(), so the change from false to true shows that
    // start() makes the tray icon.
    EXPECT_FALSE(features->trayNotify(QStringLiteral("t"), QStringLiteral("x"))); // no tray before start
    features->start(&hub);
    EXPECT_TRUE(features->trayNotify(QStringLiteral("t"), QStringLiteral("x")));
    EXPECT_EQ(settings->value(QStringLiteral("update/recorded-version")).toString(), buildVersion());
    EXPECT_TRUE(DVFeedbackQueue::Instance().isStarted());
    QSignalSpy notices(features->featureSignals(), &HubFeatureSignals::feedbackNotify);
    // Emitted on the queue itself, with no report sent; the spy listens at the features and so
    // sees only what they relay.
    emit DVFeedbackQueue::Instance().sigNotify(QStringLiteral("反馈已提交"), QStringLiteral("x"));
    EXPECT_EQ(notices.size(), 1);
    // The features go before the queue is reset and while the hub still exists.
    features.reset();
    feedback_detail::resetForTest();
}

} // namespace

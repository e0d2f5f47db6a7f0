// The shell's part of the hub's features: the toolbox and the shutdown tick.
#include "ShutoffTestEnv.h"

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
    features->showToolbox();
    auto *toolbox = hub.findChild<DVToolboxWindow *>();
    ASSERT_NE(toolbox, nullptr);
    features->showToolbox();
    EXPECT_EQ(hub.findChildren<DVToolboxWindow *>().size(), 1);
    features->applyScreenChange(1.5);
    EXPECT_EQ(toolbox->scale(), 1.5);

    QWidget *warnedWith = nullptr;
    shutoff_detail::setWarningActionForTest([&warnedWith](QWidget *w) { warnedWith = w; });
    shutoffSchedule() = schedule(2, 2026, 1, 1, 22, 0);
    now = local(2026, 6, 10, 21, 59, 45);
    features->timedShutdownTick();
    EXPECT_EQ(warnedWith, &hub);
}

} // namespace

// The timed shutdown window, offscreen, driven by control id.
#include "ShutoffTestEnv.h"

#include <QAbstractButton>
#include <QCloseEvent>

#include <gtest/gtest.h>

namespace {

using platform::Hive;

// Works the window by control number and sets its clock through now, so no test waits for real
// time. The schedule exists twice: shutoffSchedule() is the copy in memory, stored() the one in
// the registry, and several cases depend on the two differing.
class DVTimedShutoffDlgTest : public shelltest::ShutoffEnvTest {
protected:
    DVTimedShutoffDlg *open()
    {
        showTimedShutoffDlg(nullptr);
        DVTimedShutoffDlg *dlg = timedShutoffDlg();
        // Only records a null window, because ASSERT cannot be used in a function with a result;
        // each test stops on null itself.
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    static void click(DVTimedShutoffDlg *dlg, int id)
    {
        auto *button = qobject_cast<QAbstractButton *>(dlg->control(id));
        // An id that is unknown or not a button gives null here and is named in the failure.
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    static std::vector<int> digits(DVTimedShutoffDlg *dlg, std::initializer_list<int> ids)
    {
        std::vector<int> out;
        for (int id : ids) {
            out.push_back(dlg->digit(id));
        }
        return out;
    }
    // Two places each for hours, minutes and seconds. The first hours place can exceed 9, as 124
    // hours are shown as 12 and 4.
    static std::vector<int> countdown(DVTimedShutoffDlg *dlg) { return digits(dlg, {2500, 2510, 2520, 2530, 2540, 2550}); }
    static std::vector<int> finalCountdown(DVTimedShutoffDlg *dlg)
    {
        return digits(dlg, {3500, 3510, 3520, 3530, 3540, 3550});
    }
    static ShutoffSchedule stored()
    {
        platform::RegValue value;
        platform::Registry::getValue(Hive::LocalMachine, kShutoffKey, kShutoffValue, value);
        return ShutoffSchedule::fromBytes(value.bytes.data(), value.bytes.size());
    }
};

TEST_F(DVTimedShutoffDlgTest, WithoutScheduleOpensOnTheSettingPanelTwoHoursAhead)
{
    now = local(2026, 6, 10, 23, 15);
    DVTimedShutoffDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->size(), QSize(378, 270));
    EXPECT_EQ(dlg->currentPanel(), 1000);
    EXPECT_EQ(dlg->controlText(1900), QStringLiteral("您还未设置定时关机"));
    EXPECT_EQ(dlg->controlText(99), QStringLiteral("Dovrel(定时关机)"));
    EXPECT_TRUE(dlg->isChecked(1032));
    // 23:15 plus two hours passes midnight to 1, and the minutes are set to 0, so 01:00 is
    // offered.
    EXPECT_EQ(digits(dlg, {1700, 1750, 1800, 1850}), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_FALSE(dlg->timerActive(100));
    EXPECT_FALSE(dlg->timerActive(200));
    shelltest::saveShellShot(dlg, QStringLiteral("timed_shutoff_setting"));

    // The setters wrap around.
    click(dlg, 1300);
    click(dlg, 1300);
    // Two steps down from 1 go to 0 and then to 23.
    EXPECT_EQ(dlg->editHour(), 23);
    click(dlg, 1200);
    EXPECT_EQ(dlg->editHour(), 0);
    click(dlg, 1500);
    EXPECT_EQ(dlg->editMinute(), 59);
    EXPECT_EQ(digits(dlg, {1800, 1850}), (std::vector<int>{5, 9}));
    click(dlg, 1400);
    EXPECT_EQ(dlg->editMinute(), 0);
}

TEST_F(DVTimedShutoffDlgTest, SavingAPassedTimeOnceStoresTomorrow)
{
    now = local(2026, 6, 10, 8, 0);
    // Mode 0 is switched off but keeps its time, which the window offers again as hour 7.
    shutoffSchedule() = schedule(0, 2026, 6, 1, 7, 0);
    shutoffSkipToday() = 1;
    DVTimedShutoffDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->editHour(), 7);
    click(dlg, 1032);
    click(dlg, 1910);
    EXPECT_EQ(shutoffSkipToday(), 0);
    const ShutoffSchedule s = stored();
    // At 8:00 the chosen 7:00 has passed, so a single shutdown moves from 10 to 11 June.
    EXPECT_EQ(s.toBytes(), schedule(1, 2026, 6, 11, 7, 0).toBytes());
    EXPECT_EQ(dlg->currentPanel(), 2000);
    EXPECT_TRUE(dlg->timerActive(100));
    // From 8:00 to 7:00 the next day is 23:00:00.
    EXPECT_EQ(countdown(dlg), (std::vector<int>{2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(dlg->controlText(2930), QStringLiteral("本次关机时间: 2026-06-11 07:00"));

    // Cancelling on the countdown panel turns the schedule off and stores it.
    click(dlg, 2910);
    EXPECT_EQ(stored().mode, 0);
    EXPECT_EQ(dlg->currentPanel(), 1000);
    EXPECT_FALSE(dlg->timerActive(100));
}

TEST_F(DVTimedShutoffDlgTest, DailyCountdownFinalPanelAndCancel)
{
    now = local(2026, 6, 10, 8, 0);
    shutoffSchedule() = schedule(2, 2026, 6, 1, 22, 30);
    DVTimedShutoffDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isChecked(1031));
    EXPECT_EQ(dlg->currentPanel(), 2000);
    EXPECT_EQ(dlg->controlText(2930), QStringLiteral("关机时间: 每天 22 时 30 分"));
    // From 8:00 to 22:30 is 14:30:00; in daily mode the stored date of 1 June plays no part.
    EXPECT_EQ(countdown(dlg), (std::vector<int>{1, 4, 3, 0, 0, 0}));
    shelltest::saveShellShot(dlg, QStringLiteral("timed_shutoff_countdown"));

    // 20 s before the moment the timer moves to the red final countdown.
    now = local(2026, 6, 10, 22, 29, 40);
    // Called by hand, since moving the test clock does not make the timer fire.
    dlg->refreshCountdown();
    EXPECT_EQ(dlg->currentPanel(), 3000);
    EXPECT_TRUE(dlg->timerActive(200));
    EXPECT_FALSE(dlg->timerActive(100));
    EXPECT_EQ(finalCountdown(dlg), (std::vector<int>{0, 0, 0, 0, 2, 0}));
    shelltest::saveShellShot(dlg, QStringLiteral("timed_shutoff_final"));

    // Cancelling it passes over tonight: back to about 24 hours left.
    click(dlg, 3900);
    EXPECT_EQ(dlg->currentPanel(), 2000);
    EXPECT_EQ(shutoffSchedule().mode, 2);
    // Tonight's 22:30 is passed over, so at 22:29:40 the next one is 24 hours and 20 seconds away.
    EXPECT_EQ(countdown(dlg), (std::vector<int>{2, 4, 0, 0, 2, 0}));
}

TEST_F(DVTimedShutoffDlgTest, CancellingAFinalOnceCountdownChangesOnlyMemory)
{
    now = local(2026, 6, 10, 8, 0);
    shutoffSchedule() = schedule(1, 2026, 6, 10, 8, 0);
    // Saved before the window opens, so the registry holds mode 1 to compare with after the
    // cancel.
    saveShutoffSetting();
    // Ten seconds before the shutdown, the window opens straight on the final panel.
    now = local(2026, 6, 10, 7, 59, 50);
    DVTimedShutoffDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->currentPanel(), 3000);
    click(dlg, 3900);
    EXPECT_EQ(shutoffSchedule().mode, 0);
    // Unlike cancelling on the countdown panel, this cancel does not write the registry.
    EXPECT_EQ(stored().mode, 1);
    EXPECT_EQ(dlg->currentPanel(), 1000);
    EXPECT_FALSE(dlg->timerActive(200));
}

TEST_F(DVTimedShutoffDlgTest, OnlyTheCloseButtonClosesAndASecondOpenChangesNothing)
{
    now = local(2026, 6, 10, 8, 0);
    DVTimedShutoffDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    // Moves the hour from the offered 10 to 11 as a mark: if the second opening filled the window
    // afresh, it would be 10 again.
    click(dlg, 1200);
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    showTimedShutoffDlg(nullptr);
    EXPECT_EQ(timedShutoffDlg(), dlg);
    EXPECT_EQ(dlg->editHour(), 11);
    click(dlg, 50);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(timedShutoffDlg(), nullptr);
    // The next opening builds a fresh window.
    DVTimedShutoffDlg *again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->editHour(), 10);
}

TEST_F(DVTimedShutoffDlgTest, HundredHoursOrMoreAreShown)
{
    now = local(2026, 6, 10, 8, 0);
    shutoffSchedule() = schedule(1, 2026, 6, 15, 12, 0);
    DVTimedShutoffDlg *dlg = open();
    ASSERT_NE(dlg, nullptr);
    // Five days and four hours are 124 hours; the hours are not cut to two digits.
    EXPECT_EQ(countdown(dlg), (std::vector<int>{12, 4, 0, 0, 0, 0}));
    shelltest::saveShellShot(dlg, QStringLiteral("timed_shutoff_124_hours"));
}

} // namespace

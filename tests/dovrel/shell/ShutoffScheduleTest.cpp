// The timed-shutdown record, the next moment and the one-second tick.
#include "ShutoffTestEnv.h"

#include <gtest/gtest.h>

namespace {

using platform::Hive;

class ShutoffScheduleTest : public shelltest::ShutoffEnvTest {
protected:
    // Compares the stored form, so a difference in any field that is saved counts.
    static bool sameRecord(const ShutoffSchedule &a, const ShutoffSchedule &b)
    {
        return a.toBytes() == b.toBytes();
    }
};

TEST_F(ShutoffScheduleTest, RecordIsThirtyTwoLittleEndianBytes)
{
    const ShutoffSchedule s = schedule(2, 2026, 3, 4, 22, 30);
    const auto bytes = s.toBytes();
    // Mode, year, month, day, hour and minute take four bytes each, lowest byte first: 2026 is
    // 0x07EA and is stored as EA 07 00 00. The last eight bytes are zero.
    const std::array<std::uint8_t, 32> expected = {2, 0, 0, 0, 0xEA, 0x07, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
                                                   22, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(sameRecord(ShutoffSchedule::fromBytes(bytes.data(), 32), s));
    ShutoffSchedule neg = s;
    // The fields are signed: -1 must come back as -1 and not as a huge hour, so that the range
    // check on loading sees it for what it is.
    neg.hour = -1;
    EXPECT_EQ(ShutoffSchedule::fromBytes(neg.toBytes().data(), 32).hour, -1);
}

TEST_F(ShutoffScheduleTest, LoadChecksTheStoredRecord)
{
    // "Yesterday" and "later today" in the cases below are relative to this moment.
    now = local(2026, 6, 10, 12, 0);
    struct Case {
        const char *what;
        bool stored;
        ShutoffSchedule in;
        ShutoffSchedule out;
    };
    // There are two ways to refuse a record. A field out of its range throws the whole record away
    // and gives the default one. An unknown mode, or a single moment that has passed or does not
    // exist, only sets the mode to 0 and keeps the date and time; 31 February belongs here because
    // month and day are each in range. A daily record is not bound to its date, so one from 2020
    // still holds.
    const Case cases[] = {
        {"nothing stored", false, {}, {}},
        {"unknown mode keeps fields", true, schedule(3, 2026, 6, 9, 1, 2), schedule(0, 2026, 6, 9, 1, 2)},
        {"month 13", true, schedule(1, 2026, 13, 9, 1, 2), {}},
        {"negative hour", true, schedule(2, 2026, 6, 9, -1, 2), {}},
        {"minute 60", true, schedule(2, 2026, 6, 9, 1, 60), {}},
        {"year 1600", true, schedule(2, 1600, 6, 9, 1, 2), {}},
        {"once yesterday turns off", true, schedule(1, 2026, 6, 9, 22, 0), schedule(0, 2026, 6, 9, 22, 0)},
        {"once 31 February turns off", true, schedule(1, 2026, 2, 31, 22, 0), schedule(0, 2026, 2, 31, 22, 0)},
        {"once later today", true, schedule(1, 2026, 6, 10, 22, 0), schedule(1, 2026, 6, 10, 22, 0)},
        {"daily saved long ago", true, schedule(2, 2020, 1, 1, 22, 0), schedule(2, 2020, 1, 1, 22, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the record of the case before, so each one sees only what it stores itself.
        platform::Registry::deleteValue(Hive::LocalMachine, kShutoffKey, kShutoffValue);
        if (c.stored) {
            storeRecord(Hive::LocalMachine, c.in);
        }
        loadShutoffSetting();
        EXPECT_TRUE(sameRecord(shutoffSchedule(), c.out));
    }
    // Nothing is written back: the passed once-schedule is still stored as such.
    platform::RegValue value;
    ASSERT_EQ(platform::Registry::getValue(Hive::LocalMachine, kShutoffKey, kShutoffValue, value), platform::kOk);
    EXPECT_EQ(value.type, platform::RegType::Binary);
    // The record read here is the one the last case stored, the daily schedule, hence mode 2.
    EXPECT_EQ(ShutoffSchedule::fromBytes(value.bytes.data(), value.bytes.size()).mode, 2);
}

TEST_F(ShutoffScheduleTest, SaveRoundTripsMachineWideOrForTheUserWhenRefused)
{
    now = local(2026, 6, 10, 12, 0);
    shutoffSchedule() = schedule(2, 2026, 6, 10, 22, 30);
    EXPECT_EQ(saveShutoffSetting(), platform::kOk);
    // Empties the schedule in memory, so the values checked next can only come from the registry.
    shutoffSchedule() = ShutoffSchedule();
    loadShutoffSetting();
    EXPECT_TRUE(sameRecord(shutoffSchedule(), schedule(2, 2026, 6, 10, 22, 30)));
    platform::RegValue value;
    EXPECT_EQ(platform::Registry::getValue(Hive::CurrentUser, kShutoffKey, kShutoffValue, value),
              platform::kFileNotFound);

    // Without the right to write machine-wide the record is kept for the user,
    // and that copy wins at the next start.
    shutoff_detail::setMachineWriterForTest([](const std::array<std::uint8_t, 32> &) { return platform::kAccessDenied; });
    shutoffSchedule() = schedule(1, 2026, 6, 11, 7, 5);
    // The save still reports success, because the copy for the user was written after the
    // machine-wide write was refused.
    EXPECT_EQ(saveShutoffSetting(), platform::kOk);
    ASSERT_EQ(platform::Registry::getValue(Hive::CurrentUser, kShutoffKey, kShutoffValue, value), platform::kOk);
    EXPECT_EQ(value.bytes.size(), 32u);
    shutoffSchedule() = ShutoffSchedule();
    // The machine-wide record still holds the daily 22:30 schedule, so getting the single 7:05 one
    // shows which copy is preferred.
    loadShutoffSetting();
    EXPECT_TRUE(sameRecord(shutoffSchedule(), schedule(1, 2026, 6, 11, 7, 5)));

    // A later machine-wide save removes the user's copy again.
    shutoff_detail::setMachineWriterForTest(nullptr);
    shutoffSchedule() = schedule(2, 2026, 6, 10, 6, 0);
    EXPECT_EQ(saveShutoffSetting(), platform::kOk);
    // If the user's copy were still there it would win again and bring back 7:05 instead of 6:00.
    loadShutoffSetting();
    EXPECT_TRUE(sameRecord(shutoffSchedule(), schedule(2, 2026, 6, 10, 6, 0)));
}

TEST_F(ShutoffScheduleTest, NextShutdownTimeCases)
{
    struct Case {
        const char *what;
        ShutoffSchedule s;
        int skip;
        QDateTime at;
        bool found;
        QDateTime moment;
        int skipAfter;
    };
    // A moment that is exactly now still counts, with nothing remaining. The skip flag passes over
    // the coming occurrence only when that is near: 20 s before 23:59 the answer moves to the next
    // day and the flag stays 1, while at 0:00, almost a day ahead, the flag is cleared and 23:59
    // of the same day is returned. A skipped midnight occurrence belongs to the next date, so from
    // the evening of the 10th the answer is the 12th.
    const Case cases[] = {
        {"daily later today", schedule(2, 2026, 1, 1, 22, 30), 0, local(2026, 6, 10, 8, 0), true,
         local(2026, 6, 10, 22, 30), 0},
        {"daily passed a few seconds ago", schedule(2, 2026, 1, 1, 23, 59), 0, local(2026, 6, 10, 23, 59, 10), true,
         local(2026, 6, 11, 23, 59), 0},
        {"daily exactly now", schedule(2, 2026, 1, 1, 9, 0), 0, local(2026, 6, 10, 9, 0), true,
         local(2026, 6, 10, 9, 0), 0},
        {"skip with 20 s left", schedule(2, 2026, 1, 1, 23, 59), 1, local(2026, 6, 10, 23, 58, 40), true,
         local(2026, 6, 11, 23, 59), 1},
        {"skip clears far from the time", schedule(2, 2026, 1, 1, 23, 59), 1, local(2026, 6, 11, 0, 0), true,
         local(2026, 6, 11, 23, 59), 0},
        {"skip of a midnight occurrence", schedule(2, 2026, 1, 1, 0, 0), 1, local(2026, 6, 10, 23, 59, 45), true,
         local(2026, 6, 12, 0, 0), 1},
        {"skip on the final second", schedule(2, 2026, 1, 1, 12, 0), 1, local(2026, 6, 10, 11, 59, 29, 500), true,
         local(2026, 6, 11, 12, 0), 1},
        {"across the change to summer time", schedule(2, 2026, 1, 1, 3, 30), 0, local(2026, 3, 28, 3, 30, 10), true,
         local(2026, 3, 29, 3, 30), 0},
        {"once ahead", schedule(1, 2026, 6, 12, 7, 0), 0, local(2026, 6, 10, 8, 0), true, local(2026, 6, 12, 7, 0), 0},
        {"once passed", schedule(1, 2026, 6, 10, 7, 0), 0, local(2026, 6, 10, 8, 0), false, QDateTime(), 0},
        {"hour 24", schedule(2, 2026, 6, 10, 24, 0), 0, local(2026, 6, 10, 8, 0), false, QDateTime(), 0},
        {"off", schedule(0, 2026, 6, 10, 9, 0), 0, local(2026, 6, 10, 8, 0), false, QDateTime(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shutoffSchedule() = c.s;
        shutoffSkipToday() = c.skip;
        now = c.at;
        // Starts at a value that no found moment can give, so a result that was not filled in
        // shows up.
        qint64 remaining = -1;
        QDateTime moment;
        ASSERT_EQ(nextShutdownTime(&remaining, &moment), c.found);
        if (c.found) {
            EXPECT_EQ(moment, c.moment) << moment.toLocalTime().toString(Qt::ISODate).toStdString();
            // The remaining time is in microseconds: from 8:00 to 22:30 is 52,200,000 ms, and so
            // 52,200,000,000.
            EXPECT_EQ(remaining, c.at.msecsTo(c.moment) * 1000);
            EXPECT_EQ(shutoffSkipToday(), c.skipAfter);
        } else {
            // When there is no next moment the schedule ends up switched off. For the passed
            // single moment and for hour 24 the call itself has to do that, as their mode was not
            // 0 before.
            EXPECT_EQ(shutoffSchedule().mode, 0);
        }
    }
    // The summer-time day is 23 hours long.
    EXPECT_EQ(local(2026, 3, 28, 3, 30, 10).secsTo(local(2026, 3, 29, 3, 30)), 23 * 3600 - 10);
}

class ShutoffTickTest : public shelltest::ShutoffEnvTest {
protected:
    void SetUp() override
    {
        ShutoffEnvTest::SetUp();
        // Both actions are replaced by counters, so a tick can neither open a warning nor run the
        // power command.
        shutoff_detail::setWarningActionForTest([this](QWidget *) { ++warnings; });
        shutoff_detail::setShutdownActionForTest([this] { ++shutdowns; });
    }
    // Sets the clock before the tick, which takes its time from there. The null window is fine
    // here because the counting action ignores it.
    void tickAt(const QDateTime &at)
    {
        now = at;
        timedShutdownTick(nullptr);
    }
    int warnings = 0;
    int shutdowns = 0;
};

TEST_F(ShutoffTickTest, WarnsOnceAndShutsDownOnceForEachMoment)
{
    struct Case {
        const char *what;
        int mode;
        std::vector<QDateTime> ticks;
        int warnings;
        int shutdowns;
    };
    // Each list is one run of ticks around 22:00. A shutdown still happens on a tick 20 s late,
    // but not on one 65 s late, and further ticks after a shutdown do not repeat it. The clock may
    // also step back, from 21:59:45 to 21:59:44, without a second warning.
    const Case cases[] = {
        {"on time", 2,
         {local(2026, 6, 10, 21, 59, 29, 500), local(2026, 6, 10, 21, 59, 31), local(2026, 6, 10, 21, 59, 59, 600),
          local(2026, 6, 10, 22, 0, 0, 600), local(2026, 6, 10, 22, 0, 30)},
         1, 1},
        {"the last second skipped", 2,
         {local(2026, 6, 10, 21, 59, 50), local(2026, 6, 10, 21, 59, 58, 800), local(2026, 6, 10, 22, 0, 0, 100),
          local(2026, 6, 10, 22, 0, 1, 100)},
         1, 1},
        {"once, a busy GUI ticks 20 s late", 1,
         {local(2026, 6, 10, 21, 59, 0), local(2026, 6, 10, 21, 59, 58, 500), local(2026, 6, 10, 22, 0, 20),
          local(2026, 6, 10, 22, 0, 21)},
         1, 1},
        {"warning window entered late", 2, {local(2026, 6, 10, 21, 59, 45), local(2026, 6, 10, 21, 59, 44)}, 1, 0},
        {"more than a minute late", 2, {local(2026, 6, 10, 21, 59, 58), local(2026, 6, 10, 22, 1, 5)}, 1, 0},
        {"far ahead", 2, {local(2026, 6, 10, 20, 0), local(2026, 6, 10, 21, 0)}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tick keeps state from call to call, and all cases aim at the same 22:00 on 10 June,
        // so what was warned of or done in one must be forgotten before the next.
        shutoff_detail::resetTickForTest();
        shutoffSchedule() = schedule(c.mode, 2026, 6, 10, 22, 0);
        warnings = 0;
        shutdowns = 0;
        for (const QDateTime &at : c.ticks) {
            tickAt(at);
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(shutdowns, c.shutdowns);
    }
}

TEST_F(ShutoffTickTest, CancelledScheduleNeverShutsDown)
{
    shutoffSchedule() = schedule(1, 2026, 6, 10, 22, 0);
    tickAt(local(2026, 6, 10, 21, 59, 50));
    shutoffSchedule().mode = 0; // the final countdown was cancelled
    // The two ticks lie 1.2 s before and 0.2 s after the moment, where a schedule still switched
    // on would shut down.
    tickAt(local(2026, 6, 10, 21, 59, 58, 800));
    tickAt(local(2026, 6, 10, 22, 0, 0, 200));
    EXPECT_EQ(shutdowns, 0);

    // A daily schedule whose final countdown was cancelled passes over that moment only.
    shutoff_detail::resetTickForTest();
    shutoffSchedule() = schedule(2, 2026, 6, 10, 22, 0);
    tickAt(local(2026, 6, 10, 21, 59, 50));
    shutoffSkipToday() = 1;
    tickAt(local(2026, 6, 10, 21, 59, 59, 500));
    tickAt(local(2026, 6, 10, 22, 0, 0, 500));
    EXPECT_EQ(shutdowns, 0);
    // The test does not clear the skip flag itself, so it must have been dropped once the
    // passed-over moment was behind. This one tick, half a second before 22:00 on the next day, is
    // enough for the shutdown.
    tickAt(local(2026, 6, 11, 21, 59, 59, 500));
    EXPECT_EQ(shutdowns, 1);
}

TEST_F(ShutoffTickTest, ShutdownRunsThePowerCommandExactlyOnce)
{
    // Takes away the counter set in SetUp, so the built-in action runs the power command, which
    // the test environment writes to a log.
    shutoff_detail::setShutdownActionForTest(nullptr);
    shutoffSchedule() = schedule(2, 2026, 6, 10, 22, 0);
    // From 1.2 s before the moment to 2.1 s after it: one of these ticks has to start the
    // shutdown, and the others must not start it again.
    tickAt(local(2026, 6, 10, 21, 59, 58, 800));
    tickAt(local(2026, 6, 10, 22, 0, 0, 100));
    tickAt(local(2026, 6, 10, 22, 0, 1, 100));
    tickAt(local(2026, 6, 10, 22, 0, 2, 100));
    const std::string log = env().powerLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dvtest::readFile(log).empty(); }, 60000));
    // Gives a second command time to reach the log before the exact comparison; the wait above
    // ends with the first.
    QTest::qWait(300);
    EXPECT_EQ(dvtest::readFile(log), "poweroff\n");
}

} // namespace

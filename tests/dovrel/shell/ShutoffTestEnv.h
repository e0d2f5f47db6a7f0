/*
 * Gives each test a clock it sets itself and resets the schedule, skip marker and tick state
 * before and after it. SetUp points the clock at `now`; TearDown closes an open dialog first, then
 * drops the clock and the test hooks.
 */
#pragma once
// The timed shutdown under a fake clock in a fixed time zone (Europe/Berlin,
// which changes to summer time on 29 March 2026), with a fresh registry.
#include "ShellTestEnv.h"

#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "platform/registry/Registry.h"

#include <ctime>

namespace shelltest {

class ShutoffEnvTest : public ShellEnvTest {
protected:
    void SetUp() override
    {
        ShellEnvTest::SetUp();
        env().setVar("TZ", "Europe/Berlin");
        ::tzset();
        shutoff_detail::setClockForTest([this] { return now; });
        shutoff_detail::resetTickForTest();
        shutoffSchedule() = ShutoffSchedule();
        shutoffSkipToday() = 0;
    }
    void TearDown() override
    {
        if (DVTimedShutoffDlg *open = timedShutoffDlg()) {
            open->runCommand(50);
        }
        shutoff_detail::setClockForTest(nullptr);
        shutoff_detail::setMachineWriterForTest(nullptr);
        shutoff_detail::setShutdownActionForTest(nullptr);
        shutoff_detail::setWarningActionForTest(nullptr);
        shutoff_detail::resetTickForTest();
        shutoffSchedule() = ShutoffSchedule();
        shutoffSkipToday() = 0;
        // The base class finishes before tzset runs again, so the C library rereads TZ as it
        // stands then.
        ShellEnvTest::TearDown();
        ::tzset();
    }
    // A local time in the test's zone.
    static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
    {
        // The result is in UTC: noon on 28 March 2026 gives 11:00, noon on 29 March gives 10:00.
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toUTC();
    }
    static ShutoffSchedule schedule(int mode, int y, int mo, int d, int h, int mi)
    {
        ShutoffSchedule s;
        s.mode = mode;
        s.year = y;
        s.month = mo;
        s.day = d;
        s.hour = h;
        s.minute = mi;
        return s;
    }
    static void storeRecord(platform::Hive hive, const ShutoffSchedule &s)
    {
        const auto bytes = s.toBytes();
        // A failed ASSERT_EQ leaves just this helper; the calling test goes on.
        ASSERT_EQ(platform::Registry::setValue(hive, kShutoffKey, kShutoffValue,
                                               platform::RegValue::fromBytes({bytes.begin(), bytes.end()})),
                  platform::kOk);
    }

    // Starts out invalid, so a test sets it before anything reads the clock.
    QDateTime now;
};

} // namespace shelltest

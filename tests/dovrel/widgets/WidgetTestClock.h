#pragma once
// Fixes the widgets' wall clock and the local time zone for one test.
#include "dovrel/widgets/WidgetClock.h"
#include "support/TestEnv.h"

#include <ctime>

namespace widgettest {

// 2026-05-01 14:20:00 in UTC+8.
constexpr std::int64_t kMay1At1420 = 1777616400;
// 2026-12-30 12:00:00 in UTC+8.
constexpr std::int64_t kDec30AtNoon = 1798603200;

class FixedClock {
public:
    FixedClock(dvtest::TestEnv &env, std::int64_t now)
    {
        env.setVar("TZ", "CST-8"); // UTC+8 without daylight saving
        tzset();
        widgetclock_detail::setFixedNow(now);
    }
    ~FixedClock()
    {
        widgetclock_detail::clearFixedNow();
    }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
};

// A fixture with a fresh environment whose clock stands at `kMay1At1420`
// (tests may move it with widgetclock_detail::setFixedNow).
class ClockedTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        clock_ = new FixedClock(env(), kMay1At1420);
    }
    void TearDown() override
    {
        delete clock_;
        clock_ = nullptr;
        TempEnvTest::TearDown();
        tzset(); // the restored TZ
    }

private:
    FixedClock *clock_ = nullptr;
};

} // namespace widgettest

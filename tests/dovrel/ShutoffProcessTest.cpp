// The desktop program shuts down at a scheduled moment: the stored schedule is
// read at start-up and the hub's tick runs the power command (a recorder here).
#include "RunningProgram.h"

#include "platform/registry/Registry.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using ShutoffProcessTest = dvtest::TempEnvTest;

void shutoffPutInt(std::vector<std::uint8_t> &out, int at, int value)
{
    for (int i = 0; i < 4; ++i) {
        out[size_t(at + i)] = std::uint8_t(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

TEST_F(ShutoffProcessTest, ScheduledMomentRunsThePowerCommandOnce)
{
    // A whole minute ahead, as a once-schedule in local time. The program's
    // schedule clock starts 5 s before it, so the start reads the schedule as
    // still to come however long it takes, and the moment comes 5 s later.
    std::time_t moment = std::time(nullptr) + 120;
    moment -= moment % 60;
    std::tm local{};
    ::localtime_r(&moment, &local);
    std::vector<std::uint8_t> record(32, 0);
    shutoffPutInt(record, 0, 1);
    shutoffPutInt(record, 4, local.tm_year + 1900);
    shutoffPutInt(record, 8, local.tm_mon + 1);
    shutoffPutInt(record, 12, local.tm_mday);
    shutoffPutInt(record, 16, local.tm_hour);
    shutoffPutInt(record, 20, local.tm_min);
    ASSERT_EQ(platform::Registry::setValue(platform::Hive::CurrentUser, "SOFTWARE\\norvane\\dovrel\\setting",
                                           "shutoff", platform::RegValue::fromBytes(record)),
              platform::kOk);

    dvtest::RunningProgram program;
    const long long clockFromMs = (static_cast<long long>(moment) - 5) * 1000;
    ASSERT_TRUE(program.start({}, env().path("program.out"),
                              {{"DOVREL_SHUTOFF_CLOCK_FROM", std::to_string(clockFromMs)}}));
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !dvtest::readFile(env().powerLog()).empty(); }, 65000))
        << dvtest::readFile(env().path("program.out"));
    dvtest::waitSleeping([] { return false; }, 2500); // a second run would show up here
    EXPECT_EQ(dvtest::readFile(env().powerLog()), "poweroff\n");
}

} // namespace

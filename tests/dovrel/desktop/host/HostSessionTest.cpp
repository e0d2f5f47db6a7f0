// Video pacing and the session facts it reads: battery, the cover rule.
#include "dovrel/desktop/host/VideoPacing.h"
#include "platform/gui/desktop/SessionState.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks the rules that decide whether and how fast the wallpaper video runs. The pacing and cover
// tests go through tables of plain values with no window or session involved, while the battery
// test builds a small tree of power supply files in its temporary home and reads it after each
// change. Together they fix the limits and which reason is reported when several apply.
TEST(HostSessionTest, PacingTable)
{
    struct Case {
        VideoPacingInputs in;
        bool paused;
        // Milliseconds per frame, 1000 / fps rounded to the nearest: 24 fps gives 41.67 and so 42,
        // 60 gives 17 and 15 gives 67. On battery it is at least 50, so 60 fps slows to 50 while
        // 15 fps keeps its 67.
        int interval;
        // One reason is reported even if several hold: the "locked" row is covered as well, so the
        // lock ranks first.
        const char *reason;
    } cases[] = {
        {{true, true, false, true, false, false, 24}, false, 42, "running"},
        {{false, true, false, true, false, false, 24}, true, 42, "detached"},
        {{true, false, false, true, false, false, 24}, true, 42, "hidden"},
        {{true, true, true, true, true, false, 24}, true, 42, "locked"},
        {{true, true, false, true, true, false, 24}, true, 42, "covered"},
        {{true, true, false, false, true, false, 24}, false, 42, "running"}, // covering does not pause
        {{true, true, false, true, false, false, 60}, false, 17, "running"},
        {{true, true, false, true, false, false, 200}, false, 17, "running"}, // limited to 60 fps
        {{true, true, false, true, false, false, 5}, false, 67, "running"},   // at least 15 fps
        {{true, true, false, true, false, true, 60}, false, 50, "running"},   // battery floor
        {{true, true, false, true, false, true, 15}, false, 67, "running"},   // slower than the floor
    };
    for (const Case &c : cases) {
        const VideoPacing p = videoPacingFor(c.in);
        EXPECT_EQ(p.paused, c.paused) << c.reason << " fps=" << c.in.fps;
        // The interval is checked for paused rows too; pausing does not change it.
        EXPECT_EQ(p.intervalMs, c.interval) << c.reason << " fps=" << c.in.fps;
        EXPECT_EQ(p.reason.toStdString(), c.reason);
    }
}

// Lays out one supply the way Linux does under /sys/class/power_supply: a folder with a type file
// and a file for one property. A second call with the same name and key replaces the old value,
// since opening with WriteOnly truncates the file. A failed ASSERT here leaves only this helper,
// not the calling test.
void hostSessionSupply(const QString &root, const QString &name, const QByteArray &type, const QByteArray &key,
                       const QByteArray &value)
{
    QDir().mkpath(root + QLatin1Char('/') + name);
    QFile t(root + QLatin1Char('/') + name + QStringLiteral("/type"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(type + "\n");
    QFile v(root + QLatin1Char('/') + name + QLatin1Char('/') + QString::fromLatin1(key));
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write(value + "\n");
}

class HostSessionBatteryTest : public dvtest::TempEnvTest {};

TEST_F(HostSessionBatteryTest, OnBatteryNeedsMainsOfflineAndASystemBattery)
{
    // A folder inside the test's home, so the machine's real supplies have no influence.
    const QString root = QString::fromStdString(env().home()) + QStringLiteral("/power_supply");
    EXPECT_FALSE(platform::SessionState::onBattery(root)); // no folder at all
    // From here each step adds to the files of the steps before, so their order matters: mains
    // offline alone is not enough, and neither is a device's battery beside it.
    hostSessionSupply(root, QStringLiteral("AC"), "Mains", "online", "0");
    EXPECT_FALSE(platform::SessionState::onBattery(root)); // no battery (a desktop machine)
    hostSessionSupply(root, QStringLiteral("hidpp_battery_0"), "Battery", "scope", "Device");
    EXPECT_FALSE(platform::SessionState::onBattery(root)); // a mouse's battery does not count
    hostSessionSupply(root, QStringLiteral("BAT0"), "Battery", "capacity", "80");
    EXPECT_TRUE(platform::SessionState::onBattery(root));
    // Overwrites the earlier "0"; with mains back online the system battery no longer counts.
    hostSessionSupply(root, QStringLiteral("AC"), "Mains", "online", "1");
    EXPECT_FALSE(platform::SessionState::onBattery(root));
}

TEST(HostSessionTest, CoverRule)
{
    // The limit is 95% of the monitor's area: 1920 x 1080 is 2073600 pixels, and 95% of that is
    // 1969920, exactly 1920 x 1026. One row less falls below it. Only the part of a window that
    // lies on the monitor counts.
    const QRect monitor(0, 0, 1920, 1080);
    struct Case {
        QRect window;
        bool covers;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), true},
        {QRect(-10, -10, 1940, 1100), true}, // larger than the monitor
        {QRect(0, 0, 1920, 1026), true},     // exactly 95%
        {QRect(0, 0, 1920, 1025), false},
        {QRect(0, 30, 1920, 1080), true},    // moved down: 97.2% still covers
        {QRect(1920, 0, 1920, 1080), false}, // on the next monitor
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::SessionState::coversMonitor(c.window, monitor), c.covers) << c.window.height();
    }
    // An empty monitor rectangle has no area to cover, so the answer must be false.
    EXPECT_FALSE(platform::SessionState::coversMonitor(QRect(0, 0, 10, 10), QRect()));
}

} // namespace

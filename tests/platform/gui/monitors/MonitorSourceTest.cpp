/*
 * Checks the list of monitors from two sides: the source that reads the toolkit's screens, and a
 * fake whose list a test sets by hand. The real source is held against QGuiApplication's own
 * screens, so that test needs a running GUI application with at least one screen. The fake is
 * tested for what it answers, when it signals a change, and how it stands in for the process-wide
 * source until it is destroyed. The remaining tests feed fixed tables to the plain functions that
 * pick the nearest monitor and build device ids and names.
 */
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "platform/gui/monitors/QtMonitorSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <set>

using namespace platform;

namespace {

// The work area is the geometry less 40 pixels at the bottom, as a taskbar would leave it:
// 1920x1080 gives 1920x1040. Fields not set here keep the standard monitor's values.
MonitorInfo monitorAt(const QRect &geometry, bool primary, double dpi)
{
    MonitorInfo m = FakeMonitorSource::standardMonitor();
    m.geometry = geometry;
    m.workArea = geometry.adjusted(0, 0, 0, -40);
    m.primary = primary;
    m.dpiX = m.dpiY = dpi;
    return m;
}

} // namespace

TEST(MonitorSource, TheRealSourceListsTheToolkitsScreens)
{
    QtMonitorSource source;
    const QVector<MonitorInfo> monitors = source.monitors();
    ASSERT_FALSE(monitors.isEmpty());
    ASSERT_EQ(monitors.size(), QGuiApplication::screens().size());
    int primaries = 0;
    std::set<QString> ids;
    for (const MonitorInfo &m : monitors) {
        SCOPED_TRACE(m.deviceId.toStdString());
        primaries += m.primary ? 1 : 0;
        EXPECT_FALSE(m.deviceName.isEmpty());
        EXPECT_TRUE(m.deviceId.startsWith("DISPLAY#"));
        ids.insert(m.deviceId);
        EXPECT_GE(m.geometry.width(), 320);
        EXPECT_GE(m.geometry.height(), 200);
        EXPECT_TRUE(m.geometry.contains(m.workArea));
        EXPECT_FALSE(m.workArea.isEmpty());
        EXPECT_GE(m.dpiX, 48.0);
        EXPECT_LE(m.dpiX, 480.0);
        EXPECT_GE(m.dpiY, 48.0);
        EXPECT_LE(m.dpiY, 480.0);
    }
    EXPECT_EQ(primaries, 1);
    // The set drops duplicates, so equal sizes mean no two monitors share a device id.
    EXPECT_EQ(ids.size(), std::size_t(monitors.size()));
    // Describing the first screen by itself must give the same entry as the full list, so both
    // ways of asking agree.
    const MonitorInfo first = QtMonitorSource::describe(QGuiApplication::screens().first(), 0);
    EXPECT_EQ(first, monitors.first());
    EXPECT_EQ(first.geometry, QGuiApplication::screens().first()->geometry());
    EXPECT_DOUBLE_EQ(first.dpiX, QGuiApplication::screens().first()->logicalDotsPerInchX());
}

TEST(MonitorSource, TheFakeAnswersWhatATestSetsAndTellsItsListeners)
{
    FakeMonitorSource fake;
    ASSERT_EQ(fake.monitors().size(), 1);
    EXPECT_TRUE(fake.monitors().first().primary);
    EXPECT_EQ(fake.monitors().first().friendlyName, "Test Panel");

    int changes = 0;
    QObject::connect(&fake, &MonitorSource::monitorsChanged, [&] { ++changes; });
    const QVector<MonitorInfo> two = {monitorAt(QRect(0, 0, 1920, 1080), true, 96),
                                      monitorAt(QRect(-2560, 0, 2560, 1440), false, 144)};
    fake.setMonitors(two);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fake.monitors(), two);
    // With false as second argument the list is replaced without a signal, so the count stays at 1
    // until fireChanged() announces it.
    fake.setMonitors({}, false);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(fake.monitors().isEmpty());
    fake.fireChanged();
    EXPECT_EQ(changes, 2);
}

TEST(MonitorSource, TheProcessSourceCanBeReplacedByAFake)
{
    MonitorSource *real = MonitorSource::instance();
    ASSERT_NE(real, nullptr);
    EXPECT_NE(qobject_cast<QtMonitorSource *>(real), nullptr);
    {
        // The inner scope ends the fake's life before the last check, which then finds the real
        // source again without any setInstance(nullptr).
        FakeMonitorSource fake;
        MonitorSource::setInstance(&fake);
        EXPECT_EQ(MonitorSource::instance(), &fake);
    } // a fake that goes away takes itself out
    EXPECT_EQ(MonitorSource::instance(), real);
}

TEST(MonitorSource, NearestMonitorOfAPoint)
{
    // Left: 1920 x 1080 at the origin; right: 1280 x 720 beside it, a gap below it.
    const QVector<MonitorInfo> monitors = {monitorAt(QRect(0, 0, 1920, 1080), true, 96),
                                           monitorAt(QRect(1920, 0, 1280, 720), false, 144)};
    // QRect's right and bottom edges are inclusive, so 1919,1079 is still the left monitor and
    // 1920,0 already the right one. A point on no monitor goes to the closer one: 1950,1070 is 31
    // px right of the left monitor but 351 px below the right one.
    const struct {
        QPoint point;
        int index;
    } cases[] = {
        {{0, 0}, 0},          {{1919, 1079}, 0}, {{1920, 0}, 1},   {{3199, 719}, 1},
        {{2200, 800}, 1},     // in the gap below the small monitor: 81 px from it, 281 from the other
        {{1950, 1070}, 0},    // in the gap near the large one's edge
        {{-500, 500}, 0},     {{9000, 100}, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nearestMonitorIndex(monitors, c.point), c.index) << c.point.x() << "," << c.point.y();
    }
    EXPECT_EQ(nearestMonitorIndex({}, QPoint(0, 0)), -1);
}

TEST(MonitorSource, DeviceIdsAndFriendlyNames)
{
    // Without a serial the connector's name ends the id. A serial is trimmed, and a # inside a
    // field becomes _ because # separates the fields. An empty maker keeps its place (the double
    // #) as long as there is a model; with neither, only the connector is left. The friendly name
    // does not repeat a maker the model already starts with.
    const struct {
        const char *name, *maker, *model, *serial, *id, *friendly;
    } cases[] = {
        {"HDMI-1", "Dell", "U2720Q", "ABC123", "DISPLAY#Dell#U2720Q#ABC123", "Dell U2720Q"},
        {"HDMI-1", "Dell", "U2720Q", "", "DISPLAY#Dell#U2720Q#HDMI-1", "Dell U2720Q"},
        {"DP-2", "", "", "", "DISPLAY#DP-2", ""},
        {"DP-2", "LG", "LG ULTRAFINE", " 7 ", "DISPLAY#LG#LG ULTRAFINE#7", "LG ULTRAFINE"},
        {"DP-3", "", "Panel#2", "", "DISPLAY##Panel_2#DP-3", "Panel#2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(monitorDeviceId(c.name, c.maker, c.model, c.serial), QString(c.id)) << c.id;
        EXPECT_EQ(monitorFriendlyName(c.maker, c.model), QString(c.friendly)) << c.id;
    }
}

/*
 * Checks how the monitor list is built and how the look-up and placement helpers use it. The base
 * fixture supplies fake monitors. A refresh turns them into ScreenInfo entries in the shared
 * ScreenList::instance(), and the scale and geometry functions answer from there. Because that
 * list is shared, the tests set their own monitors first, either with setScreens or through source
 * followed by a refresh. Two coordinate systems are in play: global, where the primary monitor
 * starts at (0,0), and virtual, where the top-left corner of the whole desktop does.
 */
#include "dovrel/core/screens/ScreenList.h"

#include "FakeScreens.h"

#include <QWidget>
#include <gtest/gtest.h>

using screentest::monitor;
using screentest::primary96;
using screentest::right144;

namespace {

class ScreenListTest : public screentest::FakeScreensTest {};

// The steps lie near ratios of 1.1, 1.4, 1.6 and 1.8 to 96 DPI, so the rows sit close on both
// sides of them: 134 / 96 = 1.396 gives 1.25, while 135 / 96 = 1.406 gives 1.5. Zero DPI falls
// back to 1.0, and nothing goes above 2.0.
TEST(DpiToScale, SnapsAtEveryThreshold)
{
    const struct {
        double dpi;
        double scale;
    } table[] = {
        {0, 1.0},      {96, 1.0},   {105, 1.0},  {105.6, 1.0}, // 105.6 / 96 lies below single-precision 1.1
        {105.61, 1.25}, {106, 1.25}, {120, 1.25}, {134, 1.25},  {135, 1.5},  {144, 1.5},
        {153, 1.5},    {154, 1.75}, {168, 1.75}, {172, 1.75},  {173, 2.0},  {192, 2.0},
        {240, 2.0},    {288, 2.0},
    };
    for (const auto &row : table) {
        EXPECT_DOUBLE_EQ(dpiToScale(row.dpi), row.scale) << row.dpi;
    }
}

TEST_F(ScreenListTest, RefreshBuildsRelativeRectanglesAndSortsById)
{
    // The second monitor lies left of the primary one: the virtual origin is negative.
    const auto left = monitor(QStringLiteral("A"), QRect(-1280, 100, 1280, 1024), QRect(-1280, 100, 1280, 984), 144,
                              false);
    // The primary monitor is passed first although its id sorts last, so the order checked below
    // can only come from sorting.
    source.setMonitors({primary96(), left}, false);
    // The copy starts with a stale entry to show that refresh replaces the contents instead of
    // appending.
    std::vector<ScreenInfo> copy{ScreenInfo()};
    ASSERT_TRUE(ScreenList::instance().refresh(&copy));

    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0].deviceName, QStringLiteral("A")); // sorted by deviceId
    EXPECT_EQ(copy[1].deviceName, QStringLiteral("B"));
    // The union runs from x = -1280 to 1920 and from y = 0 to 1124, the bottom of the left monitor
    // (100 + 1024). Relative rectangles are global ones minus the origin (-1280, 0), so the
    // primary monitor moves from x = 0 to 1280.
    const QRect all(-1280, 0, 3200, 1124);
    for (const ScreenInfo &s : copy) {
        EXPECT_EQ(s.virtualRect, all);
    }
    EXPECT_EQ(copy[0].scale, 1.5);
    EXPECT_EQ(copy[0].scaleToPrimary, 1.5);
    EXPECT_EQ(copy[1].scaleToPrimary, 1.0);
    EXPECT_EQ(copy[1].relMonitorRect, QRect(1280, 0, 1920, 1080));
    EXPECT_EQ(copy[1].relWorkRect, QRect(1280, 0, 1920, 1040));
    EXPECT_EQ(copy[0].relMonitorRect, QRect(0, 100, 1280, 1024));

    ScreenList &list = ScreenList::instance();
    EXPECT_EQ(list.virtualOrigin(), QPoint(-1280, 0));
    EXPECT_EQ(list.virtualOrigin() + copy[1].relMonitorRect.topLeft(), copy[1].monitorRect.topLeft());
    EXPECT_EQ(list.primaryScale(), 1.0);
    EXPECT_EQ(list.screens().size(), 2u);
}

// Without a primary monitor the refresh stops halfway: entries and their scales are stored in
// source order, but sorting and the virtual rectangle are missing. Callers get false and an
// emptied copy, and primaryScale() answers 1.0.
TEST_F(ScreenListTest, WithoutPrimaryRefreshFailsAndLeavesTheCopyEmpty)
{
    auto a = primary96();
    a.primary = false;
    auto b = right144();
    source.setMonitors({b, a}, false);
    std::vector<ScreenInfo> copy{ScreenInfo()};
    EXPECT_FALSE(ScreenList::instance().refresh(&copy));
    EXPECT_TRUE(copy.empty());
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].deviceName, QStringLiteral("C")); // not sorted
    EXPECT_EQ(screens[0].scale, 1.5);
    EXPECT_TRUE(screens[0].virtualRect.isNull());
    EXPECT_EQ(ScreenList::instance().primaryScale(), 1.0);

    // With no monitors at all the list is emptied too, and the origin returns to (0, 0).
    source.setMonitors({}, false);
    EXPECT_FALSE(ScreenList::instance().refresh());
    EXPECT_TRUE(ScreenList::instance().screens().empty());
    EXPECT_EQ(ScreenList::instance().virtualOrigin(), QPoint(0, 0));
}

// A generic friendly name gives way to the model, and if the model is generic as well the stored
// name is empty rather than misleading.
TEST_F(ScreenListTest, FriendlyNameFallsBackFromGenericNames)
{
    auto generic = primary96();
    generic.friendlyName = QStringLiteral("Generic PnP Monitor");
    generic.model = QStringLiteral("U2720Q");
    auto bothGeneric = right144();
    bothGeneric.friendlyName = QStringLiteral("  MONITOR ");
    bothGeneric.model = QStringLiteral("通用即插即用监视器");
    setScreens({generic, bothGeneric});
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    EXPECT_EQ(screens[0].friendlyName, QStringLiteral("U2720Q"));
    EXPECT_EQ(screens[1].friendlyName, QString());

    // The free function returns the name as the source reports it, without the fallback to the
    // model; an unknown or empty id gives an empty string.
    EXPECT_EQ(monitorFriendlyName(QStringLiteral("B")), QStringLiteral("Generic PnP Monitor"));
    EXPECT_EQ(monitorFriendlyName(QStringLiteral("nope")), QString());
    EXPECT_EQ(monitorFriendlyName(QString()), QString());
}

// Names are trimmed and compared without case. "generic" counts anywhere in the name, but
// "monitor" only as the whole name, which is why "Monitors" is not generic.
TEST(IsGenericMonitorName, Table)
{
    const struct {
        const char *name;
        bool generic;
    } table[] = {
        {"", true},         {"   ", true},           {"Monitor", true},      {" monitor ", true},
        {"GENERIC", true},  {"My gEnErIc one", true}, {"通用非即插即用显示器", true}, {"Monitors", false},
        {"DELL U2720Q", false},
    };
    for (const auto &row : table) {
        EXPECT_EQ(isGenericMonitorName(QString::fromUtf8(row.name)), row.generic) << row.name;
    }
}

TEST_F(ScreenListTest, ScaleAtLooksUpWorkAreasThenMonitorsThenNearest)
{
    setScreens({primary96(), right144()});
    ScreenList &list = ScreenList::instance();
    EXPECT_EQ(list.scaleAt(QPoint(100, 100)), 1.0);
    EXPECT_EQ(list.scaleAt(QPoint(1920, 0)), 1.5); // edge pixel counts
    EXPECT_EQ(list.scaleAt(QPoint(100, 1060)), 1.0); // on the task bar: monitor rectangle
    // In the gap below the smaller monitor: nearest is the 144 DPI one (21 px away).
    EXPECT_EQ(list.scaleAt(QPoint(2100, 740)), 1.5);
    // 21 px from the primary monitor's last column (1919), but 351 px below the right monitor's
    // last row (719).
    EXPECT_EQ(list.scaleAt(QPoint(1940, 1070)), 1.0); // nearer to the primary one

    // Centre in the gap, rectangle over the right monitor's work area.
    EXPECT_EQ(list.scaleForRect(QRect(2000, 700, 100, 100)), 1.5);
    EXPECT_EQ(list.scaleForRect(QRect(10, 10, 100, 100)), 1.0);
}

TEST_F(ScreenListTest, MonitorUnpluggedAndPluggedBackIsPickedUpByLookUps)
{
    setScreens({primary96(), right144()});
    ScreenList &list = ScreenList::instance();
    // The point is chosen on the right monitor alone, so it misses once that monitor is gone. The
    // miss is what makes the last look-up refresh the list.
    EXPECT_EQ(list.scaleAt(QPoint(2500, 300)), 1.5);

    // Unplugged (the DPI manager refreshes on the change): the point falls on
    // no monitor and the nearest one answers.
    setScreens({primary96()});
    EXPECT_EQ(list.scaleAt(QPoint(2500, 300)), 1.0);
    EXPECT_EQ(list.screens().size(), 1u);

    // Plugged back without a refresh: the look-up misses, refreshes and finds it.
    source.setMonitors({primary96(), right144()}, false);
    EXPECT_EQ(list.scaleAt(QPoint(2500, 300)), 1.5);
    EXPECT_EQ(list.screens().size(), 2u);
}

// A rectangle stays if at least 48 x 24 px of it are visible. Otherwise it goes to the primary
// work area, 60 px in from the corner plus 28 px per cascade step. The step is the index without
// its sign, modulo 8: index 3 adds 84, 8 adds nothing, and 9 and -9 both add 28. An empty
// rectangle comes back unchanged.
TEST_F(ScreenListTest, EnsureRectVisibleKeepsVisibleAndCascadesTheRest)
{
    // Primary work area in virtual coordinates: (1280, 0) 1920 x 1040.
    const auto left = monitor(QStringLiteral("A"), QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024), 96,
                              false);
    setScreens({primary96(), left});
    const ScreenList &list = ScreenList::instance();
    const int right = 3200; // right line of the virtual desktop
    const struct {
        QRect in;
        int index;
        QRect out;
    } table[] = {
        {QRect(right - 40, 100, 300, 200), 0, QRect(1280 + 60, 60, 300, 200)},  // 40 px visible: moved
        {QRect(right - 48, 1040 - 24, 300, 200), 0, QRect(right - 48, 1040 - 24, 300, 200)}, // 48 x 24: stays
        {QRect(right - 48, 1040 - 23, 300, 200), 3, QRect(1280 + 60 + 84, 60 + 84, 300, 200)},
        {QRect(5000, 5000, 300, 200), 8, QRect(1280 + 60, 60, 300, 200)},
        {QRect(5000, 5000, 300, 200), 9, QRect(1280 + 88, 88, 300, 200)},
        {QRect(5000, 5000, 300, 200), -9, QRect(1280 + 88, 88, 300, 200)},
        {QRect(5000, 5000, 1900, 1000), 7, QRect(1280 + 20, 40, 1900, 1000)}, // pushed back to fit
        {QRect(5000, 5000, 4000, 3000), 2, QRect(1280, 0, 1920, 1040)},        // cut to the area
        {QRect(5000, 5000, 0, 200), 0, QRect(5000, 5000, 0, 200)},
        {QRect(0, 0, 10, 10), 0, QRect(0, 0, 10, 10)}, // small and fully visible on the left monitor
    };
    // Index 7 asks for an offset of 60 + 196 = 256, but a 1900 x 1000 window leaves only 20 and 40
    // px of room in 1920 x 1040, hence the offsets in that row.
    for (const auto &row : table) {
        EXPECT_EQ(list.ensureRectVisible(row.in, row.index), row.out) << row.in.x() << "," << row.in.y();
    }
}

TEST_F(ScreenListTest, DiagPointScaleReadsTheEnvironmentOnEveryCall)
{
    setScreens({primary96(), right144()});
    QCursor::setPos(100, 100);
    // Taken from the real cursor position, so the fallback rows hold even where setPos has no
    // effect.
    const double atCursor = scaleAtGlobalPoint(QCursor::pos());
    const struct {
        const char *value;
        double scale;
    } table[] = {
        {"2000,100", 1.5}, {" 2000 , 100 ", 1.5}, {"10,10", 1.0}, {"2000", atCursor}, {"a,b", atCursor},
        {"2000,100,5", atCursor}, {"2000.5,100", atCursor},
    };
    // A value counts only as two integers separated by a comma, with spaces allowed around them.
    // Anything else falls back to the cursor. Changing the variable inside the loop shows that the
    // value is not cached.
    for (const auto &row : table) {
        env().setVar("DOVREL_DIAG_POINT", row.value);
        EXPECT_EQ(diagPointScale(), row.scale) << row.value;
    }
    EXPECT_EQ(scaleAtGlobalPoint(QPoint(5000, 100)), 1.5);
    EXPECT_EQ(scaleAtGlobalPoint(QPoint(-5000, 100)), 1.0);
}

// The rectangle's centre picks the monitor, and the position is then shifted while the size is
// kept. For example, x = 1700 with width 300 would end at 2000, so it moves to 1920 - 300 = 1620.
// Unlike ensureRectVisible, an oversized rectangle is not cut but put at the area's top-left
// corner.
TEST_F(ScreenListTest, ClampRectToScreenMovesIntoTheWorkArea)
{
    setScreens({primary96(), right144()});
    const struct {
        QRect in;
        QRect out;
    } table[] = {
        {QRect(1700, 100, 300, 200), QRect(1620, 100, 300, 200)},   // over the right edge of the work area
        {QRect(1700, 900, 200, 300), QRect(1700, 740, 200, 300)},   // over the task bar
        {QRect(3000, 600, 300, 200), QRect(2900, 520, 300, 200)},   // right monitor
        {QRect(-500, -50, 300, 200), QRect(0, 0, 300, 200)},        // centre off screen: primary
        {QRect(100, 100, 2000, 1200), QRect(0, 0, 2000, 1200)},     // larger than the area
        {QRect(100, 100, 0, 10), QRect(100, 100, 0, 10)},
    };
    for (const auto &row : table) {
        EXPECT_EQ(clampRectToScreen(row.in), row.out) << row.in.x() << "," << row.in.y();
    }
}

TEST_F(ScreenListTest, SetWidgetGlobalGeometryUsesVirtualCoordinatesForChildren)
{
    const auto left = monitor(QStringLiteral("A"), QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024), 96,
                              false);
    setScreens({primary96(), left});
    QWidget top;
    auto *child = new QWidget(&top);
    // A child is placed relative to the virtual origin: 10 - (-1280) = 1290. A top-level widget
    // takes the global rectangle as it is.
    setWidgetGlobalGeometry(child, QRect(10, 20, 100, 50));
    EXPECT_EQ(child->geometry(), QRect(1290, 20, 100, 50));
    setWidgetGlobalGeometry(&top, QRect(10, 20, 400, 300));
    EXPECT_EQ(top.geometry(), QRect(10, 20, 400, 300));
    // An empty rectangle is ignored, so the child keeps its earlier geometry.
    setWidgetGlobalGeometry(child, QRect(0, 0, 0, 50));
    EXPECT_EQ(child->geometry(), QRect(1290, 20, 100, 50));
    setWidgetGlobalGeometry(nullptr, QRect(0, 0, 10, 10)); // no crash
}

} // namespace

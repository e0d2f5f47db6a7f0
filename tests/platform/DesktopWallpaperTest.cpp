/*
 * Exercises the static DesktopWallpaper calls, which keep their state in the registry and not in
 * an object. One test follows the state from nothing recorded through defaults to cleared; the
 * other records two monitors and checks order, rectangles and pictures. Each starts in the
 * fixture's temporary environment, since recorded values would change what the first reads expect.
 */
#include "platform/DesktopWallpaper.h"
#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using platform::DesktopWallpaper;
using platform::MonitorRect;

class DesktopWallpaperTest : public dvtest::TempEnvTest {};

TEST_F(DesktopWallpaperTest, UnavailableUntilSomethingIsRecorded)
{
    EXPECT_FALSE(DesktopWallpaper::available());
    std::uint32_t n = 0;
    EXPECT_EQ(DesktopWallpaper::monitorDevicePathCount(n), platform::kFileNotFound);
    EXPECT_EQ(DesktopWallpaper::position(n), platform::kFileNotFound);
    std::string file;
    EXPECT_EQ(DesktopWallpaper::wallpaper("\\\\?\\DISPLAY#1", file), platform::kFileNotFound);

    // Recording one value is enough to make the whole feature available; status and colour then
    // read as their defaults, 1 and 0, instead of kFileNotFound.
    ASSERT_EQ(DesktopWallpaper::setPosition(2), platform::kOk);
    EXPECT_TRUE(DesktopWallpaper::available());
    // Starts at a value that was not stored, so the 2 below must have been written by the call.
    std::uint32_t value = 99;
    EXPECT_EQ(DesktopWallpaper::position(value), platform::kOk);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(DesktopWallpaper::status(value), platform::kOk);
    EXPECT_EQ(value, 1u) << "enabled unless recorded otherwise";
    EXPECT_EQ(DesktopWallpaper::backgroundColor(value), platform::kOk);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(DesktopWallpaper::setPosition(6), platform::kInvalidParameter);

    ASSERT_EQ(DesktopWallpaper::clear(), platform::kOk);
    EXPECT_FALSE(DesktopWallpaper::available());
    // Clearing when nothing is recorded still succeeds, so callers need not check first.
    EXPECT_EQ(DesktopWallpaper::clear(), platform::kOk);
}

TEST_F(DesktopWallpaperTest, MonitorsKeepTheirOrderRectangleAndPicture)
{
    const MonitorRect left{0, 0, 1920, 1080};
    const MonitorRect right{1920, 0, 3200, 1024};
    ASSERT_EQ(DesktopWallpaper::setMonitor("mon-L", left), platform::kOk);
    ASSERT_EQ(DesktopWallpaper::setMonitor("mon-R", right), platform::kOk);
    // Setting a known monitor again updates its rectangle in place: the count stays at two and
    // mon-L stays at index 0.
    ASSERT_EQ(DesktopWallpaper::setMonitor("mon-L", MonitorRect{0, 0, 1280, 720}), platform::kOk);
    ASSERT_EQ(DesktopWallpaper::setWallpaper("mon-R", "/pics/r.jpg"), platform::kOk);
    // A picture can only be set for a monitor already recorded; an unknown one is refused and, as
    // the count below shows, not added.
    EXPECT_EQ(DesktopWallpaper::setWallpaper("mon-X", "/pics/x.jpg"), platform::kFileNotFound);
    EXPECT_EQ(DesktopWallpaper::setMonitor("", left), platform::kInvalidParameter);

    std::uint32_t count = 0;
    ASSERT_EQ(DesktopWallpaper::monitorDevicePathCount(count), platform::kOk);
    ASSERT_EQ(count, 2u);
    std::string path;
    ASSERT_EQ(DesktopWallpaper::monitorDevicePathAt(0, path), platform::kOk);
    EXPECT_EQ(path, "mon-L");
    ASSERT_EQ(DesktopWallpaper::monitorDevicePathAt(1, path), platform::kOk);
    EXPECT_EQ(path, "mon-R");
    // Indexes start at 0, so with two monitors index 2 is the first one out of range.
    EXPECT_EQ(DesktopWallpaper::monitorDevicePathAt(2, path), platform::kInvalidParameter);

    MonitorRect rect;
    ASSERT_EQ(DesktopWallpaper::monitorRect("mon-L", rect), platform::kOk);
    EXPECT_TRUE(rect == (MonitorRect{0, 0, 1280, 720}));
    // Prefilled to show that a monitor without a picture succeeds and empties the output, leaving
    // no earlier value behind.
    std::string file = "stale";
    ASSERT_EQ(DesktopWallpaper::wallpaper("mon-L", file), platform::kOk);
    EXPECT_EQ(file, "");
    ASSERT_EQ(DesktopWallpaper::wallpaper("mon-R", file), platform::kOk);
    EXPECT_EQ(file, "/pics/r.jpg");

    // A damaged rectangle is reported as bad data, not as a match.
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser,
                                            std::string(platform::kDesktopWallpaperKey) + "\\Monitors\\1", "Rect",
                                            "1,2,3"),
              platform::kOk);
    // Monitor keys are numbered from 0, so Monitors\1 belongs to mon-R. Its text now holds three
    // numbers where a rectangle needs four.
    EXPECT_EQ(DesktopWallpaper::monitorRect("mon-R", rect), platform::kInvalidData);
}

} // namespace

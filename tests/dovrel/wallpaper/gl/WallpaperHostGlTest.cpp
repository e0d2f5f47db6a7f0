// The engine's GL layers: one click-through canvas over the whole host fed
// with one layer per monitor, a video's cache copy when it exists, the dim
// and the frame interval of the configured frame rate.
#include "GlTestKit.h"
#include "VideoTestKit.h"
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/WallpaperHost.h"
#include "dovrel/wallpaper/gl/WallpaperGlCanvas.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class WallpaperHostGlTest : public wallpapertest::WallpaperEnvTest {};

TEST_F(WallpaperHostGlTest, FrameIntervalOfTheConfiguredRate)
{
    // The interval is 1000 / rate, rounded, with the rate held between 15 and 60: 24 gives 41.67
    // and so 42, 10 counts as 15 and gives 67, 120 counts as 60 and gives 17.
    const int cases[][2] = {{10, 67}, {15, 67}, {24, 42}, {30, 33}, {60, 17}, {120, 17}};
    for (const auto &c : cases) {
        EXPECT_EQ(wallpaperFrameInterval(c[0]), c[1]) << c[0];
    }
}

TEST_F(WallpaperHostGlTest, LayerViewportsInDevicePixelsFromTheBottom)
{
    struct Case {
        QRect rect;
        qreal ratio;
        int framebufferHeight;
        QRect viewport;
    };
    // Sizes are multiplied by the ratio, 1920 x 1.5 = 2880, and the y axis is turned over: a layer
    // 180 high at the top of a 240 high framebuffer starts at 240 - 180 = 60. In the last case
    // 0.25 of a pixel is raised to 1, and y is 10 - 0 - 1 = 9.
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), 1.5, 1620, QRect(0, 0, 2880, 1620)},
        {QRect(320, 0, 160, 240), 1.0, 240, QRect(320, 0, 160, 240)},
        {QRect(0, 0, 320, 180), 1.0, 240, QRect(0, 60, 320, 180)}, // shorter than the canvas: GL counts from below
        {QRect(1, 1, 1, 1), 0.25, 10, QRect(0, 9, 1, 1)},           // never narrower than one pixel
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WallpaperGlCanvas::layerViewport(c.rect, c.ratio, c.framebufferHeight), c.viewport);
    }
}

TEST_F(WallpaperHostGlTest, OneCanvasOverTheHostGetsALayerPerMonitor)
{
    DV_REQUIRE_OPENGL();
    env().setVar("DV_VIDEO_NO_CACHE", "1"); // until the case's environment goes, however the case ends
    const QString video = QString::fromStdString(tempPath("clips/a.mp4"));
    ASSERT_TRUE(videotest::makeTestClip(video, 160, 120, QStringLiteral("10"), 1));
    // The copy is in place before the engine first sees the video, so the layer should start with
    // it and need no later switch.
    const QString cache = videoCachePath(video);
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(QFile::copy(video, cache));

    // A reference to the configuration the engine reads, so it has to be filled in before
    // updateLayers().
    WallpaperConfig &config = currentWallpaperConfig();
    config.dim = 0.4;
    // Below the lowest rate of 15, hence the interval of 67 ms checked below.
    config.fps = 10;
    MonitorWallpaper a;
    a.mode = MonitorWallpaper::Video;
    a.video = video;
    config.monitors.insert(QStringLiteral("A"), a);

    WallpaperHost engine;
    QWidget host;
    host.resize(480, 240);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 60000));
    const std::vector<ScreenInfo> screens = wallpapertest::twoScreens();
    engine.updateLayers(&host, screens);
    WallpaperGlCanvas *canvas = engine.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->parentWidget(), &host);
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_TransparentForMouseEvents));
    // One canvas spans both monitors, 320 + 160 = 480 wide, and the layers' rectangles are
    // positions within it.
    EXPECT_EQ(canvas->geometry(), host.rect());
    ASSERT_EQ(canvas->layers().size(), 2);
    EXPECT_EQ(canvas->layers()[0].rect, QRect(0, 0, 320, 180));
    EXPECT_EQ(canvas->layers()[0].videoPath, cache);
    EXPECT_EQ(canvas->layers()[1].rect, QRect(320, 0, 160, 240));
    // Only monitor "A" was given a video, so the second layer must not pick it up.
    EXPECT_TRUE(canvas->layers()[1].videoPath.isEmpty());
    EXPECT_DOUBLE_EQ(canvas->dim(), 0.4);
    EXPECT_EQ(canvas->frameInterval(), 67);
    EXPECT_NE(canvas->decoderFor(cache), nullptr);

    engine.updateLayers(&host, screens);
    EXPECT_EQ(engine.canvas(), canvas); // kept, not rebuilt
}

TEST_F(WallpaperHostGlTest, EachMonitorWindowGetsACanvasWithItsOwnLayerAtTheOrigin)
{
    DV_REQUIRE_OPENGL();
    WallpaperConfig &config = currentWallpaperConfig();
    config.dim = 0.25;
    config.fps = 20;
    WallpaperHost engine;
    QWidget window;
    window.resize(160, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    const std::vector<ScreenInfo> screens = wallpapertest::twoScreens();
    QWidget *made = engine.createMonitorCanvas(&window, nullptr, screens[1].deviceId);
    // The factory returns a plain QWidget; the cast gives null if it made any other kind of
    // widget.
    auto *canvas = qobject_cast<WallpaperGlCanvas *>(made);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->parentWidget(), &window);
    engine.updateMonitorLayer(canvas, screens[1]);
    ASSERT_EQ(canvas->layers().size(), 1);
    // In the shared canvas this monitor's layer starts at x = 320. Here the window covers just the
    // one monitor, so the layer moves to the origin and keeps its size.
    EXPECT_EQ(canvas->layers()[0].rect.topLeft(), QPoint(0, 0));
    EXPECT_EQ(canvas->layers()[0].rect.size(), QSize(160, 240));
    EXPECT_DOUBLE_EQ(canvas->dim(), 0.25);
    // Pacing reaches the monitor's canvas as it reaches the shared one.
    engine.setVideoPacing(true, 200);
    // The pacing call names no canvas, so the engine has to reach the ones it made for monitors by
    // itself. The 200 ms take the place of the interval that follows from 20 frames per second.
    EXPECT_TRUE(canvas->paused());
    EXPECT_EQ(canvas->frameInterval(), 200);
}

} // namespace

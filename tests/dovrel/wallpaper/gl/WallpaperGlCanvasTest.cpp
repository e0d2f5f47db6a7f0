// The GL wallpaper canvas on the X server's Mesa: still layers cropped and
// dimmed, the CPU fallback, the no-op rule, the frame timer, video frames,
// the switch to a cache copy, a failed open and input handed to the host.
#include "GlTestKit.h"
#include "VideoTestKit.h"
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/VideoDecoder.h"
#include "dovrel/wallpaper/gl/TextureProgram.h"
#include "dovrel/wallpaper/gl/WallpaperGlCanvas.h"
#include "support/QtWait.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using gltest::RecordingHost;

// Vertical bands of equal width, one per colour.
QImage canvasBands(const QSize &size, const std::vector<QColor> &colours)
{
    // The size must give a width that divides by the number of colours, and there must be at least
    // one colour. A width of 300 with three colours gives w = 100 and bands that start at 0, 100
    // and 200.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const int w = size.width() / int(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        p.fillRect(int(i) * w, 0, w, size.height(), colours[i]);
    }
    return image;
}

QImage canvasSolid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

::testing::AssertionResult canvasPixelNear(const QImage &image, int x, int y, const QColor &want, int tolerance = 4)
{
    // Red, green and blue may each be off by the tolerance, which takes up rounding on the way
    // through GL; alpha is not compared.
    const QColor got = image.pixelColor(x, y);
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << got.name().toStdString()
                                         << ", want " << want.name().toStdString();
}

bool canvasLogHas(const QString &text)
{
    // Matches part of a line, so a test can leave out what it cannot foretell, such as the reason
    // that follows "failed: ".
    const QStringList lines = videotest::glLogTexts();
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); });
}

// Owns one canvas per test and counts how often its overlay painter runs, which tells a test
// whether a frame came from the layers or from the fallback.
class WallpaperGlCanvasTest : public wallpapertest::WallpaperEnvTest {
protected:
    void SetUp() override
    {
        WallpaperEnvTest::SetUp();
        resetGlWallpaperLogForTest();
        ::setenv("DV_VIDEO_NO_CACHE", "1", 1);
    }
    void TearDown() override
    {
        // The canvas goes first, while the variable and the base class's environment are still in
        // place and the members its painter lambda uses still exist.
        canvas_.reset();
        ::unsetenv("DV_VIDEO_NO_CACHE");
        WallpaperEnvTest::TearDown();
    }
    WallpaperGlCanvas &makeCanvas(const QSize &size, IHostWindow *host = nullptr)
    {
        // The canvas has no parent, so it is a window of its own and the fixture owns it; a second
        // call would destroy the first canvas and leave its reference dangling. The painter fills
        // far more than the canvas with magenta, a colour none of the still pictures has, so a
        // magenta pixel means that the painter drew it.
        canvas_ = std::make_unique<WallpaperGlCanvas>(nullptr, host, QStringLiteral("A"), [this](QPainter &p) {
            ++overlayCalls_;
            p.fillRect(0, 0, 10000, 10000, QColor(255, 0, 255));
        });
        canvas_->resize(size);
        canvas_->show();
        // The wait ends as soon as the window is exposed; the minute is only the upper limit.
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(canvas_.get(), 60000));
        return *canvas_;
    }
    QString clip(const QString &name, const QString &source)
    {
        // The source is an FFmpeg filter description: testsrc=duration=1:size=160x120:rate=25
        // gives 25 frames of 160x120. The fast preset only keeps the encoding short.
        const QString path = QString::fromStdString(tempPath("clips/" + name.toStdString()));
        EXPECT_TRUE(videotest::makeClip(path, source, {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                                       "ultrafast"}));
        return path;
    }

    std::unique_ptr<WallpaperGlCanvas> canvas_;
    int overlayCalls_ = 0;
};

TEST_F(WallpaperGlCanvasTest, StillLayersAreCroppedToCoverAndDimmed)
{
    DV_REQUIRE_OPENGL();
    // The scale is the share of the picture that stays visible on each axis. The area is 1080 /
    // 1920 = 0.5625 wide for its height and the picture 1920 / 1080 = 1.778, so 0.5625 / 1.778 =
    // 0.316 of the width is left, and the full height.
    const QSizeF portrait = TextureProgram::coverScale(QSize(1920, 1080), QSize(1080, 1920));
    EXPECT_NEAR(portrait.width(), 0.316, 0.001);
    EXPECT_DOUBLE_EQ(portrait.height(), 1.0);

    WallpaperGlCanvas &canvas = makeCanvas(QSize(400, 200));
    // A dim of 0.25 takes a quarter off each channel: 255 x 0.75 = 191.25, hence the 191 in the
    // checks below.
    canvas.setDim(0.25);
    // A wide red|green|blue picture in a portrait area shows only its middle.
    canvas.setLayers({{QRect(0, 0, 100, 200), QString(), canvasBands(QSize(300, 100), {Qt::red, Qt::green, Qt::blue})},
                      {QRect(100, 0, 300, 200), QString(), canvasSolid(QSize(300, 200), Qt::white)}});
    overlayCalls_ = 0; // the empty canvas took the fallback when it was shown
    const QImage frame = canvas.grabFramebuffer();
    frame.save(gltest::shotPath(QStringLiteral("wallpaper-gl-still-layers")));
    // The pixel positions below hold only for a frame of exactly this size, so the test stops here
    // if it differs.
    ASSERT_EQ(frame.size(), QSize(400, 200));
    // The area is half as wide as high and the picture three times, so a sixth of the picture
    // shows: 50 of its 300 columns, from 125 to 175, all within the green band. A stretched
    // picture would be red at x = 2 and blue at x = 97.
    EXPECT_TRUE(canvasPixelNear(frame, 2, 100, QColor(0, 191, 0)));
    EXPECT_TRUE(canvasPixelNear(frame, 97, 100, QColor(0, 191, 0)));
    EXPECT_TRUE(canvasPixelNear(frame, 250, 100, QColor(191, 191, 191)));
    // The corner shows that the second layer reaches the last column and the top row.
    EXPECT_TRUE(canvasPixelNear(frame, 399, 0, QColor(191, 191, 191)));
    EXPECT_EQ(overlayCalls_, 0);
}

TEST_F(WallpaperGlCanvasTest, OverlayPainterDrawsWhenALayerCannotBeDrawn)
{
    DV_REQUIRE_OPENGL();
    struct Case {
        const char *name;
        QVector<WallpaperLayer> layers;
    };
    // The second case pairs a white layer that could be drawn with an empty one. Both halves must
    // still come out magenta: one layer that cannot be drawn hands the whole frame to the painter,
    // not just its own part.
    const std::vector<Case> cases = {
        {"no layers", {}},
        {"one layer without picture or video",
         {{QRect(0, 0, 100, 100), QString(), canvasSolid(QSize(10, 10), Qt::white)},
          {QRect(100, 0, 100, 100), QString(), QImage()}}},
    };
    WallpaperGlCanvas &canvas = makeCanvas(QSize(200, 100));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        canvas.setLayers(c.layers);
        // Paints before this point, such as the one on showing the window, must not count.
        overlayCalls_ = 0;
        const QImage frame = canvas.grabFramebuffer();
        EXPECT_GE(overlayCalls_, 1);
        EXPECT_TRUE(canvasPixelNear(frame, 50, 50, QColor(255, 0, 255)));
        EXPECT_TRUE(canvasPixelNear(frame, 150, 50, QColor(255, 0, 255)));
    }
    canvas.grabFramebuffer().save(gltest::shotPath(QStringLiteral("wallpaper-gl-overlay-fallback")));
}

TEST_F(WallpaperGlCanvasTest, SameLayersTwiceChangeNothing)
{
    DV_REQUIRE_OPENGL();
    const QString video = clip(QStringLiteral("same.mp4"), QStringLiteral("testsrc=duration=1:size=160x120:rate=25"));
    WallpaperGlCanvas &canvas = makeCanvas(QSize(200, 100));
    const QImage still = canvasSolid(QSize(20, 10), Qt::gray);
    const QVector<WallpaperLayer> layers = {{QRect(0, 0, 100, 100), video, still},
                                            {QRect(100, 0, 100, 100), QString(), still}};
    canvas.setLayers(layers);
    // The decoder's address serves as its identity: the same pointer later means that the video
    // was not opened again.
    VideoDecoder *decoder = canvas.decoderFor(video);
    ASSERT_NE(decoder, nullptr);
    const int repaints = canvas.repaintRequests();

    QVector<WallpaperLayer> copy = layers; // equal contents, not the same list
    // With storage of its own, the list can be found equal only by comparing its layers. The
    // pictures inside still share their data with the originals, so their cache keys stay the
    // same.
    copy.detach();
    canvas.setLayers(copy);
    EXPECT_EQ(canvas.repaintRequests(), repaints);
    EXPECT_EQ(canvas.decoderFor(video), decoder);

    // A picture with another cache key is a change.
    copy[1].image = canvasSolid(QSize(20, 10), Qt::gray);
    // The new picture has the same size and colour as the old one, so only its key sets it apart.
    // The video's path did not change, so its decoder has to survive the update.
    canvas.setLayers(copy);
    EXPECT_GT(canvas.repaintRequests(), repaints);
    EXPECT_EQ(canvas.decoderFor(video), decoder);
}

TEST_F(WallpaperGlCanvasTest, FrameTimerTakesTheSlowestIntervalAndStopsWhenPausedOrHidden)
{
    DV_REQUIRE_OPENGL();
    const QString video = clip(QStringLiteral("25fps.mp4"), QStringLiteral("testsrc=duration=1:size=160x120:rate=25"));
    WallpaperGlCanvas &canvas = makeCanvas(QSize(200, 100));
    canvas.setFrameInterval(33);
    EXPECT_FALSE(canvas.frameTimerActive()); // nothing plays yet
    canvas.setLayers({{QRect(0, 0, 200, 100), video, QImage()}});
    ASSERT_NE(canvas.decoderFor(video), nullptr);
    EXPECT_EQ(canvas.decoderFor(video)->frameIntervalMs(), 40);
    EXPECT_TRUE(canvas.frameTimerActive());
    // A frame of the clip lasts 1000 / 25 = 40 ms, longer than the 33 ms set above, so the timer
    // runs at 40.
    EXPECT_EQ(canvas.frameTimerInterval(), 40);

    canvas.setFrameInterval(50);
    // Now the set interval is the longer one and wins. It takes effect on the running timer, with
    // no new setLayers() call.
    EXPECT_EQ(canvas.frameTimerInterval(), 50);

    canvas.setPaused(true);
    EXPECT_FALSE(canvas.frameTimerActive());
    // Counted while paused. No events run before the next check, so the rise must come from
    // setPaused(false) itself and not from a timer tick.
    const int repaints = canvas.repaintRequests();
    canvas.setPaused(false);
    EXPECT_TRUE(canvas.frameTimerActive());
    EXPECT_GT(canvas.repaintRequests(), repaints);

    canvas.hide();
    EXPECT_FALSE(canvas.frameTimerActive());
    canvas.show();
    EXPECT_TRUE(canvas.frameTimerActive());

    // Without layers the decoder has to go as well as the timer.
    canvas.setLayers({});
    EXPECT_FALSE(canvas.frameTimerActive());
    EXPECT_EQ(canvas.videoCount(), 0);
}

TEST_F(WallpaperGlCanvasTest, VideoLayerFollowsAClipWhoseColourChangesEachSecond)
{
    DV_REQUIRE_OPENGL();
    // Ten red frames followed by ten blue ones, one second of each.
    const QString video = clip(QStringLiteral("colours.mp4"),
                               QStringLiteral("color=c=red:s=160x120:r=10:d=1[a];color=c=blue:s=160x120:r=10:d=1[b];"
                                              "[a][b]concat=n=2:v=1[out0]"));
    WallpaperGlCanvas &canvas = makeCanvas(QSize(240, 120));
    // The green still picture passes for neither red nor blue below, so the test cannot succeed
    // without decoded frames.
    canvas.setLayers({{QRect(0, 0, 240, 120), video, canvasSolid(QSize(24, 12), Qt::green)}});
    bool sawRed = false;
    bool sawBlue = false;
    QImage blueFrame;
    dvtest::waitWithEvents(
        [&] {
            // Each poll paints and reads back a frame; the events handled between polls let the
            // canvas move on in the clip.
            const QImage frame = canvas.grabFramebuffer();
            const QColor c = frame.pixelColor(120, 60);
            // The limits are wide because a colour does not come back exactly after yuv420p and
            // lossy encoding.
            if (c.red() > 200 && c.blue() < 60) {
                sawRed = true;
            } else if (sawRed && c.blue() > 200 && c.red() < 60) {
                // Blue counts only after red, so the picture must have changed while the canvas
                // was playing.
                sawBlue = true;
                blueFrame = frame;
            }
            return sawRed && sawBlue;
        },
        60000);
    // The result of the wait is dropped because the two flags tell which colour was missing.
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
    if (!blueFrame.isNull()) {
        blueFrame.save(gltest::shotPath(QStringLiteral("wallpaper-gl-video-frame")));
    }
    EXPECT_TRUE(canvasLogHas(QStringLiteral("video: canvas A playing ") + video));
}

TEST_F(WallpaperGlCanvasTest, ACacheCopyPlacedBesideIsTaken)
{
    // The fixture's DV_VIDEO_NO_CACHE is set here too; a copy that is already in its place is
    // taken all the same.
    DV_REQUIRE_OPENGL();
    const QString video = clip(QStringLiteral("source.mp4"), QStringLiteral("testsrc=duration=1:size=160x120:rate=10"));
    WallpaperGlCanvas &canvas = makeCanvas(QSize(200, 100));
    canvas.setLayers({{QRect(0, 0, 200, 100), video, QImage()}});
    ASSERT_NE(canvas.decoderFor(video), nullptr);

    const QString cache = videoCachePath(video);
    ASSERT_FALSE(cache.isEmpty());
    // QFile::copy() does not create the target's folder.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(QFile::copy(video, cache));

    // Nothing calls the canvas after the copy: the wait only runs the event loop, and the canvas
    // has to find the file by itself while it plays the source.
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return canvas.decoderFor(cache) != nullptr; }, 60000));
    EXPECT_EQ(canvas.decoderFor(video), nullptr);
    EXPECT_EQ(canvas.videoCount(), 1);
    // The switch rewrites the path in the layer too, so layers() no longer returns what
    // setLayers() was given.
    EXPECT_EQ(canvas.layers().value(0).videoPath, cache);
    EXPECT_TRUE(canvasLogHas(QStringLiteral("video: switching to cache ") + cache));
    EXPECT_TRUE(canvasLogHas(QStringLiteral("video: canvas A playing ") + cache));
}

TEST_F(WallpaperGlCanvasTest, AFailedOpenShowsTheStillPicture)
{
    DV_REQUIRE_OPENGL();
    const QString missing = QString::fromStdString(tempPath("clips/missing.mp4"));
    WallpaperGlCanvas &canvas = makeCanvas(QSize(200, 100));
    canvas.setLayers({{QRect(0, 0, 200, 100), missing, canvasSolid(QSize(20, 10), Qt::cyan)}});
    // No events run after setLayers(), so the failed open must already be settled when it returns,
    // with no video kept and no timer started.
    EXPECT_EQ(canvas.videoCount(), 0);
    EXPECT_FALSE(canvas.frameTimerActive());
    overlayCalls_ = 0;
    const QImage frame = canvas.grabFramebuffer();
    // No dim was set, so the cyan arrives at full strength.
    EXPECT_TRUE(canvasPixelNear(frame, 100, 50, QColor(0, 255, 255)));
    EXPECT_TRUE(canvasLogHas(QStringLiteral("video: ") + missing + QStringLiteral(" failed: ")));
    // A still picture is enough to draw the layer, so a failed video alone does not bring in the
    // overlay painter.
    EXPECT_EQ(overlayCalls_, 0);
}

TEST_F(WallpaperGlCanvasTest, InputReachesTheHost)
{
    // Needs no OpenGL check, as the canvas is not shown and sendEvent() hands it the events
    // directly. The host is declared first so that it is destroyed after the canvas that points to
    // it.
    RecordingHost host;
    WallpaperGlCanvas canvas(nullptr, &host, QStringLiteral("A"), {});
    canvas.resize(200, 100);
    const QPoint at(20, 30);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseMove}) {
        // The buttons argument is the state after the event, so a release of the only button
        // leaves none held.
        QMouseEvent e(type, at, canvas.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &e);
    }
    QWheelEvent wheel(QPointF(at), QPointF(canvas.mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&canvas, &wheel);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &press);
    QCoreApplication::sendEvent(&canvas, &release);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, canvas.mapToGlobal(at));
    QCoreApplication::sendEvent(&canvas, &menu);

    // The drag events keep only a pointer to this data, so it must live until the last of them is
    // sent.
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Ignored beforehand, so that only the canvas can have accepted it.
    move.ignore();
    QCoreApplication::sendEvent(&canvas, &move);
    EXPECT_TRUE(move.isAccepted()); // the host is in GL mode
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &drop);

    // Compares order and number as well as content. The drag move has no entry between "dragEnter"
    // and "drop": the canvas answers it itself from the host's mode.
    EXPECT_EQ(host.calls, QStringList({QStringLiteral("mouse %1").arg(int(QEvent::MouseButtonPress)),
                                       QStringLiteral("mouse %1").arg(int(QEvent::MouseButtonRelease)),
                                       QStringLiteral("mouse %1").arg(int(QEvent::MouseButtonDblClick)),
                                       QStringLiteral("mouse %1").arg(int(QEvent::MouseMove)), "wheel",
                                       QStringLiteral("key %1").arg(int(QEvent::KeyPress)),
                                       QStringLiteral("key %1").arg(int(QEvent::KeyRelease)), "menu", "dragEnter",
                                       "drop"}));

    // Outside GL and overlay mode a drag over the canvas is not taken.
    host.gl = false;
    // The host's overlayMode() is fixed at false, so clearing gl turns both modes off. The canvas
    // is the same one as before and must therefore ask for the mode at each move instead of
    // remembering it.
    QDragMoveEvent idle(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    idle.ignore();
    QCoreApplication::sendEvent(&canvas, &idle);
    EXPECT_FALSE(idle.isAccepted());
}

} // namespace

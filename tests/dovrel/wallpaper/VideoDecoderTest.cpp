/*
 * Drives VideoDecoder on short clips generated for each test and checks what comes out: sizes,
 * frame intervals, pixels, error texts and log lines. Frames are produced off the test's own
 * thread, so a test opens a clip and then polls takeFrame with the last serial it has seen until a
 * newer one turns up. The log is shared by the whole process and is emptied before each test,
 * which is what lets tests count lines. The open stall is process-wide too and goes back to zero
 * after each test.
 */
#include "VideoTestKit.h"
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/VideoDecoder.h"
#include "support/FifoGuard.h"
#include "support/QtWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace wallpapertest;
using namespace videotest;

namespace {

class VideoDecoderTest : public WallpaperEnvTest {
protected:
    void SetUp() override
    {
        WallpaperEnvTest::SetUp();
        resetGlWallpaperLogForTest();
        // Without this, a clip such as the 2560x1440 one at 60 fps would qualify for a cache copy,
        // and opening it would start a background transcode during the test.
        env().setVar("DV_VIDEO_NO_CACHE", "1");
    }
    void TearDown() override
    {
        // Runs even when an assertion ended the test early, so a stall set there can't slow the
        // opens of later tests.
        VideoDecoder::setOpenStallForTest(0);
        WallpaperEnvTest::TearDown();
    }
    QString clipPath(const char *name) { return QString::fromStdString(tempPath(std::string("clips/") + name)); }
};

TEST_F(VideoDecoderTest, OutputSizeAndIntervalRules)
{
    // 3840x2160 is halved, while a portrait 1080x1920 stays whole although it is taller than 1080.
    // Odd sides go down to even ones, 1001x3 to 1000x2. The hint counts only when the native size
    // is unknown: 3000x1000 times 0.64 gives 1920x640. With neither known, 640x360 is the
    // fallback.
    const struct {
        QSize native;
        QSize hint;
        QSize expected;
    } sizes[] = {
        {{3840, 2160}, {-1, -1}, {1920, 1080}}, {{1080, 1920}, {-1, -1}, {1080, 1920}},
        {{1001, 3}, {-1, -1}, {1000, 2}},       {{0, 0}, {3000, 1000}, {1920, 640}},
        {{0, 0}, {-1, -1}, {640, 360}},          {{640, 480}, {100, 100}, {640, 480}},
    };
    for (const auto &c : sizes) {
        EXPECT_EQ(VideoDecoder::outputSizeFor(c.native, c.hint), c.expected) << c.native.width() << "x" << c.native.height();
    }
    // The interval is 1000 / fps, rounded: 24 fps gives 41.67 and so 42. Rates above 30 are held
    // to 33 ms, and 0.5 fps, which would be 2000 ms, stops at 1000. An unknown rate of 0 gets the
    // same 1000.
    const struct {
        double fps;
        int interval;
    } rates[] = {{60, 33}, {25, 40}, {0.5, 1000}, {30.4, 33}, {24, 42}, {0, 1000}};
    for (const auto &c : rates) {
        EXPECT_EQ(VideoDecoder::frameIntervalFor(c.fps), c.interval) << c.fps;
    }
}

TEST_F(VideoDecoderTest, PlaysLoopsPausesAndKeepsTheColour)
{
    const QString clip = clipPath("red.mp4");
    ASSERT_TRUE(makeClip(clip, "color=c=red:size=96x64:rate=20:duration=0.5", {"-pix_fmt", "yuv420p", "-c:v", "libx264"}));
    VideoDecoder decoder;
    // Filled beforehand to show that a successful open clears the text of an earlier failure.
    QString error = "stale";
    ASSERT_TRUE(decoder.open(clip, QSize(800, 600), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(decoder.videoSize(), QSize(96, 64));
    EXPECT_EQ(decoder.frameIntervalMs(), 50);
    QImage frame;
    std::int64_t serial = 0;
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return decoder.takeFrame(0, frame, serial); }));
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    // Colour passes through lossy yuv420p and H.264, so the centre pixel is compared with a
    // margin, not with pure red.
    const QColor c = frame.pixelColor(48, 32);
    EXPECT_GT(c.red(), 230);
    EXPECT_LT(c.green(), 30);
    EXPECT_LT(c.blue(), 30);

    // Ten frames a pass: past the end the video goes on from the start.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return decoder.takeFrame(25, frame, serial); }));
    EXPECT_TRUE(decoder.isOpen());

    decoder.setPaused(true);
    // The frame being read when the pause came may still arrive: wait until
    // the serial holds still over two frame intervals.
    std::int64_t held = -1;
    // Since held starts at -1, the first round can't count as still; at least two readings 100 ms
    // apart must agree. That is two intervals of this 20 fps clip.
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        std::int64_t now = 0;
        decoder.takeFrame(0, frame, now);
        const bool still = now == held;
        held = now;
        if (!still) {
            // The condition is never met, so this is a plain 100 ms pause that keeps Qt events
            // running.
            dvtest::waitWithEvents([] { return false; }, 100);
        }
        return still;
    }));
    // Here the timeout is the expected result: 300 ms would have brought about six frames had the
    // clip been running.
    EXPECT_FALSE(dvtest::waitWithEvents([&] { return decoder.takeFrame(held, frame, serial); }, 300))
        << "a paused decoder delivers no new frames";
    EXPECT_TRUE(decoder.isOpen());
    std::int64_t latest = 0;
    // Asking with 0 hands out the held frame again and yields its serial, so the wait after
    // resuming can only be met by a newer frame.
    ASSERT_TRUE(decoder.takeFrame(0, frame, latest)) << "the last frame stays";
    decoder.setPaused(false);
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return decoder.takeFrame(latest, frame, serial); }));

    decoder.stop();
    EXPECT_FALSE(decoder.isOpen());
    EXPECT_FALSE(decoder.takeFrame(0, frame, serial));
    const QStringList lines = glLogTexts();
    // The video libraries start once per process: the line is in this test's
    // log unless an earlier test of the same process opened a video first.
    const QString started = QStringLiteral("video: MFStartup hr=0x00000000");
    EXPECT_LE(lines.count(started), 1);
    // Only a test that runs alone is sure to be the first in its process to open a video.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ(lines.count(started), 1);
    }
    startMediaFoundation();
    EXPECT_EQ(glLogTexts().count(started), lines.count(started)) << "logged once per process";
    EXPECT_TRUE(lines.contains("video: dxva=0 hr=0x00000000"));
    EXPECT_TRUE(lines.contains("video: opened " + clip + " -> 96x64"));
    EXPECT_TRUE(lines.contains("video: closed " + clip));
}

TEST_F(VideoDecoderTest, FastLargeAndPortraitClipsFollowTheRules)
{
    const QString fast = clipPath("fast.mp4");
    ASSERT_TRUE(makeTestClip(fast, 2560, 1440, "60", 0.2));
    const QString portrait = clipPath("portrait.mp4");
    ASSERT_TRUE(makeTestClip(portrait, 1080, 1920, "25", 0.2));
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(fast, QSize(), nullptr));
    EXPECT_EQ(decoder.videoSize(), QSize(1920, 1080));
    EXPECT_EQ(decoder.frameIntervalMs(), 33);
    QImage frame;
    std::int64_t serial = 0;
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return decoder.takeFrame(0, frame, serial); }));
    EXPECT_EQ(frame.size(), QSize(1920, 1080));
    // Opened without a stop in between: the new clip's size and interval must replace those of the
    // old one.
    ASSERT_TRUE(decoder.open(portrait, QSize(), nullptr));
    EXPECT_EQ(decoder.videoSize(), QSize(1080, 1920));
    EXPECT_EQ(decoder.frameIntervalMs(), 40);
}

TEST_F(VideoDecoderTest, BottomUpRawVideoComesOutUpright)
{
    const QString clip = clipPath("raw.avi");
    // Red covers rows 0 to 23 and blue the rest. Rows 5 and 42 lie well inside each half, so a
    // flipped picture would swap both colours.
    ASSERT_TRUE(makeClip(clip, "color=c=blue:size=64x48:rate=5:duration=0.4,drawbox=x=0:y=0:w=64:h=24:color=red:t=fill",
                         {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}));
    VideoDecoder decoder;
    QString error;
    ASSERT_TRUE(decoder.open(clip, QSize(), &error)) << error.toStdString();
    QImage frame;
    std::int64_t serial = 0;
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return decoder.takeFrame(0, frame, serial); }));
    // Saved before the checks, so the picture is there to look at when they fail.
    frame.save(testShotPath("wallpaper-video-raw-frame"), "PNG");
    EXPECT_GT(frame.pixelColor(32, 5).red(), 200) << "red on top";
    EXPECT_GT(frame.pixelColor(32, 42).blue(), 200) << "blue below";
}

TEST_F(VideoDecoderTest, OpenFailuresNameTheirCause)
{
    VideoDecoder decoder;
    QString error;
    EXPECT_FALSE(decoder.open(QString(), QSize(), &error));
    EXPECT_EQ(error, "empty path");

    EXPECT_FALSE(decoder.open(clipPath("none.mp4"), QSize(), &error));
    EXPECT_TRUE(error.startsWith("open file 0x")) << error.toStdString();
    EXPECT_FALSE(decoder.isOpen());

    // Opening a FIFO for reading normally blocks until a writer appears; the decoder has to fail
    // here instead of hanging.
    const std::string fifo = tempPath("clips/pipe.mp4");
    fifoguard::FifoGuard guard(fifo, std::chrono::seconds(20));
    EXPECT_FALSE(decoder.open(QString::fromStdString(fifo), QSize(), &error));
    EXPECT_TRUE(error.startsWith("open file 0x")) << error.toStdString();

    const QString text = clipPath("text.mp4");
    ASSERT_TRUE(dvtest::writeFile(text.toStdString(), "not a video at all"));
    EXPECT_FALSE(decoder.open(text, QSize(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(glLogTexts().filter("video: open failed " + text + ": ").size() == 1);
}

TEST_F(VideoDecoderTest, FileThatKeepsEndingWithoutAFrameIsGivenUp)
{
    // A clip whose media data is zeroed: the stream is described, no frame decodes.
    const QString clip = clipPath("blank.mp4");
    ASSERT_TRUE(makeTestClip(clip, 64, 48, "10", 1));
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int box = bytes.indexOf("mdat");
    ASSERT_GT(box, 4);
    // An MP4 box starts with a four-byte big-endian size, followed by its type. The quint8 casts
    // keep bytes above 0x7f from being sign-extended into the higher ones.
    const quint32 size = (quint8(bytes[box - 4]) << 24) | (quint8(bytes[box - 3]) << 16) |
                         (quint8(bytes[box - 2]) << 8) | quint8(bytes[box - 1]);
    // The size counts its own eight header bytes. With "mdat" found at 40 and a size of 100, bytes
    // 44 to 135 are zeroed. The second bound covers a size that runs past the file's end.
    for (int i = box + 4; i < box - 4 + int(size) && i < bytes.size(); ++i) {
        bytes[i] = 0;
    }
    // readAll left the position at the end; without the seek the blanked bytes would be appended
    // and the good media data would stay.
    file.seek(0);
    file.write(bytes);
    file.close();

    VideoDecoder decoder;
    QString error;
    QElapsedTimer timer; // started before the decoder's own clock: never shorter than its wait
    timer.start();
    ASSERT_TRUE(decoder.open(clip, QSize(), &error)) << error.toStdString();
    // Nobody calls stop here: the decoder must close by itself once its five seconds without a
    // frame are over.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !decoder.isOpen(); }, 60000));
    EXPECT_GE(timer.elapsed(), 4500);
    QImage frame;
    std::int64_t serial = 0;
    EXPECT_FALSE(decoder.takeFrame(0, frame, serial));
    EXPECT_EQ(glLogTexts().filter("video: no frame for 5s, stop " + clip).size(), 1);
    EXPECT_EQ(glLogTexts().filter("video: closed " + clip).size(), 1);
}

TEST_F(VideoDecoderTest, OpenThatDoesNotSettleInSixSecondsTimesOut)
{
    const QString clip = clipPath("slow.mp4");
    ASSERT_TRUE(makeTestClip(clip, 64, 48, "10", 0.3));
    // Four minutes is far beyond the six-second limit, so the open can't finish first. It must be
    // set before open is called.
    VideoDecoder::setOpenStallForTest(240000);
    VideoDecoder decoder;
    QString error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(decoder.open(clip, QSize(), &error));
    EXPECT_EQ(error, "open timeout");
    EXPECT_GE(timer.elapsed(), 5900);
    // The stall would hold the open for four minutes: only the stop ends it sooner.
    EXPECT_LT(timer.elapsed(), 120000) << "stop interrupts the stalled thread";
    EXPECT_FALSE(decoder.isOpen());
}

TEST_F(VideoDecoderTest, TwoThreadsShareOneLogThatEachRunStartsAfresh)
{
    appendGlWallpaperLog("left over");
    resetGlWallpaperLogForTest();
    auto writer = [](const QString &who) {
        for (int i = 0; i < 200; ++i) {
            appendGlWallpaperLog(QStringLiteral("%1 line %2").arg(who).arg(i));
        }
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    const QStringList lines = glLogTexts();
    // 400 entries show that no line was lost between the threads; the pattern below shows that
    // none was torn or mixed with another.
    ASSERT_EQ(lines.size(), 400);
    EXPECT_FALSE(lines.contains("left over"));
    EXPECT_EQ(lines.filter(QRegularExpression("^[ab] line \\d+$")).size(), 400);
}

} // namespace

/*
 * Runs the video decoder and the transcoder on short test patterns made on the spot by the ffmpeg
 * command, which must be on the PATH; without it the cases that need a clip fail and are not
 * skipped. They cover when the codec library is loaded, the size of a copy, the change of frame
 * rate with looping, and stopping through a shared flag. A decoder is opened first, then given its
 * output format, then read until the stream ends.
 */
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoTranscoder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class PlatformVideoTest : public dvtest::TempEnvTest {
protected:
    // A test pattern made with the ffmpeg command.
    std::string platformClip(const std::string &name, const std::string &lavfi, const std::string &codec)
    {
        // An empty string stands for failure, so callers assert on it before they use the path.
        // `codec` is left unquoted in the command because it holds several options, while the
        // pattern and the path are each one quoted word.
        const std::string path = env().path("clips/" + name);
        const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i '" + lavfi + "' " + codec + " '" + path + "'";
        return std::system(cmd.c_str()) == 0 ? path : std::string();
    }
};

// Linux lists every file mapped into the process in /proc/self/maps. Leaving out what follows
// ".so" lets the search match whatever version is installed.
bool codecLibraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libavcodec.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A program that links the video code maps FFmpeg only once a video is
// opened (a desktop without a video wallpaper never holds it). Checked in a
// fresh run of this one case: an earlier case may have opened a video.
TEST_F(PlatformVideoTest, LibrariesAreMappedOnlyOnceAVideoIsOpened)
{
    // This body plays two parts. With the variable set it is the fresh run, which checks the
    // library before and after opening; the early return keeps it from starting yet another run.
    if (const char *clip = std::getenv("DV_VIDEO_FRESH_CLIP")) {
        EXPECT_FALSE(codecLibraryMapped());
        platform::VideoDecoder decoder;
        std::string error;
        EXPECT_TRUE(decoder.open(clip, nullptr, error)) << error;
        EXPECT_TRUE(codecLibraryMapped());
        return;
    }
    const std::string clip = platformClip("fresh.mp4", "testsrc=duration=0.2:size=64x48:rate=10", "-pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty());
    // readlink writes no terminating zero, so the buffer starts out zeroed and its last byte is
    // held back.
    char self[4096] = {0};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The filter limits the fresh run to this one case, so no other test can open a video in that
    // process first.
    const std::string cmd = "DV_VIDEO_FRESH_CLIP='" + clip + "' '" + self +
                            "' --gtest_filter=PlatformVideoTest.LibrariesAreMappedOnlyOnceAVideoIsOpened"
                            " > '" + env().path("fresh.log") + "' 2>&1";
    // A failed expectation in the fresh run gives a nonzero exit status; its log is then copied
    // into the message, as its output is not seen otherwise.
    if (std::system(cmd.c_str()) != 0) {
        std::ifstream log(env().path("fresh.log"));
        ADD_FAILURE() << "the fresh run failed:\n" << std::string(std::istreambuf_iterator<char>(log), {});
    }
}

TEST_F(PlatformVideoTest, CopySizeKeepsAspectAndNeverEnlarges)
{
    const platform::VideoTranscodeOptions options;
    // The columns are source width and height, then the expected copy. The limit is on the area,
    // not on a side: an upright 2160x3840 gives 1080x1920, and 4000x3000 gives 1662x1246, or
    // 2,070,852 pixels. Sides come out even, so 1001x3 becomes 1000x2, and a zero side gives 0x0.
    const struct {
        int w, h, ow, oh;
    } cases[] = {
        {3840, 2160, 1920, 1080}, {2160, 3840, 1080, 1920}, {640, 480, 640, 480},   {4000, 3000, 1662, 1246},
        {1921, 1081, 1920, 1080}, {1001, 3, 1000, 2},       {0, 100, 0, 0},
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        platform::videoCopySize(c.w, c.h, options, w, h);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h;
        EXPECT_LE(std::int64_t(w) * h, options.maxPixels);
    }
}

TEST_F(PlatformVideoTest, SixtyFpsClipDeliversOneFrameEachThirtiethAndLoops)
{
    const std::string clip =
        platformClip("sixty.mp4", "testsrc=duration=1:size=128x96:rate=60", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    ASSERT_FALSE(clip.empty());
    platform::VideoDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.open(clip, nullptr, error)) << error;
    EXPECT_EQ(decoder.nativeWidth(), 128);
    EXPECT_EQ(decoder.nativeHeight(), 96);
    EXPECT_EQ(decoder.nativeRate().num / decoder.nativeRate().den, 60);
    ASSERT_TRUE(decoder.setOutput(64, 48, platform::VideoRational{30, 1}));
    // Four bytes a pixel make 64 * 48 * 4 = 12288 bytes, and the padding constant adds the extra
    // room that a frame buffer needs behind the last row.
    std::vector<std::uint8_t> frame(64 * 48 * 4 + platform::kVideoFramePadding);
    for (int pass = 0; pass < 2; ++pass) {
        int frames = 0;
        int code = 0;
        platform::VideoDecoder::Read read;
        // The loop ends on anything but a frame, so the check after it tells a proper end of the
        // stream from an error.
        while ((read = decoder.readFrame(frame.data(), 64 * 4, code)) == platform::VideoDecoder::Read::Frame) {
            ++frames;
        }
        EXPECT_EQ(read, platform::VideoDecoder::Read::EndOfStream) << code;
        // One second at 30 frames a second gives 30 of the 60 source frames. The second pass must
        // count the same, which shows that seekToStart also resets the frame timing.
        EXPECT_EQ(frames, 30) << "pass " << pass;
        ASSERT_TRUE(decoder.seekToStart(code)) << code;
    }
    // The fourth byte is the alpha of the first pixel in the last frame delivered.
    EXPECT_EQ(frame[3], 0xFF) << "opaque BGRA";
}

TEST_F(PlatformVideoTest, InterruptEndsBlockingWork)
{
    const std::string clip =
        platformClip("stop.mp4", "testsrc=duration=1:size=64x48:rate=10", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    ASSERT_FALSE(clip.empty());
    // The flag is set before the work begins, so the case needs neither a second thread nor any
    // timing.
    std::atomic<bool> stop{true};
    platform::VideoDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.open(clip, &stop, error));
    // rfind with position 0 tests only the beginning: the message names the step that failed,
    // followed by a code in hex.
    EXPECT_EQ(error.rfind("open file 0x", 0), 0u) << error;
    std::string why;
    EXPECT_FALSE(platform::transcodeVideo(clip, env().path("clips/out.mp4"), platform::VideoTranscodeOptions(), &stop,
                                          why));
    EXPECT_FALSE(why.empty());
}

} // namespace

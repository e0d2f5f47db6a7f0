// The wallpaper video path against the ffmpeg command on the same machine:
// 1. a generated 2560 x 1440, 60 fps H.264 clip decoded, thinned to 30 fps
//    and scaled to 1920 x 1080 BGRA, unpaced, against
//    `ffmpeg -v error -i clip -vf fps=30,scale=1920:1080:flags=bilinear,format=bgra -f null -`
//    (median of 3 each; limit 1.3 times);
// 2. the cache copy (H.264, 6 Mbit/s, 30 fps, 1920 x 1080) against ffmpeg
//    with the same encoder settings (median of 3; limit 1.5 times).
// Exit status 1 when a limit is passed, 2 when the clip cannot be made.
// DV_BENCH_SECONDS sets the clip length (default 4).
#include "BenchResult.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoTranscoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

double seconds(const std::function<bool()> &work, bool &ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf3(const std::function<bool()> &work, bool &ok)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(seconds(work, ok));
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

bool run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

bool decodeAll(const std::string &clip)
{
    platform::VideoDecoder decoder;
    std::string error;
    if (!decoder.open(clip, nullptr, error) || !decoder.setOutput(1920, 1080, platform::VideoRational{30, 1})) {
        std::fprintf(stderr, "open: %s\n", error.c_str());
        return false;
    }
    std::vector<std::uint8_t> frame(1920 * 1080 * 4 + platform::kVideoFramePadding);
    int code = 0;
    int frames = 0;
    while (decoder.readFrame(frame.data(), 1920 * 4, code) == platform::VideoDecoder::Read::Frame) {
        ++frames;
    }
    return frames > 0 && code == 0;
}

} // namespace

int main()
{
    char folderTemplate[] = "/tmp/dv-video-bench-XXXXXX";
    const char *folder = ::mkdtemp(folderTemplate);
    if (!folder) {
        return 2;
    }
    const std::string dir = folder;
    const std::string clip = dir + "/clip.mp4";
    const char *length = std::getenv("DV_BENCH_SECONDS");
    const std::string secondsText = length && *length ? length : "4";
    if (!run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=duration=" + secondsText +
             ":size=2560x1440:rate=60 -pix_fmt yuv420p -c:v libx264 -preset veryfast '" + clip + "'")) {
        return 2;
    }
    bool ok = true;
    const double ours = medianOf3([&] { return decodeAll(clip); }, ok);
    const double theirs = medianOf3(
        [&] {
            return run("ffmpeg -v error -i '" + clip +
                       "' -vf fps=30,scale=1920:1080:flags=bilinear,format=bgra -f null -");
        },
        ok);
    const std::string copy = dir + "/copy.mp4";
    const double oursCopy = medianOf3(
        [&] {
            std::string error;
            return platform::transcodeVideo(clip, copy, platform::VideoTranscodeOptions(), nullptr, error);
        },
        ok);
    const double theirsCopy = medianOf3(
        [&] {
            return run("ffmpeg -v error -y -i '" + clip +
                       "' -vf fps=30,scale=1920:1080:flags=bilinear -pix_fmt yuv420p -c:v libx264 -b:v 6M -f mp4 '" +
                       dir + "/ffmpeg-copy.mp4'");
        },
        ok);
    run("rm -rf '" + dir + "'");
    const double decodeRatio = ours / theirs;
    const double copyRatio = oursCopy / theirsCopy;
    std::printf("summary: decode %.2f s vs ffmpeg %.2f s, ratio %.2f (limit 1.30): %s\n", ours, theirs, decodeRatio,
                decodeRatio <= 1.3 ? "ok" : "too slow");
    std::printf("summary: cache copy %.2f s vs ffmpeg %.2f s, ratio %.2f (limit 1.50): %s\n", oursCopy, theirsCopy,
                copyRatio, copyRatio <= 1.5 ? "ok" : "too slow");
    if (!ok) {
        std::printf("a run failed\n");
        return 2;
    }
    const bool decodeOk = dvbench::reportMs("video: decode vs ffmpeg", ours * 1e3, theirs * 1e3, 1.3);
    const bool copyOk = dvbench::reportMs("video: cache copy vs ffmpeg", oursCopy * 1e3, theirsCopy * 1e3, 1.5);
    return decodeOk && copyOk ? 0 : 1;
}

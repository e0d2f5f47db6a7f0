#pragma once
// Re-encodes a video file into an H.264 MPEG-4 copy: libx264 through
// libavcodec, yuv420p, a fixed bit rate, 30 frames per second (the first
// frame of each 1/30 s slot by time stamp), at a size that keeps the
// source's aspect, is never larger than the source, has at most `maxLongSide`
// on its longer side and at most `maxPixels` in all, with even sides. No Qt.
#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

struct VideoTranscodeOptions {
    int maxLongSide = 1920;
    std::int64_t maxPixels = 1920LL * 1080;
    std::int64_t bitRate = 6000000;
    int fps = 30;
};

// The copy's size for a source of `width` x `height` (0 x 0 when either is below 1).
void videoCopySize(int width, int height, const VideoTranscodeOptions &options, int &outWidth, int &outHeight);

// Writes the copy to `target` (replaced). On failure `error` names the step
// ("open", "no video stream", "decoder", "not downscaled", "sink", "add stream",
// "begin", "write") with the result code as "0x%08x"; what was written of
// the target stays for the caller to remove. `interrupt`, when set, stops the work.
bool transcodeVideo(const std::string &source, const std::string &target, const VideoTranscodeOptions &options,
                    const std::atomic<bool> *interrupt, std::string &error);

} // namespace platform

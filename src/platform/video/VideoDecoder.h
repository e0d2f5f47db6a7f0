#pragma once
// One video file read frame by frame: the first video stream decoded in
// software and scaled into 32-bit BGRA rows ("B, G, R, 0xFF" per pixel) at an
// output size and frame rate the caller chooses. When the output rate is
// lower than the file's, the first frame of each output slot (by time stamp)
// is kept, so a 60 fps clip plays at its own speed. Result codes are FFmpeg's
// (negative); texts write them as "0x%08x". One thread at a time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Bytes a frame buffer needs past its last row (see VideoDecoder::readFrame).
constexpr int kVideoFramePadding = 64;

struct VideoRational {
    int num = 0;
    int den = 1;
};

class VideoDecoder {
public:
    enum class Read { Frame, EndOfStream, Error };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Opens the file's first video stream. Only a regular file is opened
    // ("open file <code>" otherwise); `interrupt`, when set, ends blocking
    // reads. On failure `error` names the step: "open file", "no video
    // stream", "decoder", or says "video libraries unavailable: <reason>"
    // when FFmpeg could not be loaded (it is loaded on the first open).
    bool open(const std::string &path, const std::atomic<bool> *interrupt, std::string &error);
    void close();

    // The stream's frame size (0 x 0 when not stated) and average frame
    // rate (30/1 when not stated).
    int nativeWidth() const;
    int nativeHeight() const;
    VideoRational nativeRate() const;

    enum class Format { Bgra, Yuv420p };
    // The size, rate and pixel format of the frames delivered. With
    // `everySlot` each delivered frame opens a new output slot even when the
    // file's rate is not above the output rate (frameSlot then numbers them
    // on the output rate's clock).
    bool setOutput(int width, int height, VideoRational rate, Format format = Format::Bgra, bool everySlot = false);

    // Decodes up to the next frame to deliver and writes it as width x
    // height BGRA rows `stride` bytes apart. The scaler's vector code may
    // write up to kVideoFramePadding bytes past the last row, so the buffer
    // must be that much longer. `code` gets the result of a failing call.
    Read readFrame(std::uint8_t *dst, int stride, int &code);
    // The same into the planes of the output format.
    Read readPlanes(std::uint8_t *const planes[4], const int strides[4], int &code);
    // The output slot of the frame last delivered (time stamp x output rate),
    // or -1 when the file gave it no time stamp.
    std::int64_t frameSlot() const;
    // Back to the first frame (seek to 0 and flush the decoder).
    bool seekToStart(int &code);

private:
    struct State;
    std::unique_ptr<State> d_;
};

// "0x%08x" of a result code.
std::string videoResultText(int code);

// Loads the libraries (once per process) and keeps their own messages off
// the error output; failures reach callers as results.
void quietVideoLibraries();

} // namespace platform

/*
 * Reads a video file through FFmpeg calls that are looked up at run time. open() finds a video
 * stream and prepares its decoder, setOutput() fixes size, rate and pixel format, and readPlanes()
 * then feeds packets to the decoder until a frame comes out that is due, which it scales into the
 * caller's memory. All of this shares one State, whose slot fields decide which frames are dropped
 * and whose draining flag marks the end of the input. setOutput() belongs after open(), because it
 * compares the wanted rate with the file's.
 */
#include "platform/video/VideoDecoder.h"

#include "platform/video/VideoLibraries.h"

#include <cerrno>
#include <cmath>
#include <mutex>
#include <cstdio>
#include <sys/stat.h>

namespace platform {

std::string videoResultText(int code)
{
    char text[16];
    // The cast shows a negative code as its 32-bit pattern: -2 becomes 0xfffffffe.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

void quietVideoLibraries()
{
    videoCalls(); // loading the libraries quiets them
}

struct VideoDecoder::State {
    const VideoCalls *calls = nullptr; // set once a file was opened
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    int stream = -1;
    // Borrowed from the caller; it must outlive the open file, as FFmpeg polls it through
    // interruptCallback.
    const std::atomic<bool> *interrupt = nullptr;
    int outWidth = 0;
    int outHeight = 0;
    VideoRational outRate{30, 1};
    AVPixelFormat outFormat = AV_PIX_FMT_BGRA;
    // True when frames are sorted into output slots; otherwise each decoded frame is delivered and
    // frameSlot stays -1.
    bool dropToRate = false;
    std::int64_t frameSlot = -1;
    // Lower than any real slot, so the first frame passes even with a negative time stamp.
    std::int64_t lastSlot = INT64_MIN;
    // Set once the file has no more packets and the decoder is only giving back the frames it
    // still holds.
    bool draining = false;

    // FFmpeg calls this during blocking operations; a result other than 0 makes it give up.
    static int interruptCallback(void *opaque)
    {
        const auto *self = static_cast<const State *>(opaque);
        return (self->interrupt && self->interrupt->load()) ? 1 : 0;
    }
};

VideoDecoder::VideoDecoder() : d_(std::make_unique<State>()) {}

VideoDecoder::~VideoDecoder()
{
    close();
}

// Works on a half-opened state too, since these calls accept null. Those that take an address also
// reset the pointer; sws_freeContext does not, so the scaler is cleared by hand. The output
// settings are kept.
void VideoDecoder::close()
{
    if (!d_->calls) {
        return; // nothing was ever opened
    }
    const VideoCalls &ff = *d_->calls;
    ff.sws_freeContext(d_->scaler);
    d_->scaler = nullptr;
    ff.av_frame_free(&d_->frame);
    ff.av_packet_free(&d_->packet);
    ff.avcodec_free_context(&d_->codec);
    ff.avformat_close_input(&d_->format);
    d_->stream = -1;
    d_->draining = false;
    d_->lastSlot = INT64_MIN;
}

bool VideoDecoder::open(const std::string &path, const std::atomic<bool> *interrupt, std::string &error)
{
    close();
    const VideoCalls *calls = videoCalls(&error);
    if (!calls) {
        return false;
    }
    d_->calls = calls;
    const VideoCalls &ff = *calls;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "open file " + videoResultText(AVERROR(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // A FIFO or device would block the reading thread for good.
        error = "open file " + videoResultText(AVERROR(EINVAL));
        return false;
    }
    d_->interrupt = interrupt;
    // Allocated here rather than by avformat_open_input, so that the interrupt callback is in
    // place before the first read.
    d_->format = ff.avformat_alloc_context();
    if (!d_->format) {
        error = "open file " + videoResultText(AVERROR(ENOMEM));
        return false;
    }
    d_->format->interrupt_callback.callback = &State::interruptCallback;
    d_->format->interrupt_callback.opaque = d_.get();
    int rc = ff.avformat_open_input(&d_->format, path.c_str(), nullptr, nullptr);
    // No close() is needed: on failure avformat_open_input frees the context and sets the pointer
    // to null.
    if (rc < 0) {
        error = "open file " + videoResultText(rc);
        return false;
    }
    rc = ff.avformat_find_stream_info(d_->format, nullptr);
    if (rc < 0) {
        error = "no video stream " + videoResultText(rc);
        close();
        return false;
    }
    const AVCodec *decoder = nullptr;
    // Returns the index of the stream FFmpeg rates best and, through `decoder`, a decoder for it.
    rc = ff.av_find_best_stream(d_->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (rc < 0 || !decoder) {
        error = "no video stream " + videoResultText(rc < 0 ? rc : AVERROR_DECODER_NOT_FOUND);
        close();
        return false;
    }
    d_->stream = rc;
    d_->codec = ff.avcodec_alloc_context3(decoder);
    // From here a failure is carried in rc to the single check below, which reports it as
    // "decoder" and frees whatever was allocated.
    rc = d_->codec ? ff.avcodec_parameters_to_context(d_->codec, d_->format->streams[d_->stream]->codecpar)
                   : AVERROR(ENOMEM);
    if (rc >= 0) {
        d_->codec->thread_count = 0; // as many as useful
        rc = ff.avcodec_open2(d_->codec, decoder, nullptr);
    }
    d_->packet = ff.av_packet_alloc();
    d_->frame = ff.av_frame_alloc();
    if (rc >= 0 && (!d_->packet || !d_->frame)) {
        rc = AVERROR(ENOMEM);
    }
    if (rc < 0) {
        error = "decoder " + videoResultText(rc);
        close();
        return false;
    }
    return true;
}

int VideoDecoder::nativeWidth() const
{
    return d_->codec ? std::max(0, d_->codec->width) : 0;
}

int VideoDecoder::nativeHeight() const
{
    return d_->codec ? std::max(0, d_->codec->height) : 0;
}

VideoRational VideoDecoder::nativeRate() const
{
    if (d_->stream >= 0) {
        const AVRational r = d_->format->streams[d_->stream]->avg_frame_rate;
        if (r.num > 0 && r.den > 0) {
            return {r.num, r.den};
        }
    }
    return {30, 1};
}

bool VideoDecoder::setOutput(int width, int height, VideoRational rate, Format format, bool everySlot)
{
    if (width < 1 || height < 1 || rate.num <= 0 || rate.den <= 0) {
        return false;
    }
    d_->outWidth = width;
    d_->outHeight = height;
    d_->outRate = rate;
    const VideoRational native = nativeRate();
    // A 60 fps file at 30 fps output needs dropping; a 25 fps file does not, unless everySlot asks
    // for slot numbers. The small margin keeps rounding from making equal rates look different.
    d_->dropToRate = everySlot || double(rate.num) / rate.den < double(native.num) / native.den - 1e-9;
    d_->outFormat = format == Format::Yuv420p ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
    // A new rate numbers the slots anew, so the old last slot must not be compared with them.
    d_->lastSlot = INT64_MIN;
    return true;
}

VideoDecoder::Read VideoDecoder::readFrame(std::uint8_t *dst, int stride, int &code)
{
    // Packed BGRA uses one plane; planar output has to go through readPlanes.
    std::uint8_t *const planes[4] = {dst, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return readPlanes(planes, strides, code);
}

std::int64_t VideoDecoder::frameSlot() const
{
    return d_->frameSlot;
}

VideoDecoder::Read VideoDecoder::readPlanes(std::uint8_t *const planes[4], const int strides[4], int &code)
{
    code = 0;
    State &s = *d_;
    // The width stays 0 until setOutput succeeded, so this refuses reading before either open() or
    // setOutput().
    if (!s.codec || s.outWidth < 1) {
        code = AVERROR(EINVAL);
        return Read::Error;
    }
    const VideoCalls &ff = *s.calls;
    for (;;) {
        // Asks for a frame before sending more, because one packet can yield several frames;
        // EAGAIN means that the decoder wants input.
        int rc = ff.avcodec_receive_frame(s.codec, s.frame);
        if (rc == AVERROR_EOF) {
            return Read::EndOfStream;
        }
        if (rc == AVERROR(EAGAIN)) {
            if (s.draining) {
                return Read::EndOfStream;
            }
            rc = ff.av_read_frame(s.format, s.packet);
            if (rc == AVERROR_EOF) {
                s.draining = true;
                // A null packet tells the decoder that the input has ended, after which it hands
                // out its delayed frames.
                ff.avcodec_send_packet(s.codec, nullptr);
                continue;
            }
            if (rc < 0) {
                code = rc;
                return Read::Error;
            }
            if (s.packet->stream_index == s.stream) {
                rc = ff.avcodec_send_packet(s.codec, s.packet);
            }
            // Needed for packets of other streams as well, since av_read_frame returns a new
            // reference each time.
            ff.av_packet_unref(s.packet);
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                code = rc;
                return Read::Error;
            }
            continue;
        }
        if (rc == AVERROR_INVALIDDATA) {
            continue; // a damaged frame is skipped, as a damaged packet is
        }
        if (rc < 0) {
            code = rc;
            return Read::Error;
        }
        s.frameSlot = -1;
        if (s.dropToRate && s.frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const AVRational tb = s.format->streams[s.stream]->time_base;
            const double seconds = double(s.frame->best_effort_timestamp) * tb.num / tb.den;
            // At 30 fps output, frames of a 60 fps file at 0, 1/60, 2/60 and 3/60 s give 0, 0.5, 1
            // and 1.5, so slots 0, 0, 1, 1: the second and fourth are dropped. The 1e-6 keeps a
            // product just below a whole number from landing a slot too low.
            const auto slot = static_cast<std::int64_t>(std::floor(seconds * s.outRate.num / s.outRate.den + 1e-6));
            if (slot <= s.lastSlot) {
                ff.av_frame_unref(s.frame);
                continue;
            }
            s.lastSlot = slot;
            s.frameSlot = slot;
        }
        // Reuses the scaler while the parameters stay the same and builds a new one when the frame
        // size or pixel format changes within the stream.
        s.scaler = ff.sws_getCachedContext(s.scaler, s.frame->width, s.frame->height,
                                        static_cast<AVPixelFormat>(s.frame->format), s.outWidth, s.outHeight,
                                        s.outFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!s.scaler) {
            ff.av_frame_unref(s.frame);
            code = AVERROR(EINVAL);
            return Read::Error;
        }
        ff.sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
        ff.av_frame_unref(s.frame);
        return Read::Frame;
    }
}

bool VideoDecoder::seekToStart(int &code)
{
    code = 0;
    if (!d_->format) {
        code = AVERROR(EINVAL);
        return false;
    }
    const VideoCalls &ff = *d_->calls;
    // BACKWARD asks for a key frame at or before 0, from which decoding can start.
    const int rc = ff.av_seek_frame(d_->format, d_->stream, 0, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        code = rc;
        return false;
    }
    // Drops frames from the old position and lets a drained decoder accept packets again.
    ff.avcodec_flush_buffers(d_->codec);
    d_->draining = false;
    // Without this the frames at the start would fall into slots already passed and be dropped.
    d_->lastSlot = INT64_MIN;
    return true;
}

} // namespace platform

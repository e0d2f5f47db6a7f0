/*
 * Decodes a source video at a reduced size and feeds the pictures, one at a time, to an H.264
 * encoder whose packets go straight into an MP4 file. The copy's size is settled first, since
 * decoder output, encoder and frame buffer must all agree on it. Setup then follows FFmpeg's
 * order: encoder opened, its parameters copied to the stream, file opened, header written, frames
 * encoded, encoder flushed, trailer written. A failing step fills the error text and returns, and
 * one owner object releases whatever had been allocated by then.
 */
#include "platform/video/VideoTranscoder.h"

#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoLibraries.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Owns what the writing side allocates; released on every path.
struct EncodeSide {
    explicit EncodeSide(const VideoCalls &calls) : ff(calls) {}
    EncodeSide(const EncodeSide &) = delete;
    EncodeSide &operator=(const EncodeSide &) = delete;

    const VideoCalls &ff;
    AVFormatContext *muxer = nullptr;
    AVCodecContext *encoder = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    AVStream *stream = nullptr;

    // The stream has no release of its own because it belongs to the muxer. The file is closed
    // before the muxer is freed: avformat_free_context does not close `pb`, and the pointer to it
    // would be gone afterwards.
    ~EncodeSide()
    {
        ff.av_packet_free(&packet);
        ff.av_frame_free(&frame);
        ff.avcodec_free_context(&encoder);
        if (muxer) {
            if (muxer->pb) {
                ff.avio_closep(&muxer->pb);
            }
            ff.avformat_free_context(muxer);
        }
    }

    // Sends a frame (null: flush) and writes every packet that comes out.
    int encode(AVFrame *input)
    {
        // A null frame switches the encoder to draining, after which it takes no more frames; the
        // flush is therefore the last call.
        int rc = ff.avcodec_send_frame(encoder, input);
        if (rc < 0) {
            return rc;
        }
        // One frame can yield no packet, one or several. Taking them all here leaves the encoder
        // ready for the next frame, so a send is not refused for a full output.
        for (;;) {
            rc = ff.avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder wants more input, EOF that a flush has given out
            // everything; both are the normal end.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return 0;
            }
            if (rc < 0) {
                return rc;
            }
            // The encoder counts in 1/fps ticks, but writing the header may have given the stream
            // a finer time base. With 1/30 and 1/15360, time stamp 45 becomes 23040.
            ff.av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so it can be
            // reused without an unref.
            rc = ff.av_interleaved_write_frame(muxer, packet);
            if (rc < 0) {
                return rc;
            }
        }
    }
};

// Returns false so that a failing step can report and leave in one statement.
bool failWith(std::string &error, const char *step, int code)
{
    error = std::string(step) + " " + videoResultText(code);
    return false;
}

} // namespace

// The tighter of the two limits sets the scale. With the default options 3840x2160 is halved to
// 1920x1080 by both, while 2000x2000 gets 0.96 from the long side but 0.72 from the area and
// becomes 1440x1440.
void videoCopySize(int width, int height, const VideoTranscodeOptions &options, int &outWidth, int &outHeight)
{
    outWidth = outHeight = 0;
    if (width < 1 || height < 1) {
        return;
    }
    double scale = std::min(1.0, double(options.maxLongSide) / std::max(width, height));
    scale = std::min(scale, std::sqrt(double(options.maxPixels) / (double(width) * height)));
    // Rounds to the nearest whole number, then clears the lowest bit: 1279 at scale 1 becomes
    // 1278. yuv420p stores colour at half size, hence the even sides.
    outWidth = std::max(2, int(std::floor(width * scale + 0.5)) & ~1);
    outHeight = std::max(2, int(std::floor(height * scale + 0.5)) & ~1);
    // Rounding must not push the area over the limit.
    while (std::int64_t(outWidth) * outHeight > options.maxPixels && outWidth > 2 && outHeight > 2) {
        // The height is worked out again from the source's ratio, not from the last height, so
        // rounding errors do not add up.
        outWidth -= 2;
        outHeight = std::max(2, int(std::floor(double(outWidth) * height / width + 0.5)) & ~1);
    }
}

bool transcodeVideo(const std::string &source, const std::string &target, const VideoTranscodeOptions &options,
                    const std::atomic<bool> *interrupt, std::string &error)
{
    error.clear();
    VideoDecoder decoder;
    std::string openError;
    if (!decoder.open(source, interrupt, openError)) {
        // The decoder's "open file" prefix is shortened to the step name "open"; the rest of its
        // text is kept.
        error = openError.compare(0, 9, "open file") == 0 ? "open" + openError.substr(9) : openError;
        return false;
    }
    int width = 0;
    int height = 0;
    videoCopySize(decoder.nativeWidth(), decoder.nativeHeight(), options, width, height);
    // Catches the 0x0 of an unusable source and an area still too large once a side has reached 2.
    if (width < 2 || height < 2 || std::int64_t(width) * height > options.maxPixels) {
        error = "not downscaled " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    if (!decoder.setOutput(width, height, VideoRational{options.fps, 1}, VideoDecoder::Format::Yuv420p, true)) {
        return failWith(error, "not downscaled", AVERROR(EINVAL));
    }

    // The decoder opened: the libraries are loaded.
    const VideoCalls &ff = *videoCalls();
    EncodeSide out(ff);
    int rc = ff.avformat_alloc_output_context2(&out.muxer, nullptr, "mp4", target.c_str());
    if (rc < 0 || !out.muxer) {
        return failWith(error, "sink", rc < 0 ? rc : AVERROR(ENOMEM));
    }
    const AVCodec *codec = ff.avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        codec = ff.avcodec_find_encoder(AV_CODEC_ID_H264);
    }
    // Without a codec neither object is made, and the error then says that no encoder was found
    // instead of out of memory.
    out.stream = codec ? ff.avformat_new_stream(out.muxer, nullptr) : nullptr;
    out.encoder = codec ? ff.avcodec_alloc_context3(codec) : nullptr;
    if (!codec || !out.stream || !out.encoder) {
        return failWith(error, "add stream", codec ? AVERROR(ENOMEM) : AVERROR_ENCODER_NOT_FOUND);
    }
    out.encoder->width = width;
    out.encoder->height = height;
    out.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame slot, so slot numbers serve directly as time stamps.
    out.encoder->time_base = AVRational{1, options.fps};
    out.encoder->framerate = AVRational{options.fps, 1};
    out.encoder->sample_aspect_ratio = AVRational{1, 1};
    out.encoder->bit_rate = options.bitRate;
    // At most two seconds between key frames: 60 frames at 30 fps.
    out.encoder->gop_size = options.fps * 2;
    // Such a container keeps the codec headers once for the whole file. The flag must be set
    // before the encoder is opened, which is when those headers are made.
    if (out.muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        out.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    rc = ff.avcodec_open2(out.encoder, codec, nullptr);
    if (rc >= 0) {
        rc = ff.avcodec_parameters_from_context(out.stream->codecpar, out.encoder);
    }
    if (rc < 0) {
        return failWith(error, "add stream", rc);
    }
    out.stream->time_base = out.encoder->time_base;
    out.stream->avg_frame_rate = out.encoder->framerate;
    rc = ff.avio_open(&out.muxer->pb, target.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        return failWith(error, "sink", rc);
    }
    rc = ff.avformat_write_header(out.muxer, nullptr);
    if (rc < 0) {
        return failWith(error, "begin", rc);
    }
    out.frame = ff.av_frame_alloc();
    out.packet = ff.av_packet_alloc();
    if (!out.frame || !out.packet) {
        return failWith(error, "begin", AVERROR(ENOMEM));
    }
    out.frame->format = AV_PIX_FMT_YUV420P;
    out.frame->width = width;
    out.frame->height = height;
    // Needs the format and both sides set beforehand; 0 lets FFmpeg choose the alignment.
    rc = ff.av_frame_get_buffer(out.frame, 0);
    if (rc < 0) {
        return failWith(error, "begin", rc);
    }

    // The lowest time stamp the next frame may have.
    std::int64_t next = 0;
    for (;;) {
        if (interrupt && interrupt->load()) {
            return failWith(error, "write", AVERROR_EXIT);
        }
        // The encoder may still hold the last picture's buffer. This swaps in a new one if so;
        // otherwise the next read would overwrite a picture not yet encoded.
        rc = ff.av_frame_make_writable(out.frame);
        if (rc < 0) {
            return failWith(error, "write", rc);
        }
        int code = 0;
        const VideoDecoder::Read read = decoder.readPlanes(out.frame->data, out.frame->linesize, code);
        if (read == VideoDecoder::Read::EndOfStream) {
            break;
        }
        if (read == VideoDecoder::Read::Error) {
            ff.av_write_trailer(out.muxer);
            return failWith(error, "write", code);
        }
        // Time stamps must rise strictly, so a repeated or earlier slot moves up: slots 0, 1, 1, 4
        // are written as 0, 1, 2, 4.
        const std::int64_t slot = decoder.frameSlot();
        out.frame->pts = slot >= next ? slot : next;
        next = out.frame->pts + 1;
        rc = out.encode(out.frame);
        if (rc < 0) {
            ff.av_write_trailer(out.muxer);
            return failWith(error, "write", rc);
        }
    }
    // The flush comes before the trailer because it still produces packets. The trailer is
    // attempted even after a failed flush, and the flush's error is then the one reported.
    rc = out.encode(nullptr);
    const int trailer = ff.av_write_trailer(out.muxer);
    if (rc < 0 || trailer < 0) {
        return failWith(error, "write", rc < 0 ? rc : trailer);
    }
    return true;
}

} // namespace platform

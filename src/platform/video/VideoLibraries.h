#pragma once
// FFmpeg's libraries, loaded when a video is first opened instead of at
// program start: a desktop without a video wallpaper never maps them (they
// and the codec libraries they pull in hold some 14 MB of memory). The
// calls the video code makes are reached through one table. Internal to
// platform/video.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace platform {

// X(library, function): every FFmpeg function the video code calls.
#define DV_VIDEO_CALLS(X)                                                                                             \
    X(avutil, av_log_set_level)                                                                                       \
    X(avutil, av_frame_alloc)                                                                                         \
    X(avutil, av_frame_free)                                                                                          \
    X(avutil, av_frame_unref)                                                                                         \
    X(avutil, av_frame_get_buffer)                                                                                    \
    X(avutil, av_frame_make_writable)                                                                                 \
    X(avcodec, av_packet_alloc)                                                                                       \
    X(avcodec, av_packet_free)                                                                                        \
    X(avcodec, av_packet_unref)                                                                                       \
    X(avcodec, av_packet_rescale_ts)                                                                                  \
    X(avcodec, avcodec_alloc_context3)                                                                                \
    X(avcodec, avcodec_free_context)                                                                                  \
    X(avcodec, avcodec_open2)                                                                                         \
    X(avcodec, avcodec_parameters_to_context)                                                                         \
    X(avcodec, avcodec_parameters_from_context)                                                                       \
    X(avcodec, avcodec_send_packet)                                                                                   \
    X(avcodec, avcodec_receive_frame)                                                                                 \
    X(avcodec, avcodec_send_frame)                                                                                    \
    X(avcodec, avcodec_receive_packet)                                                                                \
    X(avcodec, avcodec_flush_buffers)                                                                                 \
    X(avcodec, avcodec_find_encoder)                                                                                  \
    X(avcodec, avcodec_find_encoder_by_name)                                                                          \
    X(avformat, avformat_alloc_context)                                                                               \
    X(avformat, avformat_open_input)                                                                                  \
    X(avformat, avformat_find_stream_info)                                                                            \
    X(avformat, avformat_close_input)                                                                                 \
    X(avformat, av_find_best_stream)                                                                                  \
    X(avformat, av_read_frame)                                                                                        \
    X(avformat, av_seek_frame)                                                                                        \
    X(avformat, avformat_alloc_output_context2)                                                                       \
    X(avformat, avformat_new_stream)                                                                                  \
    X(avformat, avformat_free_context)                                                                                \
    X(avformat, avformat_write_header)                                                                                \
    X(avformat, av_interleaved_write_frame)                                                                           \
    X(avformat, av_write_trailer)                                                                                     \
    X(avformat, avio_open)                                                                                            \
    X(avformat, avio_closep)                                                                                          \
    X(swscale, sws_getCachedContext)                                                                                  \
    X(swscale, sws_scale)                                                                                             \
    X(swscale, sws_freeContext)

struct VideoCalls {
#define DV_VIDEO_CALL_MEMBER(library, name) decltype(&::name) name = nullptr;
    DV_VIDEO_CALLS(DV_VIDEO_CALL_MEMBER)
#undef DV_VIDEO_CALL_MEMBER
};

// Loads the libraries once per process (any thread; later calls return at
// once) with their messages kept off the error output, and returns their
// calls. Null when a library or one of its functions is missing; `error`
// then gets "video libraries unavailable: <loader's reason>" (every later
// call fails the same way). The libraries stay loaded until the process ends.
const VideoCalls *videoCalls(std::string *error = nullptr);

} // namespace platform

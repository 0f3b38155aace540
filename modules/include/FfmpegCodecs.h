// FfmpegCodecs.so: FFmpeg's encoders, muxers and resampler for the program (resampling, the
// codec-manager MP3 drivers, Apple Lossless), so the executables do not link libavcodec and the
// long list of libraries it pulls in. The module hands out one table of the FFmpeg functions the
// program calls; the program uses FFmpeg's own headers for the types, so host and module must be
// built against the same FFmpeg headers, which the table's version fields let the host check.
#pragma once
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#define PLYM_FFMPEG_FUNCTIONS(X)                                                                         \
  X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_codec_is_encoder) \
  X(av_codec_iterate) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) \
  X(av_frame_unref) X(av_guess_format) X(av_interleaved_write_frame) X(av_opt_set) X(av_opt_set_int)       \
  X(av_opt_set_sample_fmt) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) \
  X(av_sample_fmt_is_planar) X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_find_encoder)         \
  X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2)                                 \
  X(avcodec_parameters_from_context) X(avcodec_receive_packet) X(avcodec_send_frame)                      \
  X(avformat_alloc_output_context2) X(avformat_free_context) X(avformat_new_stream)                        \
  X(avformat_write_header) X(avio_closep) X(avio_open) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free)   \
  X(swr_init)

struct PlymFfmpegCodecs {
  uint32_t size;  // sizeof(PlymFfmpegCodecs) as the module was built
  // The *_VERSION_INT values of the headers the module was built with.
  unsigned avcodecVersion, avformatVersion, avutilVersion, swresampleVersion;
#define PLYM_FFMPEG_MEMBER(name) decltype(&::name) name;
  PLYM_FFMPEG_FUNCTIONS(PLYM_FFMPEG_MEMBER)
#undef PLYM_FFMPEG_MEMBER
};

// The module's one export.
inline constexpr const char* kFfmpegCodecsEntry = "PlymGetFfmpegCodecs";
using PlymFfmpegCodecsFunc = const PlymFfmpegCodecs* (*)();

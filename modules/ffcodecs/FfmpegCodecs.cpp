// FfmpegCodecs.so: the table of FFmpeg functions described in FfmpegCodecs.h.
#include "FfmpegCodecs.h"

// Returns a table built once: its own size, the four library version numbers, then the address of
// each function PLYM_FFMPEG_FUNCTIONS lists, in that order.
extern "C" __attribute__((visibility("default"))) const PlymFfmpegCodecs* PlymGetFfmpegCodecs() {
// Expands each listed name to its address followed by a comma.
#define PLYM_FFMPEG_ADDRESS(name) &::name,
  static const PlymFfmpegCodecs table{sizeof(PlymFfmpegCodecs), LIBAVCODEC_VERSION_INT, LIBAVFORMAT_VERSION_INT,
                                      LIBAVUTIL_VERSION_INT, LIBSWRESAMPLE_VERSION_INT,
                                      PLYM_FFMPEG_FUNCTIONS(PLYM_FFMPEG_ADDRESS)};
#undef PLYM_FFMPEG_ADDRESS
  return &table;
}

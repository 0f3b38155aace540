/*
 * Wraps one libswresample context: Open builds it with s16 at both ends, Convert and Drain push
 * frames through it, and OutFrames predicts the output length from the rates that Open stored.
 */
#include "encoders/Resampler.h"

#include <initializer_list>

#include "encoders/FfmpegLibrary.h"

// m_swr is set only after FfmpegCodecs() has returned a table, so this call is not made through
// null.
CResampler::~CResampler() {
  if (m_swr) FfmpegCodecs()->swr_free(&m_swr);
}

bool CResampler::Open(int inRate, int outRate, int channels) {
  m_error.clear();
  const PlymFfmpegCodecs* ff = FfmpegCodecs();
  if (!ff) {
    m_error = FfmpegCodecsError();
    return false;
  }
  // Reopening frees the earlier context first; bad arguments then leave no context, and Error()
  // stays empty.
  ff->swr_free(&m_swr);
  if (inRate <= 0 || outRate <= 0 || channels < 1 || channels > 2) return false;
  AVChannelLayout layout{};
  ff->av_channel_layout_default(&layout, channels);
  // Both ends as s16 interleaved; the converter works in floating point inside.
  for (bool soxr : {true, false}) {
    if (ff->swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_S16, outRate, &layout, AV_SAMPLE_FMT_S16, inRate, 0,
                                nullptr) < 0)
      break;
    ff->av_opt_set_sample_fmt(m_swr, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    if (soxr) {
      ff->av_opt_set(m_swr, "resampler", "soxr", 0);
      ff->av_opt_set_int(m_swr, "precision", 28, 0);
    } else {
      // The built-in engine with a longer filter than its default: well above 60 dB of stop band.
      ff->av_opt_set_int(m_swr, "filter_size", 64, 0);
    }
    if (ff->swr_init(m_swr) >= 0) {
      ff->av_channel_layout_uninit(&layout);
      m_soxr = soxr;
      m_inRate = inRate;
      m_outRate = outRate;
      return true;
    }
    ff->swr_free(&m_swr);
  }
  ff->av_channel_layout_uninit(&layout);
  return false;
}

int CResampler::Convert(const int16_t* in, int frames, int16_t* out, int capacity) {
  if (!m_swr) return -1;
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out)};
  const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
  // A null `in` sends no input, which makes the converter give out what it still buffers.
  return FfmpegCodecs()->swr_convert(m_swr, outPlanes, capacity, in ? inPlanes : nullptr, in ? frames : 0);
}

int CResampler::Drain(int16_t* out, int capacity) { return Convert(nullptr, 0, out, capacity); }

int64_t CResampler::OutFrames(int64_t frames) const {
  if (m_inRate <= 0) return frames;
  // The result is rounded up: 1000 frames from 44100 to 48000 Hz give (48000000 + 44099) / 44100 =
  // 1089.
  return (frames * m_outRate + m_inRate - 1) / m_inRate;
}

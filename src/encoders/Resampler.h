// Sample-rate conversion of interleaved 16-bit PCM through libswresample, with the soxr engine when
// the FFmpeg build has it: band-limited, so a rate reduction never folds the top of the spectrum
// back into the audible range, and the output length follows the exact rate ratio. FFmpeg comes from
// its module (encoders/FfmpegLibrary.h), loaded by the first Open.
#pragma once
#include <cstdint>
#include <string>

struct SwrContext;

class CResampler {
 public:
  CResampler() = default;
  ~CResampler();
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // False when the converter cannot be set up for these rates and channel count (1 or 2); Error()
  // then says why when FFmpeg itself is missing.
  bool Open(int inRate, int outRate, int channels);
  const std::string& Error() const { return m_error; }
  // Converts `frames` frames of `in` into `out`, which has room for `capacity` frames; input the
  // output has no room for waits inside the converter for the next call. Frames written, or -1.
  int Convert(const int16_t* in, int frames, int16_t* out, int capacity);
  // After the last input: what the converter still holds, at most `capacity` frames per call;
  // 0 once it is empty, -1 on failure.
  int Drain(int16_t* out, int capacity);
  // The number of output frames that `frames` input frames become, rounded up.
  int64_t OutFrames(int64_t frames) const;
  bool UsesSoxr() const { return m_soxr; }

 private:
  SwrContext* m_swr = nullptr;
  int m_inRate = 0, m_outRate = 0;
  bool m_soxr = false;
  std::string m_error;
};

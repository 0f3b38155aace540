// Passes a reader's samples through and keeps the largest magnitude seen (16-bit samples).
#pragma once
#include <cstdlib>

#include "streams/ISndStream.h"

// Example: a sample of -32768 is widened to int before std::abs, so it counts as 32768, which an
// int16_t could not hold.
class CPeakStream : public ISndStream {
 public:
  explicit CPeakStream(ISndStream& inner) : m_inner(inner) {
    m_dwBufferSize = inner.m_dwBufferSize;
    m_nChannels = inner.m_nChannels;
    m_nSampleRate = inner.m_nSampleRate;
  }
  long Read(uint8_t* buffer, uint32_t bytes) override {
    long got = m_inner.Read(buffer, bytes);
    // Progress is copied after each read so callers watching this wrapper see the inner reader's
    // percentage.
    m_nPercent = m_inner.m_nPercent;
    const int16_t* samples = reinterpret_cast<const int16_t*>(buffer);
    // Steps over whole two-byte samples only; a trailing odd byte is ignored, and a zero or
    // negative count skips the loop.
    for (long i = 0; i + 1 < got; i += 2) {
      int v = std::abs(int(samples[i / 2]));
      if (v > m_peak) m_peak = v;
    }
    return got;
  }
  int64_t GetTotalTime() override { return m_inner.GetTotalTime(); }
  int64_t GetCurrentTime() override { return m_inner.GetCurrentTime(); }
  // 0..32768.
  int Peak() const { return m_peak; }

 private:
  ISndStream& m_inner;
  int m_peak = 0;
};

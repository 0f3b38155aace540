/*
 * Scans samples in place through one-byte-aligned, may_alias types, so a buffer at any offset is
 * read without copying. One pass finds the peak magnitude; another exchanges the two 16-bit halves
 * of each 32-bit frame.
 */
#include "SampleScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace drelo {

namespace {
using AliasedSample = int16_t __attribute__((may_alias, aligned(1)));
using AliasedFrame = uint32_t __attribute__((may_alias, aligned(1)));
}  // namespace

int32_t PeakOfSamples(const uint8_t* data, size_t bytes) {
  static_assert(std::endian::native == std::endian::little, "samples are scanned in place");
  const auto* s = reinterpret_cast<const AliasedSample*>(data);
  const size_t n = bytes / 2;
  // Separate maximum and minimum keep the loop in 16-bit lanes.
  int16_t hi = 0, lo = 0;
  for (size_t i = 0; i < n; ++i) {
    hi = std::max(hi, s[i]);
    lo = std::min(lo, s[i]);
  }
  // The minimum is widened before negation, so lo = -32768 gives 32768 rather than overflowing
  // int16_t.
  return std::max<int32_t>(hi, -int32_t(lo));
}

void SwapChannels(uint8_t* data, size_t bytes) {
  auto* f = reinterpret_cast<AliasedFrame*>(data);
  // Rotating by 16 exchanges the halves; trailing bytes short of a whole frame are left untouched.
  for (size_t i = 0, n = bytes / 4; i < n; ++i) f[i] = f[i] << 16 | f[i] >> 16;
}

}  // namespace drelo

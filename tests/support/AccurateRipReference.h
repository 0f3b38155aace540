// The AccurateRip checksums and the CRC32 written straight from their definitions, one sample at a
// time: the tests' independent computation.
#pragma once
#include <cstdint>
#include <string>

namespace plym::test {

struct ReferenceChecksums {
  uint32_t v1 = 0, v2 = 0, crc = 0, crcNoNull = 0;
};

inline uint32_t ReferenceCrcByte(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  return crc;
}

// `pcm`: the track's 16-bit little-endian stereo bytes. `first`/`last`: the track is the disc's
// first / last audio track (five sectors less one sample, and five sectors, are left out).
inline ReferenceChecksums ComputeReferenceChecksums(const std::string& pcm, bool first, bool last) {
  ReferenceChecksums r;
  const uint64_t n = pcm.size() / 4;
  uint64_t hiSum = 0;
  uint32_t crc = 0xFFFFFFFFu, crcNoNull = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < n; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(pcm.data()) + 4 * i;
    for (int half = 0; half < 2; ++half) {
      crc = ReferenceCrcByte(ReferenceCrcByte(crc, p[2 * half]), p[2 * half + 1]);
      if (p[2 * half] | p[2 * half + 1])
        crcNoNull = ReferenceCrcByte(ReferenceCrcByte(crcNoNull, p[2 * half]), p[2 * half + 1]);
    }
    const uint64_t position = i + 1;
    if (first && position < 2940) continue;
    if (last && position + 2940 > n) continue;
    const uint32_t sample = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const uint64_t product = uint64_t(sample) * position;
    r.v1 += uint32_t(product);
    hiSum += product >> 32;
  }
  r.v2 = r.v1 + uint32_t(hiSum);
  r.crc = ~crc;
  r.crcNoNull = ~crcNoNull;
  return r;
}

}  // namespace plym::test

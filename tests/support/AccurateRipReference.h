// The AccurateRip checksums and the CRC32 written straight from their definitions, one sample at a
// time: the tests' independent computation.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The AccurateRip disc identifiers from their published description: over the audio tracks, id1
// sums the start sectors and id2 the start sectors (at least 1) times the track numbers; the
// disc's lead-out (past any data track) is added to id1 once and to id2 times (audio tracks + 1).
struct ReferenceTocTrack {
  int number;
  uint32_t start;
  bool data;
};
inline std::string ReferenceDbarPath(const std::vector<ReferenceTocTrack>& tracks, uint32_t leadOut, uint32_t cddbId) {
  uint32_t id1 = 0, id2 = 0, audio = 0;
  for (const ReferenceTocTrack& t : tracks) {
    if (t.data) continue;
    ++audio;
    id1 += t.start;
    id2 += (t.start > 0 ? t.start : 1) * uint32_t(t.number);
  }
  id1 += leadOut;
  id2 += leadOut * (audio + 1);
  char path[80];
  std::snprintf(path, sizeof path, "%x/%x/%x/dBAR-%03u-%08x-%08x-%08x.bin", id1 & 0xF, (id1 >> 4) & 0xF,
                (id1 >> 8) & 0xF, audio, id1, id2, cddbId);
  return path;
}

// An enhanced CD as freedb and the AccurateRip database know it: 12 audio tracks, the data track 13
// at 207106 (its session's 11400-sector gap before it), lead-out 210385; CDDB disc ID c60af50d and
// the dBAR path below. The middle starts are not published: these give the published sums.
inline const std::vector<ReferenceTocTrack>& EnhancedCdExample() {
  static const std::vector<ReferenceTocTrack> tracks = {
      {1, 0, false},       {2, 19725, false},   {3, 32634, false},   {4, 44596, false},   {5, 64249, false},
      {6, 83743, false},   {7, 99956, false},   {8, 117168, false},  {9, 133773, false},  {10, 147305, false},
      {11, 156943, false}, {12, 183181, false}, {13, 207106, true}};
  return tracks;
}
inline constexpr uint32_t kEnhancedCdLeadOut = 210385;
inline constexpr uint32_t kEnhancedCdCddbId = 0xc60af50d;
inline constexpr const char* kEnhancedCdDbarPath = "a/5/d/dBAR-012-0013bd5a-00b8d489-c60af50d.bin";

}  // namespace plym::test

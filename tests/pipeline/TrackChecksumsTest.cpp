#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/TrackChecksums.h"

namespace {

// Reference computations written straight from the definitions, one sample at a time.
struct Reference {
  uint32_t v1 = 0, v2 = 0, crc = 0, crcNoNull = 0;
};

uint32_t CrcByte(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  return crc;
}

Reference Compute(const std::vector<int16_t>& s, bool first, bool last) {
  Reference r;
  const uint64_t n = s.size() / 2;
  uint64_t hiSum = 0;
  uint32_t crc = 0xFFFFFFFFu, crcNoNull = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < n; ++i) {
    uint16_t left = uint16_t(s[2 * i]), right = uint16_t(s[2 * i + 1]);
    for (uint16_t v : {left, right}) {
      crc = CrcByte(CrcByte(crc, uint8_t(v & 0xFF)), uint8_t(v >> 8));
      if (v != 0) crcNoNull = CrcByte(CrcByte(crcNoNull, uint8_t(v & 0xFF)), uint8_t(v >> 8));
    }
    const uint64_t position = i + 1;
    if (first && position < 2940) continue;  // five sectors less one sample
    if (last && position + 2940 > n) continue;  // the last five sectors
    const uint64_t product = uint64_t((uint32_t(right) << 16) | left) * position;
    r.v1 += uint32_t(product);
    hiSum += product >> 32;
  }
  r.v2 = r.v1 + uint32_t(hiSum);
  r.crc = ~crc;
  r.crcNoNull = ~crcNoNull;
  return r;
}

TEST(TrackChecksums, EqualTheReferenceForEveryTrackPositionAndBlockSize) {
  std::mt19937 random(7);
  struct Case {
    size_t frames;
    bool first, last;
    size_t block;
  } cases[] = {
      {588 * 40 + 17, false, false, 588},  {588 * 40, true, false, 1000},  {588 * 40, false, true, 4096},
      {588 * 12, true, true, 3},           {588 * 3, true, false, 588},    {588 * 3, false, true, 700},
      {588 * 30, false, false, 588 * 30},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> audio(c.frames * 2);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = (i % 97 < 5) ? 0 : int16_t(random());
    CTrackChecksums sums;
    sums.Begin(c.frames, c.first, c.last);
    for (size_t at = 0; at < c.frames; at += c.block)
      sums.Add(audio.data() + at * 2, std::min(c.block, c.frames - at));
    const TrackChecksumValues got = sums.Values();
    const Reference want = Compute(audio, c.first, c.last);
    SCOPED_TRACE(testing::Message() << c.frames << " frames, first " << c.first << ", last " << c.last);
    EXPECT_EQ(got.accurateRipV1, want.v1);
    EXPECT_EQ(got.accurateRipV2, want.v2);
    EXPECT_EQ(got.crc32, want.crc);
    EXPECT_EQ(got.crc32NoNull, want.crcNoNull);
    EXPECT_EQ(got.frames, c.frames);
  }
}

TEST(TrackChecksums, KnownValuesOfTinyTracks) {
  // Two frames: (1, 0) and (0, 1). v1 = 1*1 + 65536*2; the CRC of "01 00 00 00 00 00 01 00".
  std::vector<int16_t> audio = {1, 0, 0, 1};
  CTrackChecksums sums;
  sums.Begin(2, false, false);
  sums.Add(audio.data(), 2);
  EXPECT_EQ(sums.Values().accurateRipV1, 131073u);
  EXPECT_EQ(sums.Values().accurateRipV2, 131073u);
  EXPECT_EQ(sums.Values().crc32, 0xB093EEB6u);

  // Full-scale samples at a high position: the v2 checksum adds the products' high halves.
  std::vector<int16_t> loud(2 * 70000, -1);
  sums.Begin(70000, false, false);
  sums.Add(loud.data(), 70000);
  uint64_t hi = 0;
  uint32_t lo = 0;
  for (uint64_t m = 1; m <= 70000; ++m) {
    uint64_t p = uint64_t(0xFFFFFFFFu) * m;
    lo += uint32_t(p);
    hi += p >> 32;
  }
  EXPECT_EQ(sums.Values().accurateRipV1, lo);
  EXPECT_EQ(sums.Values().accurateRipV2, uint32_t(lo + hi));
}

}  // namespace

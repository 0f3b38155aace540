/*
 * Checks CTrackChecksums, which is started with Begin and fed interleaved stereo frames through
 * Add in blocks of any size. For first, last, middle and only tracks it must give the same
 * AccurateRip v1 and v2 sums, CRC32, CRC32 without null samples and frame count as the reference
 * implementation. Two tiny tracks then pin exact values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/TrackChecksums.h"
#include "support/AccurateRipReference.h"

namespace {

TEST(TrackChecksums, EqualTheReferenceForEveryTrackPositionAndBlockSize) {
  std::mt19937 random(7);
  struct Case {
    size_t frames;
    bool first, last;
    size_t block;
    size_t period = 97, nulls = 5;  // samples i with i % period < nulls are null
  } cases[] = {
      {588 * 40 + 17, false, false, 588},  {588 * 40, true, false, 1000},  {588 * 40, false, true, 4096},
      {588 * 12, true, true, 3},           {588 * 3, true, false, 588},    {588 * 3, false, true, 700},
      {588 * 30, false, false, 588 * 30},
      // Long stretches with and without null samples, across chunk ends (silence between songs).
      {588 * 40, false, false, 1000, 5000, 1700}, {588 * 40, false, false, 588, 3001, 1},
      {588 * 10, false, false, 588, 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> audio(c.frames * 2);
    // Non-null samples are forced odd, so only the pattern's positions are zero. Period 1 with 0
    // nulls gives no zero samples at all.
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = (i % c.period < c.nulls) ? 0 : int16_t(random() | 1);
    CTrackChecksums sums;
    sums.Begin(c.frames, c.first, c.last);
    // The last block may be short: 588 * 40 + 17 frames fed in blocks of 588 end with a 17-frame
    // block.
    for (size_t at = 0; at < c.frames; at += c.block)
      sums.Add(audio.data() + at * 2, std::min(c.block, c.frames - at));
    const TrackChecksumValues got = sums.Values();
    const auto want = plym::test::ComputeReferenceChecksums(
        std::string(reinterpret_cast<const char*>(audio.data()), audio.size() * 2), c.first, c.last);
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
  // Each frame is read as one little-endian 32-bit word, so (1, 0) is 1 and (0, 1) is 65536,
  // weighted by positions 1 and 2. Those products fit in 32 bits, so v2 adds nothing to v1.
  EXPECT_EQ(sums.Values().accurateRipV1, 131073u);
  EXPECT_EQ(sums.Values().accurateRipV2, 131073u);
  EXPECT_EQ(sums.Values().crc32, 0xB093EEB6u);

  // Full-scale samples at a high position: the v2 checksum adds the products' high halves.
  std::vector<int16_t> loud(2 * 70000, -1);
  // Begin must reset the sums, since the expected values cover only the loud frames. Each -1 pair
  // is 0xFFFFFFFF, so from m = 2 on the products exceed 32 bits: v1 keeps the low halves modulo
  // 2^32, and v2 also adds the high halves.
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

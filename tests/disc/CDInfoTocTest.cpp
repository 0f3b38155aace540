// The TOC rules of the album record: identifiers, end sectors of session boundaries, durations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "disc/CDInfo.h"
#include "disc/DiscTestSupport.h"

using namespace plym::test;

namespace {

constexpr int kLeadOut = DR_TOC_LEADOUT;

// Builds a record from TOC rows through SetToc alone, without reading a drive.
CDInfo WithToc(const std::vector<TocRow>& rows) {
  CDInfo info;
  info.SetToc(MakeToc(rows));
  return info;
}

TEST(CDInfoToc, ThreeTrackDiscIdentifiers) {
  CDInfo info = WithToc({{1, false, 0}, {2, false, 15000}, {3, false, 30000}, {kLeadOut, false, 45000}});
  EXPECT_EQ(info.GetNumTracks(), 3);
  // The text is the track count, then each start plus 150 frames in hex: 0 gives 96, 15000 gives
  // 3B2E, 30000 gives 75C6 and the lead-out 45000 gives B05E.
  EXPECT_EQ(info.GetTocText(), "3+96+3B2E+75C6+B05E");
  // Start seconds 2, 202 and 402 give digit sums 2+4+6 = 12 (0x0C). The span is 602 - 2 = 600 s
  // (0x258), and the 3 tracks fill the low byte.
  EXPECT_EQ(info.CalculateDiscID(), 0x0C025803u);
  // 45150 / 75, so the 150-frame offset is counted in.
  EXPECT_EQ(info.GetTotalSecs(), 602);
}

TEST(CDInfoToc, OneTrackVolumeId) {
  CDInfo info = WithToc({{1, false, 0}, {kLeadOut, false, 45000}});
  EXPECT_EQ(info.GetVolID(), 45512u);
  // The text is the same number in hex: 45512 = 0xB1C8.
  EXPECT_EQ(info.GetVolIDText(), "B1C8");
}

TEST(CDInfoToc, BogusFirstStartReadsAsZeroButTheBlockKeepsIt) {
  CDInfo info = WithToc({{1, false, 400000}, {2, false, 20000}, {kLeadOut, false, 30000}});
  EXPECT_EQ(info.GetStartSector(1), 0);
  uint32_t raw;
  // Entries are 8 bytes each, with the start sector in the first four bytes in host order and the
  // track number at byte 5.
  std::memcpy(&raw, info.GetTocBlock(), 4);
  EXPECT_EQ(raw, 400000u);
  EXPECT_EQ(info.GetTocBlock()[5], 1);  // track number byte of entry 0
  EXPECT_EQ(info.GetTocBlock()[8 * 2 + 5], kLeadOut);
}

TEST(CDInfoToc, EnhancedCdEndsTheLastAudioTrackBeforeTheSessionGap) {
  // Two audio tracks, then a data session.
  CDInfo info = WithToc({{1, false, 0}, {2, false, 10000}, {3, true, 40000}, {kLeadOut, false, 50000}});
  EXPECT_FALSE(info.IsLastAudioTrack(1));
  EXPECT_TRUE(info.IsLastAudioTrack(2));
  EXPECT_FALSE(info.IsLastAudioTrack(3));  // followed by the lead-out
  EXPECT_EQ(info.GetEndSector(1), 9999);
  // A drive's TOC gives no ends: the audio session's lead-out lies 11400 sectors before the data
  // track (lead-out, lead-in, the data track's pregap), and a rip stops 10 sectors short of it.
  EXPECT_EQ(info.GetEndSector(2), 40000 - 11401);
  EXPECT_EQ(info.GetSaveEndSector(2), 40000 - 11401 - 10);
  EXPECT_EQ(info.GetTrackSizeBytes(2), uint64_t(40000 - 11401 - 10000) * 2352);
  EXPECT_EQ(info.GetTrackDuration(2), "4:08.00");  // 18600 sectors
  // 27A6 is 10150, the second start plus 150, and 70E4 is 28900.
  EXPECT_EQ(info.GetTocText(), "2+96+27A6+70E4");   // the data track as 40000 - 11100
  // The disc ID counts the data track.
  info.CalculateDiscID();
  EXPECT_EQ(info.GetDiscID(), ReferenceDiscId({0, 10000, 40000}, 50000));
  EXPECT_EQ(info.GetDiscID() & 0xFF, 3u);
}

TEST(CDInfoToc, DataTrackFirstCutsTrackOneAsWell) {
  CDInfo info = WithToc({{1, true, 0}, {2, false, 20000}, {3, false, 30000}, {kLeadOut, false, 40000}});
  EXPECT_TRUE(info.IsLastAudioTrack(1));
  // With the data track first, its end is 20000 - 11401 = 8599. The last audio track, followed by
  // the lead-out, ends one sector before the lead-out.
  EXPECT_EQ(info.GetEndSector(1), 20000 - 11401);
  EXPECT_EQ(info.GetEndSector(3), 39999);
  // The count is 0, and the only value is the 32-bit unsigned wrap of 0 - 11100, formatted with
  // %X.
  EXPECT_EQ(info.GetTocText(), "0+" + [] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", 0u - 11100u);
    return std::string(buf);
  }());
}

TEST(CDInfoToc, UnknownTrackNumbers) {
  CDInfo info = WithToc({{1, false, 0}, {2, false, 1000}, {kLeadOut, false, 2000}});
  for (int track : {0, 3, 7, 99}) {
    SCOPED_TRACE(track);
    // Track 0 and numbers above the two tracks are unknown: sectors read as -1, times as zero and
    // sizes as 0.
    EXPECT_EQ(info.GetStartSector(track), -1);
    EXPECT_EQ(info.GetEndSector(track), -1);
    EXPECT_EQ(info.GetTrackDuration(track), "0:00.00");
    EXPECT_EQ(info.GetStartTime(track), "0:00.00");
    EXPECT_EQ(info.GetTrackSizeBytes(track), 0u);
  }
}

TEST(CDInfoToc, DurationAndStartTimeFormats) {
  CDInfo info = WithToc({{1, false, 0}, {2, false, 4574}, {kLeadOut, false, 4575 + 4499}});
  // Times are m:ss.ff, with ff in frames of 1/75 s rather than hundredths: 4574 = 60 × 75 + 74.
  EXPECT_EQ(info.GetTrackDuration(1), "1:00.74");  // 4574 sectors: 1 min, 74 frames
  EXPECT_EQ(info.GetStartTime(1), "0:00.00");
  EXPECT_EQ(info.GetStartTime(2), "1:00.74");
  // The lead-out 9074 lies 4500 sectors after the start 4574, which is exactly 60 s.
  EXPECT_EQ(info.GetTrackDuration(2), "1:00.00");
}

TEST(CDInfoToc, AtMostNinetyNineTracks) {
  std::vector<TocRow> rows;
  for (int t = 1; t <= 120; ++t) rows.push_back({t, false, uint32_t(t - 1) * 100});
  rows.push_back({kLeadOut, false, 120 * 100});
  CDInfo info = WithToc(rows);
  EXPECT_EQ(info.GetNumTracks(), 99);
  // Only the first 99 rows count, and track 99 starts at 98 × 100.
  EXPECT_EQ(info.GetStartSector(99), 9800);
}

TEST(CDInfoToc, RandomTocsMatchTheReferenceDiscId) {
  // The fixed seed makes the 200 random TOCs the same on every run, with first starts 0..299, gaps
  // of 1..30000 sectors and 1..99 tracks.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    const int tracks = 1 + int(rng() % 99);
    std::vector<TocRow> rows;
    std::vector<uint32_t> starts;
    uint32_t s = rng() % 300;
    for (int t = 1; t <= tracks; ++t) {
      rows.push_back({t, false, s});
      starts.push_back(s);
      s += 1 + rng() % 30000;
    }
    rows.push_back({kLeadOut, false, s});
    CDInfo info = WithToc(rows);
    ASSERT_EQ(info.CalculateDiscID(), ReferenceDiscId(starts, s)) << "round " << round;
  }
}

}  // namespace

// Finding a drive's read offset: the shifted sums against their definition, and the finder on the
// library double's shifted drives against a dBAR server on 127.0.0.1 (found, not found, not in the
// database, cancelled), with the drive's record left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/AccurateRip.h"
#include "metadata/AccurateRipLookup.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/ReadOffsetFinder.h"
#include "pipeline/ShiftedChecksums.h"
#include "support/AccurateRipReference.h"
#include "support/HttpTestServer.h"
#include "support/KeyDisc.h"

namespace {

using plym::test::BinDir;

// Checks shifted sums against their definition written out. For shift s, the sum runs over m from
// first to last of m times the sample at base+s+m-1. Indices outside the vector count as zero, and
// all arithmetic wraps modulo 2^32. The cases reach both edges. Base 100 with shift -700 starts at
// index -600, so the first 600 terms are zero. Base 19000 with last 2000 and shift 40 reaches
// index 21039, past the 20000 samples.
TEST(ShiftedWeightedSums, EveryShiftEqualsTheSumWrittenOut) {
  // A fixed seed keeps every run, and any failure, on the same samples.
  std::mt19937 random(7);
  std::vector<uint32_t> samples(20000);
  for (uint32_t& s : samples) s = random();
  // range is the widest shift tried each way, so the result holds 2*range+1 sums, with shift s at
  // index s+range. first and last bound the 1-based weight m.
  struct Case {
    int64_t base;
    uint64_t first, last;
    int range;
  } cases[] = {{6000, 1, 588, 3000}, {3000, 2940, 9000, 2999}, {100, 1, 588, 700}, {19000, 5, 2000, 40}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> sums = ShiftedWeightedSums(samples, c.base, c.first, c.last, c.range);
    ASSERT_EQ(sums.size(), size_t(2 * c.range + 1));
    // Both ends, the three shifts around zero and one in the middle stand for the rest, which
    // keeps the brute-force loop short.
    for (int s : {-c.range, -c.range + 1, -1, 0, 1, c.range / 2, c.range}) {
      uint32_t want = 0;
      for (uint64_t m = c.first; m <= c.last; ++m) {
        const int64_t i = c.base + s + int64_t(m) - 1;
        // The product and the sum wrap in uint32_t, which is the arithmetic the sums under test
        // must reproduce.
        want += uint32_t(m) * (i >= 0 && i < int64_t(samples.size()) ? samples[size_t(i)] : 0u);
      }
      EXPECT_EQ(sums[size_t(s + c.range)], want) << "base " << c.base << " shift " << s;
    }
  }
}

class ReadOffsetFinderTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    ASSERT_TRUE(lib.Load(BinDir() + "/DreloScript.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(home / "drelo.ini"), DR_OK);
    // Every lookup the finder makes goes to the local test server.
    Config().AccurateRipServer = server.Url("/ar");
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }
  // A three-track disc of noise whose drive reads `offset` samples early, with start offset `setting`.
  void UseDrive(int offset, int setting = 0, const std::string& extra = "") {
    // A counter shared by all tests gives each call its own file. A test that changes drives
    // therefore adds a new image drive rather than rewriting the script of one already added.
    static int n = 0;
    const std::string path = home / ("drive" + std::to_string(++n) + ".txt");
    plym::test::WriteFile(path, "track 1 audio 0\ntrack 2 audio 1000\ntrack 3 audio 1700\nleadout 2400\n"
                                "samples noise\nreadoffset " + std::to_string(offset) + "\n" + extra);
    const int drive = lib.AddImageDrive(path, false);
    ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
    DR_DriveParams p{};
    ASSERT_EQ(lib.GetDriveParams(p), DR_OK);
    // setting is the offset already on record for the drive; the tests check that Run leaves it as
    // it was.
    p.nStartOffset = p.nEndOffset = setting;
    ASSERT_EQ(lib.SetDriveParams(p), DR_OK);
    ASSERT_EQ(info.ReadToc(lib), DR_OK);
    info.CalculateDiscID();
  }
  // The database's reply for the disc: one pressing with the true audio's sums.
  std::string Reply(bool withFrame450, uint8_t confidence = 5) {
    // The sums come from the script's noise at the true track positions, so they match only once
    // the finder's shift undoes the drive's offset. The two flags are true for the first and the
    // last track.
    const AccurateRipDiscIds ids = AccurateRipIdsOf(info);
    std::vector<plym::test::DbarTrack> tracks;
    const int32_t starts[] = {0, 1000, 1700, 2400};
    for (int t = 0; t < 3; ++t) {
      const std::string pcm = plym::test::ScriptNoiseAudio(starts[t], starts[t + 1] - starts[t]);
      const auto sums = plym::test::ComputeReferenceChecksums(pcm, t == 0, t == 2);
      tracks.push_back({confidence, withFrame450 ? sums.v2 : sums.v1, withFrame450 ? plym::test::ReferenceFrame450(pcm) : 0});
    }
    return plym::test::DbarChunk(ids.id1, ids.id2, ids.cddbId, tracks);
  }
  // Every case asks the server: the copies of earlier replies (the same disc) go.
  void Serve(const std::string& status, const std::string& body) {
    // All cases use the same layout and so the same disc IDs. Without clearing the cache, a later
    // Run could be answered from an earlier reply instead of the body just served.
    std::filesystem::remove_all(AccurateRipCacheDir());
    server.Serve(status, body);
  }
  int StartOffset() {
    DR_DriveParams p{};
    lib.GetDriveParams(p);
    return p.nStartOffset;
  }

  plym::test::HttpTestServer server;
  CDreloLibrary lib;
  CDInfo info;
};

TEST_F(ReadOffsetFinderTest, FindsTheOffsetFromFrame450OrWholeTrackSums) {
  // 2940 is five sectors of 588 samples, the farthest offset tested as found. Frame-450 replies
  // match on all three tracks and whole-track replies on two. Each matching track adds its
  // confidence of 5.
  struct Case {
    int offset;
    bool frame450;
    int tracks;
  } cases[] = {{667, true, 3}, {-472, true, 3}, {2940, true, 3}, {102, false, 2}, {-6, false, 2}};
  for (const Case& c : cases) {
    UseDrive(c.offset, 30);
    Serve("200 OK", Reply(c.frame450));
    CReadOffsetFinder finder(lib, info);
    const ReadOffsetReport report = finder.Run();
    ASSERT_EQ(report.status, ReadOffsetReport::Found) << c.offset << ": " << report.message;
    ASSERT_EQ(report.candidates.size(), 1u) << c.offset;
    const ReadOffsetCandidate& found = report.candidates[0];
    EXPECT_EQ(found.offset, c.offset);
    EXPECT_EQ(found.tracks, c.tracks);
    EXPECT_EQ(found.confidence, 5 * c.tracks);
    EXPECT_TRUE(found.certain);
    EXPECT_EQ(found.wholeTrack, !c.frame450);
    // Run puts the start offset of 30 back; only StoreReadOffset writes the found offset.
    EXPECT_EQ(StartOffset(), 30) << "the drive's record is put back";
    EXPECT_TRUE(StoreReadOffset(lib, found.offset));
    EXPECT_EQ(StartOffset(), c.offset);
  }
}

TEST_F(ReadOffsetFinderTest, OneTrackIsLikelyNoMatchAndUnknownDiscsSaySo) {
  UseDrive(48);
  // Only track 2 has a pressing in the database.
  const AccurateRipDiscIds ids = AccurateRipIdsOf(info);
  const std::string two = plym::test::ScriptNoiseAudio(1000, 700);
  Serve("200 OK", plym::test::DbarChunk(ids.id1, ids.id2, ids.cddbId,
                                               {{0, 0, 0}, {9, 1, plym::test::ReferenceFrame450(two)}, {0, 0, 0}}));
  ReadOffsetReport report = CReadOffsetFinder(lib, info).Run();
  ASSERT_EQ(report.status, ReadOffsetReport::Found) << report.message;
  EXPECT_EQ(report.candidates[0].offset, 48);
  EXPECT_FALSE(report.candidates[0].certain);
  EXPECT_NE(report.message.find("confirm it with another disc"), std::string::npos) << report.message;

  // A pressing more than five sectors away.
  UseDrive(3000);
  Serve("200 OK", Reply(true));
  report = CReadOffsetFinder(lib, info).Run();
  EXPECT_EQ(report.status, ReadOffsetReport::NotFound) << report.message;
  EXPECT_EQ(report.tracksCompared, 3);

  Serve("404 Not Found", "");
  report = CReadOffsetFinder(lib, info).Run();
  EXPECT_EQ(report.status, ReadOffsetReport::NotInDatabase) << report.message;

  // Serve is not called here, so the cache is cleared directly. An unreachable server gives
  // Failed, not NotInDatabase.
  Config().AccurateRipServer = "http://127.0.0.1:1/ar";  // nobody listens
  std::filesystem::remove_all(AccurateRipCacheDir());
  report = CReadOffsetFinder(lib, info).Run();
  EXPECT_EQ(report.status, ReadOffsetReport::Failed);
  EXPECT_NE(report.message.find("not reachable"), std::string::npos) << report.message;
}

TEST_F(ReadOffsetFinderTest, CancelStopsEachStepAndKeepsTheRecord) {
  // For each step, the callback aborts as soon as a progress text begins with that step's name;
  // rfind at 0 is a prefix test. Every step must end Cancelled with no candidates and the start
  // offset of -12 intact.
  for (const std::string step : {"Looking", "Reading track 1", "Reading track 2"}) {
    UseDrive(667, -12, "slowread 20\n");
    Serve("200 OK", Reply(true));
    CReadOffsetFinder finder(lib, info);
    const ReadOffsetReport report = finder.Run([&](const std::string& text, int) {
      if (text.rfind(step, 0) == 0) finder.Signals().Abort();
    });
    EXPECT_EQ(report.status, ReadOffsetReport::Cancelled) << step;
    EXPECT_TRUE(report.candidates.empty());
    EXPECT_EQ(StartOffset(), -12) << step;
  }
}

}  // namespace

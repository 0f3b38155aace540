// plym-cli find-offset: drives of the library double that read a known number of samples early or
// late, a key disc whose dBAR reply the test builds from the disc's own audio and serves on
// 127.0.0.1; the offset found is saved, and a rip with it is accurate.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/AccurateRipReference.h"
#include "support/HttpTestServer.h"
#include "support/KeyDisc.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::RunProgram;
using plym::test::RunResult;

// These are the same sector starts that UseDrive writes into the drive script and uses for the
// disc IDs.
constexpr int32_t kStarts[] = {0, 1000, 1700, 2400};  // three tracks and the lead-out

class CliFindOffsetTest : public ::testing::Test {
 protected:
  // PLYM_DRELO points plym-cli at the scripted drive library. It is set for every test and removed
  // after.
  void SetUp() override { setenv("PLYM_DRELO", (BinDir() + "/DreloScript.so").c_str(), 1); }
  void TearDown() override { unsetenv("PLYM_DRELO"); }

  // A fresh program folder and drive reading `offset` samples early; the database knows the disc.
  void UseDrive(int offset, bool frame450 = true) {
    // A new home on each call, so an offset saved in one loop pass cannot carry into the next.
    home = std::make_unique<plym::test::ScopedTempDir>();
    plym::test::WriteFile(*home / "drive.txt", "track 1 audio 0\ntrack 2 audio 1000\ntrack 3 audio 1700\nleadout 2400\n"
                                               "samples noise\nreadoffset " + std::to_string(offset) + "\n");
    ASSERT_EQ(Cli({"config", "set", "AccurateRip", "AccurateRipServer", server.Url("/ar")}).exitCode, 0);
    ASSERT_EQ(Cli({"config", "set", "CTDB", "CTDBServer", server.Url("/ctdb")}).exitCode, 0);
    const std::string toc = Cli({"toc"}).out;
    uint32_t cddbId = 0;
    // The CDDB ID is read as hex from the program's own toc output, so the served reply carries
    // the same ID.
    ASSERT_EQ(std::sscanf(toc.c_str() + toc.find("CDDB disc ID: "), "CDDB disc ID: %x", &cddbId), 1) << toc;
    uint32_t id1 = 0, id2 = 0;
    // id1 sums the starts plus the lead-out: 0+1000+1700+2400 = 5100. id2 sums each start times
    // its track number, with a start of 0 counted as 1, plus the lead-out times 4:
    // 1+2000+5100+9600 = 16701.
    for (int t = 0; t < 3; ++t) {
      id1 += uint32_t(kStarts[t]);
      id2 += std::max<uint32_t>(uint32_t(kStarts[t]), 1) * uint32_t(t + 1);
    }
    id1 += uint32_t(kStarts[3]);
    id2 += uint32_t(kStarts[3]) * 4;
    std::vector<plym::test::DbarTrack> tracks;
    for (int t = 0; t < 3; ++t) {
      // Reference checksums come from the audio the script generates for the track's sectors. The
      // flags mark the disc's first and last track.
      const std::string pcm = plym::test::ScriptNoiseAudio(kStarts[t], kStarts[t + 1] - kStarts[t]);
      const auto sums = plym::test::ComputeReferenceChecksums(pcm, t == 0, t == 2);
      // Each track has confidence 5, so three agreeing tracks give 15. Without frame450, v1 sums
      // are served with a frame value of 0.
      tracks.push_back({5, frame450 ? sums.v2 : sums.v1, frame450 ? plym::test::ReferenceFrame450(pcm) : 0});
    }
    server.ServePath("/ar", "200 OK", plym::test::DbarChunk(id1, id2, cddbId, tracks));
  }
  // `home` is set only by UseDrive, which must run before any call here.
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home->path(), "--drive", *home / "drive.txt"});
    return RunProgram(args);
  }

  plym::test::HttpTestServer server;
  std::unique_ptr<plym::test::ScopedTempDir> home;
};

TEST_F(CliFindOffsetTest, FindsAndSavesTheOffsetAndTheRipWithItIsAccurate) {
  // Both signs are tested, so the offset is found and saved in either direction.
  for (int offset : {667, -472}) {
    UseDrive(offset);
    RunResult found = Cli({"find-offset", "--save"});
    ASSERT_EQ(found.exitCode, 0) << found.out << found.err;
    char line[96];
    // %+d prints the sign, e.g. "+667" and "-472".
    std::snprintf(line, sizeof line, "Read offset %+d samples (certain: 3 tracks agree, confidence 15)", offset);
    EXPECT_NE(found.out.find(line), std::string::npos) << found.out;
    std::snprintf(line, sizeof line, "Saved: the drive's read offset is now %+d samples.", offset);
    EXPECT_NE(found.out.find(line), std::string::npos) << found.out;
    EXPECT_NE(Cli({"drive-settings"}).out.find("start-offset   " + std::to_string(offset)), std::string::npos);

    RunResult rip = Cli({"rip", "--wav"});
    ASSERT_EQ(rip.exitCode, 0) << rip.out << rip.err;
    size_t accurate = 0;
    // Each match is counted and the search moves past it. A full rip expects one per track.
    for (size_t at = 0; (at = rip.out.find("AccurateRip: accurately ripped (confidence 5)", at)) != std::string::npos; ++at)
      ++accurate;
    EXPECT_EQ(accurate, 3u) << rip.out;
  }
}

TEST_F(CliFindOffsetTest, WithoutSaveOrWithoutAnAnswerTheSettingStays) {
  UseDrive(102, false);
  RunResult found = Cli({"find-offset"});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_NE(found.out.find("Read offset +102 samples (certain: 2 tracks agree, confidence 10, whole-track checksums)"),
            std::string::npos)
      << found.out;
  // Without --save the setting stays at its default of 0.
  EXPECT_NE(Cli({"drive-settings"}).out.find("start-offset   0"), std::string::npos);

  server.ServePath("/ar", "404 Not Found", "");
  // The program folder's AccurateRip data is removed so the lookup must ask the server, which now
  // answers 404.
  RunProgram({"rm", "-rf", *home / "AccurateRip"});
  found = Cli({"find-offset", "--save"});
  EXPECT_EQ(found.exitCode, 1);
  EXPECT_NE(found.err.find("not in the AccurateRip database"), std::string::npos) << found.err;
  // A failed lookup saves nothing, even with --save.
  EXPECT_NE(Cli({"drive-settings"}).out.find("start-offset   0"), std::string::npos);
  // An unknown option exits with 2.
  EXPECT_EQ(Cli({"find-offset", "--keep"}).exitCode, 2);
}

}  // namespace

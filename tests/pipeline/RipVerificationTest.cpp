// A disc rip checked as it goes: checksums of what was read, test and copy against a read that
// varies, the AccurateRip verdicts from a dBAR server on 127.0.0.1, and the rip log.
#include <gtest/gtest.h>

#include <chrono>

#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/AccurateRip.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/RipJob.h"
#include "pipeline/RipStatusFile.h"
#include "pipeline/TaskBuilder.h"
#include "support/AccurateRipReference.h"
#include "support/HttpTestServer.h"

namespace {

using plym::test::BinDir;

// The double's audio: 16-bit word w of the disc holds w & 0xFFFF.
std::string DoubleAudio(int32_t firstSector, int32_t sectors) {
  std::string pcm;
  // Each sector is 1176 16-bit words (2352 bytes), and word w goes out low byte first, so sector 1
  // starts with word 1176 = 0x498 as bytes 0x98, 0x04. The word index is kept in 64 bits.
  for (int64_t w = int64_t(firstSector) * 1176; w < int64_t(firstSector + sectors) * 1176; ++w) {
    pcm += char(w & 0xFF);
    pcm += char((w >> 8) & 0xFF);
  }
  return pcm;
}

void PutLe32(std::string& b, uint32_t v) {
  // Appends v little-endian, so 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

class RipVerificationTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    ASSERT_TRUE(lib.Load(BinDir() + "/DreloScript.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(home / "drelo.ini"), DR_OK);
    // Lookups go to the test server's /ar path. With test and copy on, track 2's unstable sector
    // is expected to make the two passes disagree.
    Config().AccurateRipServer = server.Url("/ar");
    Config().AccurateRipLookup = 1;
    Config().WriteRipLog = 1;
    Config().TestAndCopy = 1;
  }
  void TearDown() override {
    Config().TestAndCopy = 0;
    lib.Shutdown();
    lib.Unload();
  }
  plym::test::HttpTestServer server;
  CDreloLibrary lib;
};

TEST_F(RipVerificationTest, VerdictsTestCopyMismatchAndTheLogOfARip) {
  // Track 2's sector 450 reads differently every time.
  plym::test::WriteFile(home / "drive.txt", "track 1 audio 0\ntrack 2 audio 300\nleadout 600\nunstable 450\n");
  // The image describes two 300-sector tracks (sectors 0–299 and 300–599) before the leadout, so
  // the unstable sector 450 lies inside track 2.
  int drive = lib.AddImageDrive(home / "drive.txt", false);
  ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
  CDInfo info;
  ASSERT_EQ(info.ReadToc(lib), DR_OK);
  info.CalculateDiscID();
  info.SetArtist("Band");
  info.SetTitle("Album");

  // These are the reference sums for track 1, taken as the first track but not the last, over the
  // same audio the image serves.
  const auto first = plym::test::ComputeReferenceChecksums(DoubleAudio(0, 300), true, false);
  const AccurateRipDiscIds ids = AccurateRipIdsOf(info);
  // Builds a response for this disc's ids. The leading 2 matches the two entries that follow, each
  // a byte 4 and a CRC. Track 1's entry carries its true v2 sum and track 2's an unrelated value,
  // so one track verifies with confidence 4 and the other is a mismatch.
  std::string dbar;
  dbar += char(2);
  PutLe32(dbar, ids.id1);
  PutLe32(dbar, ids.id2);
  PutLe32(dbar, ids.cddbId);
  for (uint32_t crc : {first.v2, 0x12345678u}) {
    dbar += char(4);
    PutLe32(dbar, crc);
    PutLe32(dbar, 0);
  }
  server.Serve("200 OK", dbar);

  CTrackTaskList tasks;
  CRipJob job(tasks);
  job.SetLibrary(lib);
  CdJobOptions options;
  options.compressed = false;
  // With uncompressed output there is one task per audio track, so two.
  ASSERT_EQ(BuildCdJobTasks(info, options, tasks), 2);
  job.Start();
  ASSERT_TRUE(job.WaitForFinished(std::chrono::minutes(1)));
  EXPECT_TRUE(job.Close());

  const auto outcomes = job.Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0].haveChecksums);
  EXPECT_EQ(outcomes[0].checksums.accurateRipV1, first.v1);
  EXPECT_EQ(outcomes[0].checksums.accurateRipV2, first.v2);
  EXPECT_EQ(outcomes[0].checksums.crc32, first.crc);
  EXPECT_TRUE(outcomes[0].tested);
  EXPECT_FALSE(outcomes[0].CrcMismatch());
  EXPECT_EQ(outcomes[0].accurateRip, "accurately ripped (confidence 4)");
  EXPECT_TRUE(outcomes[1].CrcMismatch());
  EXPECT_EQ(outcomes[1].accurateRip, "mismatch");
  EXPECT_NE(job.AccurateRipSummary().find("found 1 submission"), std::string::npos) << job.AccurateRipSummary();

  CRipStatusFile status;
  status.Open(info.GetDiscID());
  // The verdicts also land in the disc's status record, which is opened by the same disc id.
  EXPECT_NE(status.Text(1).find("AccurateRip: accurately ripped (confidence 4)"), std::string::npos) << status.Text(1);
  EXPECT_NE(status.Text(2).find(": DIFFERENT"), std::string::npos) << status.Text(2);

  const std::string log = plym::test::ReadFile(job.RipLogFile());
  // The log is named after the artist and title, in the output directory.
  EXPECT_EQ(job.RipLogFile(), home / "out/Band - Album.log");
  char v1[96];
  std::snprintf(v1, sizeof v1, "AccurateRip v1 %08X, v2 %08X: accurately ripped (confidence 4)", first.v1, first.v2);
  // The expected log lines are: the drive path, track 2's TOC row (sectors 300–599, where 300
  // sectors at 75 per second give 4 s), both checksums with the verdict, the copy difference and
  // the closing tally.
  for (const std::string& want :
       {std::string("Plym Audio CD Ripper "), std::string("Drive: ") + home / "drive.txt",
        std::string("      2  audio           300         599  0:04.00"), std::string(v1),
        std::string(": differs from the copy"), std::string("Done: 2 of 2 tracks written, 1 accurately ripped, 1 with problems")})
    EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
}

}  // namespace

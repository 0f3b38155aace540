/*
 * Exercises CRipStatusFile, a per-disc record of rip messages: Open names the file after the disc
 * id, SelectTrack sets the track that later Write calls tag, and Query, StatusColumnText and Text
 * read the record back per track. The tests also cover clearing one track's lines, deleting the
 * record, and a FIFO sitting at the record's path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pipeline/PipelineFixture.h"
#include "pipeline/RipStatusFile.h"

namespace {

using RipStatusFileTest = PipelineFixture;

TEST_F(RipStatusFileTest, WritesLinesAndQueriesEachTrack) {
  CRipStatusFile f;
  ASSERT_TRUE(f.Open(0xab12cd03));
  // The disc id becomes eight uppercase hex digits, so 0xab12cd03 gives AB12CD03.txt, and Open
  // also creates the Status directory.
  EXPECT_EQ(f.Path(), home / "cddb/Status/AB12CD03.txt");
  EXPECT_TRUE(plym::IsDirectory(home / "cddb/Status"));

  f.SelectTrack(1);
  f.WriteInformation("started");
  f.WriteCompletion("done");
  f.SelectTrack(2);
  f.WriteInformation("started");
  // The expected text shows that the third argument is subtracted before converting at 75 sectors
  // per second: (5885 − 1000) · 1000 / 75 = 65133 ms, which is 1:05.
  f.WriteJitter(1000 + 4500 + 75 * 5 + 10, 1000 + 4500 + 75 * 6, 1000);
  f.WriteJitter(1100, 1101, 1000);
  f.WriteAbort("aborted");
  f.SelectTrack(3);
  f.WriteAbort("aborted");
  f.SelectTrack(4);
  f.WriteInformation("only info");

  EXPECT_EQ(plym::test::ReadFile(f.Path()),
            "[001][I] : started\n[001][C] : done\n[002][I] : started\n"
            "[002][J] : Jitter error detected (not corrected!) near 1:05 [m:s] (range 65133 - 66000 [ms], absolute "
            "5885 - 5950 [sectors])\n"
            "[002][J] : Jitter error detected (not corrected!) near 0:01 [m:s] (range 1333 - 1346 [ms], absolute 1100 "
            "- 1101 [sectors])\n"
            "[002][A] : aborted\n[003][A] : aborted\n[004][I] : only info\n");

  struct Case {
    int track;
    CRipStatusFile::Status status;
    int jitter;
    const char* column;
  } cases[] = {{1, CRipStatusFile::kCompleted, 0, "OK"},
               {2, CRipStatusFile::kJitter, 2, "X 2"},
               {3, CRipStatusFile::kAborted, 0, "A"},
               {4, CRipStatusFile::kNone, 0, "-"},
               {5, CRipStatusFile::kNone, 0, "-"}};
  // Track 2's two jitter lines outrank its later abort, giving kJitter with count 2. Track 4 has
  // only information and track 5 has no lines; both give kNone with the count set to 0.
  for (auto& c : cases) {
    int jitter = -1;
    EXPECT_EQ(f.Query(c.track, &jitter), c.status) << c.track;
    EXPECT_EQ(jitter, c.jitter) << c.track;
    EXPECT_EQ(CRipStatusFile::StatusColumnText(c.status, jitter), c.column) << c.track;
  }
  // Text joins a track's messages with CRLF and ends with a blank line; an unknown track gives an
  // empty string.
  EXPECT_EQ(f.Text(1), "started\r\ndone\r\n\r\n");
  EXPECT_EQ(f.Text(9), "");
}

TEST_F(RipStatusFileTest, ReRippingATrackReplacesOnlyItsLines) {
  CRipStatusFile f;
  f.Open(1);
  f.ClearTrack(1);  // a missing file stays missing
  EXPECT_FALSE(plym::FileExists(f.Path()));
  for (int t : {1, 2, 1}) {
    f.SelectTrack(t);
    f.WriteInformation("run of " + std::to_string(t));
  }
  // Both track-1 lines go, including the one written after track 2's.
  f.ClearTrack(1);
  EXPECT_EQ(plym::test::ReadFile(f.Path()), "[002][I] : run of 2\n");
  f.Delete();
  EXPECT_FALSE(plym::FileExists(f.Path()));
  EXPECT_EQ(f.Query(2), CRipStatusFile::kNone);
}

TEST_F(RipStatusFileTest, AFifoInPlaceOfTheRecordIsLeftAloneWithoutBlocking) {
  CRipStatusFile f;
  ASSERT_TRUE(f.Open(0x1234));
  ASSERT_EQ(mkfifo(f.Path().c_str(), 0600), 0);
  f.SelectTrack(1);
  // Neither ClearTrack nor WriteInformation may replace the FIFO or hang on it, and Query finds no
  // status in it.
  f.ClearTrack(1);
  f.WriteInformation("started");
  EXPECT_EQ(f.Query(1), CRipStatusFile::kNone);
  struct stat st {};
  ASSERT_EQ(lstat(f.Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

/*
 * Checks how a job summary is built from rip outcomes per track and conversion outcomes per file.
 * It covers the headline counts, the problems flag and the detail lines. It also covers the folder
 * that CommonFolder derives from the output paths.
 */
#include <gtest/gtest.h>

#include "models/JobResult.h"

namespace {

// Builds one track outcome whose task index is the track number minus one, so track 3 maps to task
// 2. The file and error are stored as given.
TrackOutcome Track(int number, int result, const std::string& file, const std::string& error = {}) {
  TrackOutcome o;
  o.trackNumber = number;
  o.taskIndex = number - 1;
  o.result = result;
  o.file = file;
  o.error = error;
  return o;
}

TEST(JobResult, CommonFolderOfTheOutputs) {
  const struct {
    std::vector<std::string> files;
    std::string folder;
  } cases[] = {
      {{}, ""},
      {{"/music/A/B/01.flac", "/music/A/B/02.flac"}, "/music/A/B"},
      {{"/music/A/B/01.flac", "/music/A/C/02.flac", ""}, "/music/A"},
      {{"/music/Ab/01.flac", "/music/A/02.flac"}, "/music"},  // whole folder names only
      {{"/a/01.flac", "/b/02.flac"}, "/"},
  };
  // Streaming the expected folder names the failing case, since the table has no other label. An
  // empty path among the files is passed over, so the third case still yields /music/A.
  for (const auto& c : cases) EXPECT_EQ(CommonFolder(c.files), c.folder) << c.folder;
}

TEST(JobResult, RipSaysWhatHappenedAndWhere) {
  JobResult all = RipJobResult({Track(1, 0, "/m/x/01.flac"), Track(2, 0, "/m/x/02.flac")}, 2, true, true,
                               "accurately ripped (confidence 3)", "/m/x/rip.log");
  EXPECT_EQ(all.headline, "2 tracks ripped.");
  EXPECT_EQ(all.folder, "/m/x");
  EXPECT_FALSE(all.problems);
  EXPECT_EQ(all.details, (std::vector<std::string>{"AccurateRip: accurately ripped (confidence 3)", "Rip log: /m/x/rip.log"}));

  JobResult mixed = RipJobResult({Track(1, 0, "/m/x/01.flac"), Track(2, 2, "", "not overwritten"),
                                  Track(3, kStepTrackFailed, "", "read error at 00:12")},
                                 4, true, true, "", "");
  // Four tracks were requested but only three outcomes were given, so the missing one counts as
  // not started. Result 2 counts as skipped and kStepTrackFailed as failed, and each of these two
  // adds a detail line.
  EXPECT_EQ(mixed.headline, "1 track ripped, 1 skipped, 1 failed, 1 not started.");
  EXPECT_EQ(mixed.details, (std::vector<std::string>{"Track 2: not overwritten", "Track 3: read error at 00:12"}));
  EXPECT_TRUE(mixed.problems);

  // With the fourth argument false the headline starts with Stopped and reports 1 of the 5
  // requested tracks. The job is flagged as having problems although no outcome carries an error.
  JobResult stopped = RipJobResult({Track(1, 0, "/m/x/01.flac"), Track(2, 1, "")}, 5, false, true, "", "");
  EXPECT_EQ(stopped.headline, "Stopped: 1 of 5 tracks ripped.");
  EXPECT_TRUE(stopped.problems);
}

TEST(JobResult, ConversionNamesTheFilesThatFailed) {
  std::vector<ConversionOutcome> outcomes(3);
  outcomes[0] = {0, "/in/a.wav", "/out/a.flac", 0, "", {}};
  outcomes[1] = {1, "/in/b.wav", "", 2, "not readable", {}};
  outcomes[2] = {2, "/in/c.wav", "/out/c.flac", 0, "", {}};
  JobResult r = ConversionJobResult(outcomes, 3, true, false);
  EXPECT_EQ(r.headline, "2 files converted, 1 skipped.");
  // The detail line names only the failed file's base name. The folder comes from the two written
  // outputs; the empty output of the skipped file is passed over.
  EXPECT_EQ(r.details, (std::vector<std::string>{"b.wav: not readable"}));
  EXPECT_EQ(r.folder, "/out");
  EXPECT_EQ(ConversionJobResult({outcomes[0]}, 1, true, true).headline, "1 file decoded.");
}

}  // namespace

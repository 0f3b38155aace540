/*
 * Exercises the main view model against a test disc environment. Loading a disc fills the track
 * rows and album fields, and edits stay pending until SaveCDInfo writes them into the album
 * record. Case and swap commands rewrite every name. The status column and details are read from
 * the rip status file kept for the disc id. A passing state such as Job or Playing returns to the
 * earlier state on RestoreState, or to NoDisc if the disc was removed meanwhile.
 */
#include <gtest/gtest.h>

#include "core/Language.h"
#include "disc/DiscTestSupport.h"
#include "models/MainViewModel.h"
#include "pipeline/RipStatusFile.h"

namespace {

using plym::test::DiscTestEnvironment;
using plym::test::MakeToc;

// Two audio tracks and a data track in a second session: the second audio track ends 11400
// sectors before the data track, so it holds 8249 sectors.
CDInfo ThreeTrackDisc() {
  CDInfo info;
  info.SetToc(MakeToc({{1, false, 0}, {2, false, 15000}, {3, true, 34650}, {0xAA, false, 40000}}));
  info.CalculateDiscID();
  info.Init();
  info.SetArtist("Artist");
  info.SetTitle("Album");
  info.SetTrackName("Song / Singer", 0);
  info.SetTrackName("Other / Band", 1);
  return info;
}

class MainViewModelTest : public ::testing::Test {
 protected:
  DiscTestEnvironment env;
  // Each test gets a fresh model, which reports Starting until a disc is loaded.
  CMainViewModel view;
};

TEST_F(MainViewModelTest, NewDiscFillsTheRowsAndTheFields) {
  EXPECT_EQ(view.State(), ViewState::Starting);
  view.LoadDisc(ThreeTrackDisc());
  EXPECT_EQ(view.State(), ViewState::Idle);
  ASSERT_EQ(view.Rows().size(), 3u);
  const TrackRow& second = view.Rows()[1];
  EXPECT_EQ(second.text[TrackRow::kName], "Other / Band");
  EXPECT_EQ(second.text[TrackRow::kTrack], "02");
  EXPECT_EQ(second.text[TrackRow::kLength], view.Album().GetTrackDuration(2));
  // Worked: 8249 × 2352 = 19401648 bytes, which is 18946 whole KB. 18946 / 1024 = 18.502, shown as
  // 18.50 with a trailing space.
  EXPECT_EQ(second.text[TrackRow::kSize], "18.50 MB ") << "8249 * 2352 bytes, whole KB, then MB";
  EXPECT_EQ(second.text[TrackRow::kStatus], "-");
  EXPECT_FALSE(view.Rows()[2].audio);
  // Rows 0 and 2 give just {1}: the data track's row is dropped and the other comes back as 1.
  EXPECT_EQ(view.AudioTracksOf({0, 2}), std::vector<int>{1});
  EXPECT_EQ(view.Fields().artist, "Artist");
  EXPECT_FALSE(view.IsModified());
}

TEST_F(MainViewModelTest, EditsReachTheRecordOnSave) {
  view.LoadDisc(ThreeTrackDisc());
  view.RenameRow(0, "Renamed");
  view.SetYear("1999");
  EXPECT_TRUE(view.IsModified());
  // After SaveCDInfo the edits are in the album record and the model reports no pending change.
  view.SaveCDInfo();
  EXPECT_FALSE(view.IsModified());
  EXPECT_EQ(view.Album().GetTrackName(0), "Renamed");
  EXPECT_EQ(view.Album().GetYear(), "1999");

  view.SetTrackOffset(5);
  EXPECT_EQ(view.Rows()[0].text[TrackRow::kTrack], "06");
  // Row numbers show the track number plus the offset, so track 01 with offset 5 shows 06. An
  // offset of 20000 is clamped to 9999.
  view.SetTrackOffset(20000);
  EXPECT_EQ(view.TrackOffset(), 9999);
  view.LoadDisc(ThreeTrackDisc());
  EXPECT_EQ(view.TrackOffset(), 0) << "every new disc starts without an offset";
}

TEST_F(MainViewModelTest, CaseAndSwapCommandsChangeEveryName) {
  view.LoadDisc(ThreeTrackDisc());
  // Case 5 swaps the two parts around " / " in each name, and case 2 upper-cases the artist and
  // the names. The change reaches the album record at once, with no SaveCDInfo.
  view.ApplyCase(5);
  EXPECT_EQ(view.Rows()[0].text[TrackRow::kName], "Singer / Song");
  EXPECT_EQ(view.Album().GetTrackName(1), "Band / Other");
  view.ApplyCase(2);
  EXPECT_EQ(view.Fields().artist, "ARTIST");
  EXPECT_EQ(view.Rows()[1].text[TrackRow::kName], "BAND / OTHER");
}

TEST_F(MainViewModelTest, ClipboardAndStatusLine) {
  view.LoadDisc(ThreeTrackDisc());
  const std::string clip = view.ClipboardText();
  // The 17 characters are Artist, Album and an empty line, each ended by CR LF (8 + 7 + 2).
  EXPECT_EQ(clip.substr(0, 17), "Artist\r\nAlbum\r\n\r\n");
  EXPECT_NE(clip.find("01\tSong / Singer\t" + view.Album().GetStartTime(1) + "\t" + view.Album().GetTrackDuration(1) + "\r\n"),
            std::string::npos);
  const double mb = view.Rows()[0].sizeMB + view.Rows()[1].sizeMB;
  EXPECT_EQ(view.StatusLine({0, 1}, 1234), FormatString(3140, 2, mb, 1234));
}

TEST_F(MainViewModelTest, StatusColumnAndDetailsComeFromTheRecords) {
  view.LoadDisc(ThreeTrackDisc());
  CRipStatusFile status;
  status.Open(view.Album().GetDiscID());
  status.SelectTrack(1);
  status.WriteInformation("started");
  status.WriteCompletion("done");
  status.SelectTrack(2);
  status.WriteJitter(15100, 15110, 15000);
  status.WriteAbort("aborted");
  view.RefreshStatusColumn();
  EXPECT_EQ(view.Rows()[0].text[TrackRow::kStatus], "OK");
  EXPECT_EQ(view.Rows()[1].text[TrackRow::kStatus], "X 1") << "jitter wins over the abort";
  EXPECT_EQ(view.Rows()[2].text[TrackRow::kStatus], "-");
  EXPECT_EQ(view.StatusDetails({1}), status.Text(2) + "\r\n");
  EXPECT_EQ(view.StatusDetails({}), status.Text(1) + "\r\n" + status.Text(2) + "\r\n") << "no selection: every track";
  view.ClearStatus();
  EXPECT_EQ(view.Rows()[0].text[TrackRow::kStatus], "-");
}

TEST_F(MainViewModelTest, PassingStatesReturnUnlessTheDiscWent) {
  view.LoadDisc(ThreeTrackDisc());
  view.EnterState(ViewState::Job);
  EXPECT_EQ(view.State(), ViewState::Job);
  view.RestoreState();
  EXPECT_EQ(view.State(), ViewState::Idle);

  env.config().SaveToCDPlayer = 1;
  view.EnterState(ViewState::Playing);
  view.RenameRow(0, "Kept");
  // With SaveToCDPlayer set, DiscRemoved writes the pending rename to the CDPlayer.ini path before
  // the rows are cleared.
  view.DiscRemoved();
  EXPECT_NE(plym::test::ReadFile(CDInfo::CDPlayerIniPath()).find("Kept"), std::string::npos)
      << "the edit is saved before the record goes";
  EXPECT_EQ(view.State(), ViewState::Playing) << "the passing state holds until it ends";
  EXPECT_TRUE(view.Rows().empty());
  view.RestoreState();
  EXPECT_EQ(view.State(), ViewState::NoDisc);
}

}  // namespace

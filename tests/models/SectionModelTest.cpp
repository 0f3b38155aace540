/*
 * Tests the model that picks a span of sectors across the tracks of a three-track test disc. It
 * covers the first and last track taken from the selection, and offsets in minutes, seconds and
 * frames clamped to their track. It also covers the info line and the spec the model builds.
 */
#include <gtest/gtest.h>

#include "core/Language.h"
#include "disc/DiscTestSupport.h"
#include "disc/CDInfo.h"
#include "models/SectionModel.h"

namespace {

class SectionModelTest : public ::testing::Test {
 protected:
  SectionModelTest() {
    // Three audio tracks of 1000, 2000 and 3000 sectors.
    info.SetToc(plym::test::MakeToc({{1, false, 0}, {2, false, 1000}, {3, false, 3000}, {0xAA, false, 6000}}));
    info.Init();
    info.SetTrackName("First", 0);
    info.SetTrackName("Second", 1);
  }
  plym::test::DiscTestEnvironment env;
  CDInfo info;
};

TEST_F(SectionModelTest, StartsAtTheFirstAndEndsAtTheLastSelectedTrack) {
  CSectionModel m(info, {2, 3});
  EXPECT_EQ(m.FromTrack(), 2);
  EXPECT_EQ(m.ToTrack(), 3);
  EXPECT_EQ(m.name, "Second");
  EXPECT_EQ(m.StartSector(), info.GetStartSector(2));
  EXPECT_EQ(m.StopSector(), info.GetSaveEndSector(3));
  CSectionModel none(info, {});
  EXPECT_EQ(none.FromTrack(), 1) << "nothing selected: the first track";
  EXPECT_EQ(none.ToTrack(), 1);
}

TEST_F(SectionModelTest, OffsetsAreClampedToTheirTrackAndMakeTheInfoLine) {
  CSectionModel m(info, {1});
  m.SetFromOffset({0, 2, 10});  // 160 sectors into track 1
  m.SetToTrack(2);
  m.SetToOffset({0, 10, 0});    // 750 sectors into track 2
  EXPECT_EQ(m.StartSector(), 160);
  // Track 2 starts at sector 1000, so 750 sectors into it is 1750. The span is 1750 − 160 + 1 =
  // 1591 sectors, which at 75 a second is 21 s and 16 frames (21 × 75 + 16 = 1591).
  EXPECT_EQ(m.StopSector(), 1750);
  // Sectors 160 to 1750, both ripped.
  EXPECT_EQ(m.InfoLine(), FormatString(3182, 0, 21, 16, 1591));
  m.SetToOffset({99, 59, 74});  // beyond the track: its end
  EXPECT_EQ(m.StopSector(), info.GetSaveEndSector(2));
  const SectionSpec spec = m.Spec(3);
  EXPECT_EQ(spec.fromOffset, 160);
  // The spec keeps offsets relative to their own track, so the stop is measured from track 2's
  // start at sector 1000.
  EXPECT_EQ(spec.toOffset, info.GetSaveEndSector(2) - 1000);
  EXPECT_EQ(spec.trackOffset, 3);
  EXPECT_EQ(Msf::FromSectors(4500 * 100).minutes, 99) << "limited to the spin ranges";
}

}  // namespace

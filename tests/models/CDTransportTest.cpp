// The CD transport over the scriptable library double, whose "player" drive plays analog faster
// than real time: the queue, next and previous, the end of a track, pause, seeking and the texts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "disc/CDInfo.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"
#include "models/CDTransport.h"
#include "streams/CDPlay.h"

using namespace plym::test;

namespace {

class CDTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(env / "disc.script",
              "track 1 audio 0\ntrack 2 audio 1500\ntrack 3 audio 3000\ntrack 4 data 20000\nleadout 30000\n"
              "player " + std::to_string(kSpeed) + "\n");
    ASSERT_EQ(LoadDreloLibrary(BinDir() + "/DreloScript.so"), DR_OK);
    lib = &DreloLib();
    const int drive = lib->AddImageDrive(env / "disc.script", false);
    ASSERT_GE(drive, 0);
    ASSERT_EQ(lib->SelectDrive(drive), DR_OK);
    ASSERT_EQ(disc.ReadToc(), DR_OK);
    env.config().CDPlayDigital = 0;
  }
  void TearDown() override { UnloadDreloLibrary(); }

  // Polls like the view's timer until something other than "playing" happens.
  CCDTransport::PollResult PollUntilChange(CCDTransport& t) {
    for (int i = 0; i < 500; ++i) {
      const auto r = t.Poll();
      if (r != CCDTransport::PollResult::Playing) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return CCDTransport::PollResult::Playing;
  }

  static constexpr int kSpeed = 7500;  // a 1500-sector track plays in 0.2 s
  DiscTestEnvironment env;
  CDreloLibrary* lib = nullptr;
  CDInfo disc;
};

TEST_F(CDTransportTest, PlaysTheQueueToItsEnd) {
  CCDPlay player(*lib);
  CCDTransport t(player, disc);
  EXPECT_EQ(t.AudioTracks(), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(t.Play(t.AudioTracks(), 0)) << t.Error();
  EXPECT_FALSE(player.IsDigital());  // a drive with its own player plays analog
  EXPECT_EQ(t.CurrentTrack(), 1);
  EXPECT_EQ(t.StatusText().rfind("Playing track 1 (00:00:", 0), 0u) << t.StatusText();
  EXPECT_EQ(PollUntilChange(t), CCDTransport::PollResult::NextTrack);
  EXPECT_EQ(t.CurrentTrack(), 2);
  EXPECT_EQ(PollUntilChange(t), CCDTransport::PollResult::NextTrack);
  EXPECT_EQ(t.CurrentTrack(), 3);
  EXPECT_EQ(PollUntilChange(t), CCDTransport::PollResult::Finished);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(t.Poll(), CCDTransport::PollResult::Idle);
}

TEST_F(CDTransportTest, NextAndPreviousMoveThroughTheQueue) {
  // A slow player, so that no track ends during the test.
  WriteFile(env / "slow.script", "track 1 audio 0\ntrack 2 audio 1500\ntrack 4 audio 4500\nleadout 6000\nplayer 75\n");
  ASSERT_EQ(lib->SelectDrive(lib->AddImageDrive(env / "slow.script", false)), DR_OK);
  ASSERT_EQ(disc.ReadToc(), DR_OK);
  CCDPlay player(*lib);
  CCDTransport t(player, disc);
  ASSERT_TRUE(t.Play({1, 2, 4}, 1));
  struct Step {
    bool next;  // else previous
    bool result;
    int track;
  } steps[] = {
      {true, true, 4},    // next
      {true, false, 4},   // nothing follows the last track
      {false, true, 2},   // previous
      {false, true, 1},   // previous
      {false, true, 1},   // on the first track: that track again
      {true, true, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.next ? "next" : "previous") << " to " << s.track);
    EXPECT_EQ(s.next ? t.Next() : t.Previous(), s.result);
    EXPECT_EQ(t.CurrentTrack(), s.track);
    EXPECT_TRUE(t.IsActive());
  }
  EXPECT_TRUE(t.CanNext());

  t.TogglePause();
  EXPECT_TRUE(t.IsPaused());
  t.TogglePause();
  EXPECT_FALSE(t.IsPaused());
  t.Stop();
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(CDTransportTest, SeekingMovesInQuarterSecondStepsWithinTheTrack) {
  WriteFile(env / "slow.script", "track 1 audio 0\ntrack 2 audio 15000\nleadout 30000\nplayer 75\n");
  ASSERT_EQ(lib->SelectDrive(lib->AddImageDrive(env / "slow.script", false)), DR_OK);
  ASSERT_EQ(disc.ReadToc(), DR_OK);
  CCDPlay player(*lib);
  CCDTransport t(player, disc);
  ASSERT_TRUE(t.Play({1, 2}, 0));
  t.SeekBegin();
  EXPECT_TRUE(player.IsPaused());
  EXPECT_EQ(t.Poll(), CCDTransport::PollResult::Playing);
  for (int count = 1; count <= 12; ++count) t.SeekStep(count);  // 78 steps of 25 sectors: 26 s
  EXPECT_EQ(t.SeekText(), "Seeking track 1 (00:00:26)\n");
  t.SeekStep(-100);  // never before the start
  EXPECT_EQ(t.SeekText(), "Seeking track 1 (00:00:00)\n");
  t.SeekStep(90);  // 2250 sectors: 30 s
  ASSERT_TRUE(t.SeekEnd());
  EXPECT_FALSE(player.IsPaused());
  EXPECT_EQ(t.StatusText(), "Playing track 1 (00:00:30)\n");

  // Past the end of the track: it ends, and the poll moves on to the next one.
  t.SeekBegin();
  t.SeekStep(1000);
  EXPECT_EQ(t.SeekText(), "Seeking track 1 (00:03:20)\n");  // the track's length
  EXPECT_TRUE(t.SeekEnd());
  EXPECT_EQ(t.Poll(), CCDTransport::PollResult::NextTrack);
  EXPECT_EQ(t.CurrentTrack(), 2);
  t.Stop();

  const int delays[][2] = {{0, 200}, {9, 200}, {10, 100}, {19, 100}, {20, 50}, {29, 50}, {30, 25}, {500, 25}};
  for (auto [step, ms] : delays) EXPECT_EQ(CCDTransport::SeekRepeatDelayMs(step), ms) << step;
}

TEST_F(CDTransportTest, ATrackThatCannotStartIsReported) {
  CCDPlay player(*lib);
  CCDTransport t(player, disc);
  EXPECT_FALSE(t.Play({4}, 0));  // a data track
  EXPECT_NE(t.Error().find("not an audio track"), std::string::npos) << t.Error();
  EXPECT_FALSE(t.Play({}, 0));
  EXPECT_FALSE(t.IsActive());

  ASSERT_EQ(lib->Eject(true), DR_OK);
  EXPECT_FALSE(t.Play({1}, 0));
  EXPECT_FALSE(t.Error().empty());
}

}  // namespace

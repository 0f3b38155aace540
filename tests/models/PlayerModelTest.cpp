// The media-file player's playlist over real files played into a private sound server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/Config.h"
#include "models/PlayerModel.h"
#include "streams/FilePlayer.h"
#include "support/PulseTestServer.h"

using namespace plym::test;

namespace {

TEST(PlayerModel, TitleIsTheNumberedTextAndTheVersion) {
  EXPECT_EQ(CPlayerModel::WindowTitle(), std::string("Plym Player, version ") + ProgramVersion());
}

class PlayerModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests are skipped rather than failed when the private sound server did not start. The WAV
    // files are written only after this check.
    if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
    // short.wav holds 44100 × 6 / 5 = 52920 stereo frames at 44100 Hz, which is 1.2 s and shows as
    // 00:01. long.wav holds 20 s, and mono.wav holds 0.2 s at 22050 Hz.
    WriteWav(dir / "short.wav", SineWave(44100 * 6 / 5, 441, 5000), 44100, 2);
    WriteWav(dir / "long.wav", SineWave(44100 * 20, 441, 5000, 44100), 44100, 2);
    WriteWav(dir / "mono.wav", Pcm(22050 / 5, 0), 22050, 1);
  }
  // Polls every 10 ms for up to 500 rounds, about 5 s. It returns the first result other than
  // Playing, or Playing if nothing changed in that time.
  CPlayerModel::PollResult PollUntilChange(CPlayerModel& m) {
    for (int i = 0; i < 500; ++i) {
      const auto r = m.Poll();
      if (r != CPlayerModel::PollResult::Playing) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return CPlayerModel::PollResult::Playing;
  }

  PulseTestServer server;
  ScopedTempDir dir;
};

TEST_F(PlayerModelTest, PlaysThePlaylistSkippingFilesThatCannotBeRead) {
  CFilePlayer player;
  CPlayerModel model(player);
  model.Add({dir / "short.wav", dir / "missing.wav", dir / "mono.wav"});
  ASSERT_TRUE(model.PlayIndex(0)) << model.Error();
  EXPECT_EQ(model.TimeText(), "00:00 / 00:01");  // the reader counts whole seconds
  EXPECT_EQ(PollUntilChange(model), CPlayerModel::PollResult::NextFile);
  EXPECT_EQ(model.Current(), 2);  // the missing file was skipped
  EXPECT_NE(model.Error().find("missing.wav"), std::string::npos) << model.Error();
  EXPECT_EQ(PollUntilChange(model), CPlayerModel::PollResult::Finished);
  EXPECT_FALSE(model.IsPlaying());
}

TEST_F(PlayerModelTest, PreviousRestartsAPlayingFileAndSeekMovesInIt) {
  CFilePlayer player;
  CPlayerModel model(player);
  model.Add({dir / "short.wav", dir / "long.wav"});
  ASSERT_TRUE(model.PlayIndex(1));
  EXPECT_EQ(model.DurationMs(), 20000);
  ASSERT_TRUE(model.SeekMs(12000));
  // GE rather than EQ, since playback may already have moved past the seek point when the position
  // is read.
  EXPECT_GE(model.PositionMs(), 12000);
  EXPECT_EQ(model.TimeText(), "00:12 / 00:20");
  model.TogglePause();
  EXPECT_TRUE(model.IsPaused());
  ASSERT_TRUE(model.Previous());  // 12 s in: back to the start of the same file
  EXPECT_EQ(model.Current(), 1);
  EXPECT_LT(model.PositionMs(), 3000);
  ASSERT_TRUE(model.Previous());  // at its start: the file before
  EXPECT_EQ(model.Current(), 0);
  EXPECT_TRUE(model.Next());
  EXPECT_EQ(model.Current(), 1);
  EXPECT_FALSE(model.Next());

  // Removing the entry before the current one moves the current index from 1 to 0.
  model.Remove(0);
  EXPECT_EQ(model.Current(), 0);
  EXPECT_EQ(model.Playlist(), std::vector<std::string>{dir / "long.wav"});
  // Clear stops both the model and the player it was built on.
  model.Clear();
  EXPECT_FALSE(model.IsPlaying());
  EXPECT_FALSE(player.IsPlaying());
}

}  // namespace

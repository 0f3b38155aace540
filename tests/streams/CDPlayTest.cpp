// CD playback of disc images through the real CD reading library into a private sound server:
// the samples that reach the null sink are the track's samples, and pause, seek and stop leave no
// worker behind.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "demodisc/DiscImage.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"
#include "streams/CDPlay.h"
#include "support/PulseTestServer.h"

using namespace plym::test;
using namespace plym::image;

namespace {

class CDPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Load(BinDir() + "/Drelo.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(env / "settings.ini"), DR_OK);
    layout.seed = 3;
    layout.tracks = {{150, TrackContent::Music, 0.7, "Two seconds", ""},
                     {1500, TrackContent::Noise, 0.5, "Twenty seconds", ""}};
    ASSERT_TRUE(WriteCueImage(layout, env / "disc.cue"));
    const int drive = lib.AddImageDrive(env / "disc.cue", false);
    ASSERT_GE(drive, 0);
    ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
    ASSERT_EQ(lib.LoadToc(), DR_OK);
    starts = TrackStarts(layout);
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }

  // Waits until `done` holds (polled like the view's timer); false after `seconds`.
  static bool WaitUntil(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  DiscTestEnvironment env;
  CDreloLibrary lib;
  DiscLayout layout;
  std::vector<int32_t> starts;
};

TEST_F(CDPlayTest, DigitalPlaybackDeliversTheTracksSamples) {
  PulseTestServer server;
  if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
  ScopedTempDir dir;
  SinkMonitor monitor(dir / "monitor.raw");
  ASSERT_TRUE(monitor.Started());
  CCDPlay player(lib);
  // An image drive has no player of its own: it plays digitally whatever the setting says.
  env.config().CDPlayDigital = 0;
  ASSERT_TRUE(player.Play(starts[0], starts[1] - 1)) << player.LastError();
  EXPECT_TRUE(player.IsDigital());
  EXPECT_TRUE(player.IsPlaying());
  int lastSecond = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        lastSecond = std::max(lastSecond, player.GetCurrentTimeInSecs());
        return !player.IsPlaying();
      },
      15));
  EXPECT_GE(lastSecond, 1);  // the time display followed the position
  monitor.Stop();

  const std::vector<uint8_t> bytes = RenderTrack(layout, 0);
  const Pcm track(reinterpret_cast<const int16_t*>(bytes.data()),
                  reinterpret_cast<const int16_t*>(bytes.data() + bytes.size()));
  const Pcm recorded = ReadRawPcm(dir / "monitor.raw");
  // Align on a stretch from the middle (the track may start with near-silence), then compare all.
  // The monitor may hold silence for the first few milliseconds: when a stream starts on a running
  // sink the server re-renders a stretch the monitor has already delivered.
  const long middle = long(track.size() / 4);  // frames: a quarter of the samples is half the track
  const long at = FindFrames(recorded, Pcm(track.begin() + middle * 2, track.begin() + middle * 2 + 4000));
  ASSERT_GE(at, 0) << "the track is not in the recording";
  const long first = at - middle;
  ASSERT_GE(first, 0) << "the monitor started after the track";
  ASSERT_LE(size_t(first) * 2 + track.size(), recorded.size()) << "the end of the track was not played";
  long silent = 0;
  while (silent < middle && recorded[size_t(first + silent) * 2] == 0 && recorded[size_t(first + silent) * 2 + 1] == 0)
    ++silent;
  EXPECT_LE(silent, 4410) << "more than 0.1 s of the track's start did not reach the output";
  EXPECT_TRUE(std::equal(track.begin() + silent * 2, track.end(), recorded.begin() + (first + silent) * 2));
}

TEST_F(CDPlayTest, PauseSeekAndStopLeaveNoWorkerBehind) {
  PulseTestServer server;
  if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
  CCDPlay player(lib);
  env.config().CDPlayDigital = 1;
  ASSERT_TRUE(player.Play(starts[1], starts[2] - 1)) << player.LastError();
  ASSERT_TRUE(WaitUntil([&] { return player.GetCurrentTimeInSecs() >= 1; }, 10));

  player.Pause(true);
  EXPECT_TRUE(player.IsPaused());
  EXPECT_TRUE(player.IsPlaying());  // a paused play is still a play
  player.Pause(false);

  // Seeking restarts the worker at the new place; the time counts from the range's start.
  ASSERT_TRUE(player.SeekToSector(10 * 75)) << player.LastError();
  EXPECT_GE(player.GetCurrentTimeInSecs(), 10);
  EXPECT_FALSE(player.SeekToSector(1500));  // beyond the range
  EXPECT_TRUE(player.IsPlaying());

  // A stop while paused (the worker waits for room in the held output) ends it at once.
  player.Pause(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(CDPlayTest, WithoutASoundServerPlayFailsWithAMessage) {
  ScopedNoSoundServer none;
  CCDPlay player(lib);
  EXPECT_FALSE(player.Play(starts[0], starts[1] - 1));
  EXPECT_NE(player.LastError().find("No sound server"), std::string::npos) << player.LastError();
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(CDPlayTest, RemovingTheDiscEndsThePlay) {
  PulseTestServer server;
  if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
  CCDPlay player(lib);
  ASSERT_TRUE(player.Play(starts[1], starts[2] - 1)) << player.LastError();
  ASSERT_EQ(lib.Eject(true), DR_OK);
  EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }, 10));
  player.Stop();
}

}  // namespace

// plym-cli play, play-file and record against a private sound server, and without any.
#include <gtest/gtest.h>

#include <chrono>

#include "demodisc/DiscImage.h"
#include "support/PulseTestServer.h"

using namespace plym::test;
using namespace plym::image;

namespace {

// Each test gets its own home holding a two-track cue image and a one-second sine tone as a WAV
// file.
class CliSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.tracks = {{150, TrackContent::Music, 0.7, "One", ""}, {75, TrackContent::Noise, 0.5, "Two", ""}};
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue"));
    WriteWav(home / "tone.wav", tone, 44100, 2);
  }
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    return RunProgram(args);
  }
  // Runs a command while parec records the null sink's monitor; the recording's samples.
  Pcm CliHeard(const std::vector<std::string>& args, RunResult& result) {
    {
      SinkMonitor monitor(home / "heard.raw");
      if (!monitor.Started()) ADD_FAILURE() << "parec did not start recording the sink";
      result = Cli(args);
    }
    return ReadRawPcm(home / "heard.raw");
  }

  ScopedTempDir home;
  DiscLayout layout;
  const Pcm tone = SineWave(44100, 441, 9000);
};

TEST_F(CliSoundTest, WithoutASoundServerEverySoundCommandFailsAtOnce) {
  // No sound server is reachable while this object is in scope.
  ScopedNoSoundServer none;
  const std::vector<std::vector<std::string>> commands = {
      {"play", "--digital", "--tracks", "1"},
      {"play"},  // an image drive plays digitally anyway
      {"play-file", home / "tone.wav"},
      {"record", "--seconds", "2", "--output", home / "r.flac", "--encoder", "17"},
      {"record", "--list-devices"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
    // Each command must fail within two seconds instead of waiting for a server.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Cli(command);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("No sound server could be reached"), std::string::npos) << r.err;
  }
  // The failed record command left no file behind: reading it gives nothing.
  EXPECT_FALSE(plym::test::ReadFile(home / "r.flac").size());
}

TEST_F(CliSoundTest, PlayAndPlayFileReachTheSoundServer) {
  PulseTestServer server;
  // Skips rather than fails when no private server can be started on this machine.
  if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
  RunResult r;
  Pcm heard = CliHeard({"play", "--tracks", "1"}, r);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Playing track 1 (digital)"), std::string::npos) << r.out;
  const auto bytes = RenderTrack(layout, 0);
  // The track's bytes are read as 16-bit samples, so they compare with the recorded samples.
  const Pcm track(reinterpret_cast<const int16_t*>(bytes.data()),
                  reinterpret_cast<const int16_t*>(bytes.data() + bytes.size()));
  // 4000 samples taken 88200 samples into the track, which is one second of stereo at 44100 Hz.
  // They must appear somewhere in what the sink heard.
  EXPECT_GE(FindFrames(heard, Pcm(track.begin() + 88200, track.begin() + 92200)), 0) << "the track was not heard";

  heard = CliHeard({"play-file", home / "tone.wav", home / "missing.wav"}, r);
  // One file plays and the other is missing, so the run ends with exit code 1, yet the tone is
  // still heard.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // one of the two files could not be played
  EXPECT_NE(r.out.find("Playing " + home / "tone.wav"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
  EXPECT_GE(FindFrames(heard, Pcm(tone.begin(), tone.begin() + 4000)), 0) << "the tone was not heard";
}

TEST_F(CliSoundTest, RecordWritesTheAskedSecondsOfWhatPlays) {
  PulseTestServer server;
  if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
  RunResult list = Cli({"record", "--list-devices"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find(PulseTestServer::kMonitorName), std::string::npos) << list.out;

  // Five seconds of tone, longer than the two-second recording, so the player is still playing
  // while the recording runs.
  const Pcm long_tone = SineWave(44100 * 5, 441, 9000);
  WriteWav(home / "long.wav", long_tone, 44100, 2);
  BackgroundProgram player({"paplay", home / "long.wav"}, "/dev/null");
  // The name ends in .wav, but encoder 17 gives the file its own extension, which the next check
  // expects.
  const RunResult r = Cli({"record", "--seconds", "2", "--device", "1", "--encoder", "17", "--output",
                           home / "rec/take.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, home / "rec/take.flac\n");  // the encoder's extension
  const RunResult decoded = RunProgram({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                                        "--sign=signed", "-o", home / "take.raw", home / "rec/take.flac"});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  const Pcm samples = ReadRawPcm(home / "take.raw");
  // Two seconds times 44100 frames times 2 channels gives 176400 samples.
  EXPECT_EQ(samples.size(), 2u * 44100 * 2);
  const long at = FindFrames(samples, Pcm(long_tone.begin(), long_tone.begin() + 4000));
  ASSERT_GE(at, 0) << "the tone is not in the recording";

  // A second recording to the same name keeps the first one.
  const RunResult again = Cli({"record", "--seconds", "1", "--device", "1", "--encoder", "17", "--output",
                               home / "rec/take.flac"});
  // Recording again to an existing name fails and keeps the first take.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
}

}  // namespace

// plym-cli riff-wav and convert, run as a program on files written by independent encoders.
#include <gtest/gtest.h>

#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::HaveProgram;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;

RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

class CliConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "lame", "ffmpeg", "ffprobe"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // A stereo 44100 Hz tone of `seconds` as a WAV file.
  std::string Tone(const std::string& name, double seconds, int frequency = 440) {
    std::string path = work / name;
    auto r = RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", std::to_string(seconds),
                         "sine", std::to_string(frequency)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
  }
  ScopedTempDir home, work;
};

TEST_F(CliConvertTest, RiffWavAddThenStripGivesTheMpegFileBack) {
  std::string mp3 = work / "song.mp3";
  ASSERT_EQ(RunProgram({"lame", "--quiet", "-b", "160", "--tt", "Song", Tone("t.wav", 1.5), mp3}).exitCode, 0);
  const std::string original = ReadFile(mp3);

  RunResult add = Cli(home.path(), {"riff-wav", "add", "--delete-source", mp3});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out, work / "song.wav\n");
  EXPECT_FALSE(plym::FileExists(mp3));
  RunResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,bit_rate:format=format_name",
                                "-of", "default=nw=1", work / "song.wav"});
  EXPECT_NE(probe.out.find("codec_name=mp3"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("bit_rate=160000"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("format_name=wav"), std::string::npos) << probe.out;

  RunResult strip = Cli(home.path(), {"riff-wav", "strip", work / "song.wav"});
  ASSERT_EQ(strip.exitCode, 0) << strip.err;
  EXPECT_TRUE(ReadFile(mp3) == original);
  EXPECT_TRUE(plym::FileExists(work / "song.wav")) << "kept without --delete-source";

  // A PCM WAV is no MPEG RIFF-WAV: refused, and the exit status says so.
  RunResult pcm = Cli(home.path(), {"riff-wav", "strip", work / "t.wav"});
  EXPECT_EQ(pcm.exitCode, 1);
  EXPECT_NE(pcm.err.find("is not a MPEG RIFF-WAV file"), std::string::npos) << pcm.err;
  EXPECT_EQ(Cli(home.path(), {"riff-wav", "wrap", mp3}).exitCode, 2);
}

}  // namespace

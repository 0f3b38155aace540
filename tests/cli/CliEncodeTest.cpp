// plym-cli encoders and encode, run as a program on WAV files written here.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

// A canonical 16-bit stereo 44100 Hz WAV file holding `data`.
std::string Wav(const std::string& data) {
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) +
         u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

std::string SomeAudio(size_t frames) {
  std::string data(frames * 4, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7919) >> 3);
  return data;
}

class CliEncodeTest : public ::testing::Test {
 protected:
  ScopedTempDir home, work;
};

TEST_F(CliEncodeTest, EncodersListsTheRegistry) {
  RunResult r = Cli(home.path(), {"encoders"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" 0  Lame MP3 Encoder (version 1.00, engine "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1  External Encoder"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("17  FLAC Encoder DLL"), std::string::npos);
  EXPECT_NE(r.out.find("18  Opus Encoder (libopus "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("19  Apple Lossless Encoder (ALAC in MP4)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-1  WAV Output Encoder"), std::string::npos);
  EXPECT_EQ(Cli(home.path(), {"encoders", "extra"}).exitCode, 2);
}

TEST_F(CliEncodeTest, EncodesToFlacLosslessly) {
  const std::string audio = SomeAudio(30000);
  WriteFile(work / "song.wav", Wav(audio));
  RunResult r = Cli(home.path(), {"encode", "--encoder", "17", "--output", work / "out", work / "song.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, work / "out/song.flac\n");
  RunResult d = RunProgram({"flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed",
                            work / "out/song.flac"});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  EXPECT_TRUE(d.out == audio);

  // A second run keeps the existing output unless told otherwise.
  r = Cli(home.path(), {"encode", "--encoder", "17", "--output", work / "out", work / "song.wav"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("use --overwrite"), std::string::npos);
  r = Cli(home.path(), {"encode", "--encoder", "17", "--overwrite", "--output", work / "out", work / "song.wav"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliEncodeTest, Failures) {
  WriteFile(work / "song.wav", Wav(SomeAudio(1000)));
  WriteFile(work / "broken.wav", "RIFF junk");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"encode", "--encoder", "20", work / "song.wav"}, 1, "not part of this build"},
      {{"encode", "--encoder", "x", work / "song.wav"}, 2, "needs a number"},
      {{"encode", work / "song.wav"}, 2, "needs --encoder"},
      {{"encode", "--encoder", "10", work / "song.wav"}, 1, "it is the input"},
      {{"encode", "--encoder", "12", work / "broken.wav"}, 1, "broken.wav"},
  };
  for (const Case& c : cases) {
    RunResult r = Cli(home.path(), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The failed encode left nothing behind, and the input is untouched.
  EXPECT_FALSE(plym::FileExists(work / "broken.ogg"));
  EXPECT_EQ(ReadFile(work / "song.wav"), Wav(SomeAudio(1000)));
}

}  // namespace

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

// Each run gets the program path and --home in front, so settings and outputs land in the test's
// own folder and not the user's.
RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

// A canonical 16-bit stereo 44100 Hz WAV file holding `data`.
std::string Wav(const std::string& data) {
  // The value's bytes are copied in host order, so the header comes out little-endian, as WAV
  // requires, only on a little-endian host.
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size is 36 plus the data: "WAVE" (4), the fmt header (8), its 16-byte body and the
  // data header (8). The byte rate is 44100 * 4, and the block align is 4 because 2 channels * 2
  // bytes.
  return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) +
         u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

std::string SomeAudio(size_t frames) {
  // Each 16-bit stereo frame is 4 bytes, so 30000 frames make 120000 bytes.
  std::string data(frames * 4, '\0');
  // A repeatable pattern that is not silence, so the lossless round trip compares real content.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7919) >> 3);
  return data;
}

class CliEncodeTest : public ::testing::Test {
 protected:
  // Fresh folders for each test: home holds the settings, and work holds the inputs and outputs.
  ScopedTempDir home, work;
};

TEST_F(CliEncodeTest, EncodersListsTheRegistryWithNamesAndReadiness) {
  RunResult r = Cli(home.path(), {"encoders"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The line of an encoder, found by its ID and names.
  auto line = [&](const std::string& start) {
    // The leading newline and trailing space make the ID column match whole, e.g. " 17  flac" and
    // not " 17  flac2". A missing line gives an empty string, so the find that follows fails.
    size_t at = r.out.find("\n" + start + " ");
    return at == std::string::npos ? std::string() : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  };
  EXPECT_NE(line("  0  mp3,lame").find(" Lame MP3 Encoder (version 1.00, engine "), std::string::npos) << r.out;
  EXPECT_NE(line("  0  mp3,lame").find(" ready"), std::string::npos) << r.out;
  EXPECT_NE(line(" 17  flac").find(" FLAC Encoder"), std::string::npos) << r.out;
  EXPECT_NE(line(" 17  flac").find(" ready"), std::string::npos) << r.out;
  EXPECT_NE(line(" -1  wav16,pcm").find(" WAV Output Encoder "), std::string::npos) << r.out;
  EXPECT_NE(line("  1  external,command").find(
                " needs a program (set it: plym-cli encoder-settings external program PATH)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(line(" 15  ape,monkeys-audio").find(" not available: "), std::string::npos) << r.out;
  EXPECT_NE(line(" 18  opus").find(" Opus Encoder (libopus "), std::string::npos) << r.out;
  EXPECT_NE(line(" 19  alac,m4a").find(" Apple Lossless Encoder (ALAC in MP4)"), std::string::npos) << r.out;
  // Usage errors such as an extra argument exit with 2. Refused values and failed work exit with
  // 1.
  EXPECT_EQ(Cli(home.path(), {"encoders", "extra"}).exitCode, 2);
}

TEST_F(CliEncodeTest, EncoderSettingsByTheFieldsOfTheSettingsPage) {
  // Defaults answer before anything was written.
  EXPECT_EQ(Cli(home.path(), {"config", "get", "EncoderSetting_17", "nUser1"}).out, "8\n");
  RunResult r = Cli(home.path(), {"encoder-settings", "lame"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nquality "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[Stereo | J-stereo | Forced Stereo | Mono]"), std::string::npos) << r.out;

  // An empty `says` is found at 0, so the stderr check passes for the cases that succeed.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on stderr when it fails
  } cases[] = {
      {{"encoder-settings", "flac", "level", "5"}, 0, ""},
      {{"encoder-settings", "flac", "level", "compression-level 6"}, 0, ""},
      {{"encoder-settings", "flac", "level", "42"}, 1, "is not one of the allowed values: compression-level 0 |"},
      {{"encoder-settings", "flac", "speed", "1"}, 2, "flac has no setting 'speed'; its settings: channels, level"},
      {{"encoder-settings", "banana"}, 2, "no encoder 'banana'"},
      {{"encoder-settings", "17", "channels", "mono"}, 0, ""},
      {{"config", "set", "General", "EncoderType", "banana"}, 2, "allowed: an encoder's name or ID: wav16, mp3, "},
      {{"config", "set", "General", "EncoderType", "vorbis"}, 0, ""},
      {{"config", "set", "General", "bNormTrack", "5"}, 2, "allowed: 0 (off) or 1 (on)"},
      {{"config", "set", "General", "ThreadPriority", "x"}, 2, "from -2 to 2"},
      {{"config", "set", "EncoderSetting_17", "nUser1", "42"}, 2, "'level' would be out of range"},
      {{"config", "set", "EncoderSetting_17", "nUser1", "abc"}, 2, "allowed: a whole number"},
      {{"config", "set", "Mine", "anything", "goes"}, 0, ""},
  };
  // All cases share one home and run in order, so each sees what the earlier ones stored. The
  // refused "42" leaves level at the 6 stored just before it.
  for (const Case& c : cases) {
    r = Cli(home.path(), c.args);
    // The last argument names the failing case in the message.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // What was accepted is stored as the program stores it; what was refused left no trace.
  const std::string ini = ReadFile(home / "Plym Audio CD Ripper.ini");
  // "vorbis" was given by name and is stored by its ID.
  EXPECT_NE(ini.find("EncoderType=12\n"), std::string::npos) << ini;
  // The refused "5" did not reach the file; the stored value is 0.
  EXPECT_NE(ini.find("bNormTrack=0\n"), std::string::npos) << ini;
  // "compression-level 6" was stored as the bare number 6.
  EXPECT_EQ(Cli(home.path(), {"config", "get", "EncoderSetting_17", "nUser1"}).out, "6\n");
  // "mono" was stored as 3.
  EXPECT_EQ(Cli(home.path(), {"config", "get", "EncoderSetting_17", "nMode"}).out, "3\n");
  // Reading by setting name turns the stored 6 back into its listed form.
  EXPECT_EQ(Cli(home.path(), {"encoder-settings", "flac", "level"}).out, "compression-level 6\n");
}

TEST_F(CliEncodeTest, EncodesToFlacLosslessly) {
  const std::string audio = SomeAudio(30000);
  WriteFile(work / "song.wav", Wav(audio));
  // The output file takes the input's base name with the encoder's extension, inside --output.
  RunResult r = Cli(home.path(), {"encode", "--encoder", "17", "--output", work / "out", work / "song.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, work / "out/song.flac\n");
  // flac decodes to raw little-endian signed PCM on stdout, the same layout SomeAudio produced.
  RunResult d = RunProgram({"flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed",
                            work / "out/song.flac"});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  // EXPECT_TRUE reports a mismatch without printing both 120000-byte buffers.
  EXPECT_TRUE(d.out == audio);

  // A second run keeps the existing output unless told otherwise.
  r = Cli(home.path(), {"encode", "--encoder", "17", "--output", work / "out", work / "song.wav"});
  // An existing output is refused with exit 1 and a hint.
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
      {{"encode", "--encoder", "99", work / "song.wav"}, 2, "no encoder '99'; use one of wav16, mp3, "},
      {{"encode", "--encoder", "x", work / "song.wav"}, 2, "no encoder 'x'"},
      {{"encode", "--encoder", "ape", work / "song.wav"}, 1, "encoder ape (15) not available: "},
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
  // The input still matches a freshly built copy byte for byte.
  EXPECT_EQ(ReadFile(work / "song.wav"), Wav(SomeAudio(1000)));
}

}  // namespace

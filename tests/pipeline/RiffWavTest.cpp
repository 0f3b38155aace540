// MPEG audio in RIFF-WAV: the container's header, wrap and unwrap of files written by independent
// encoders, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Paths.h"
#include "core/UserInterface.h"
#include "pipeline/MPEGHeader.h"
#include "pipeline/RiffWav.h"
#include "support/TestSupport.h"

using plym::test::HaveProgram;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::WriteFile;
using namespace std::string_literals;

namespace {

// Little-endian readers for header fields; U32 joins two U16 halves, low half first.
uint32_t U16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8; }
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

// Keeps the messages the service shows.
class RecordingUi : public plym::NonInteractiveUserInterface {
 public:
  // Each shown text is kept in order and the message kind is dropped.
  void ShowMessage(const std::string& text, plym::MessageKind) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

class RiffWavTest : public ::testing::Test {
 protected:
  // The recording UI is installed for each test and the previous one restored after, so the
  // refusals' messages land in m_ui.
  void SetUp() override { m_previous = plym::SetUserInterface(m_ui); }
  void TearDown() override { plym::SetUserInterface(m_previous); }

  // Writes a two-second 440 Hz sine with sox, 44100 Hz stereo 16-bit, into the temporary folder as
  // input for the encoders. The exit code is checked, but the path is returned either way.
  std::string Silence() {
    std::string wav = m_dir / "in.wav";
    auto r = RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return wav;
  }

  plym::test::ScopedTempDir m_dir;
  std::shared_ptr<RecordingUi> m_ui = std::make_shared<RecordingUi>();
  std::shared_ptr<plym::IUserInterface> m_previous;
};

// The layout checked is "RIFF" and its size, then "WAVEfmt ", then the format chunk of f bytes
// from offset 20. After it come a 12-byte "fact" chunk and the "data" header, 40 + f bytes in all.
// The format size is 18 plus the extra size: 30 = 18 + 12, 40 = 18 + 22, 32 = 18 + 14.
TEST_F(RiffWavTest, HeaderFieldsByLayer) {
  struct Case {
    int layer, kbps, rate, channels;
    uint32_t formatSize, avgBytes, blockAlign, extraSize;
    uint32_t extraField;
  } cases[] = {
      {3, 128, 44100, 2, 30, 16000, 1, 12, 415},  // the quotient falls just under 416
      {3, 48, 44100, 2, 30, 6000, 1, 12, 156},    // exactly 156
      {3, 64, 22050, 1, 30, 8000, 1, 12, 207},  // 207.99999...
      {2, 192, 48000, 2, 40, 24000, 1, 22, 1},
      {2, 96, 48000, 1, 40, 12000, 1, 22, 8},
      {0, 0, 44100, 2, 32, 16500, 384, 14, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layer) + "/" + std::to_string(c.kbps));
    // 1000 is the data size and 77 the sample count, which lands in the fact chunk unchanged.
    std::string h = RiffWavHeader(c.layer, c.kbps, c.rate, c.channels, 1000, 77);
    const uint32_t f = c.formatSize;
    ASSERT_EQ(h.size(), 40 + f);
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes plus the data: (40 + f − 8) + 1000,
    // which is 1062 when f is 30.
    EXPECT_EQ(U32(h, 4), f + 1000 + 32);
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(h, 16), f);
    EXPECT_EQ(U16(h, 22), uint32_t(c.channels));
    EXPECT_EQ(U32(h, 24), uint32_t(c.rate));
    // For the MPEG layers the average byte rate is the bitrate over 8: 128 kbps gives 16000 and 48
    // kbps gives 6000.
    EXPECT_EQ(U32(h, 28), c.avgBytes);
    EXPECT_EQ(U16(h, 32), c.blockAlign);
    EXPECT_EQ(U16(h, 36), c.extraSize);
    // Layer 3: block size; layer 2: head mode (both at 24); SCX: the first extra byte.
    EXPECT_EQ(c.layer == 0 ? uint32_t(uint8_t(h[20 + 18])) : U16(h, 20 + 24), c.extraField);
    EXPECT_EQ(h.substr(20 + f, 4), "fact");
    EXPECT_EQ(U32(h, 28 + f), 77u);
    EXPECT_EQ(h.substr(32 + f, 4), "data");
    EXPECT_EQ(U32(h, 36 + f), 1000u);
  }
  // Layers other than 3 estimate the sample count from the data size.
  EXPECT_EQ(RiffWavSampleCount(2, 192, 48000, 2, 1000, 0), 1536u);
  // The layer comes from the extension in upper or lower case. The dot in the directory name is
  // not taken for one, and scx gives 0.
  EXPECT_EQ(RiffWavLayerOf("/a.b/x.mp3"), 3);
  EXPECT_EQ(RiffWavLayerOf("x.MP2"), 2);
  EXPECT_EQ(RiffWavLayerOf("x.scx"), 0);
}

TEST_F(RiffWavTest, WrapThenUnwrapGivesTheMpegFileBackAndFfprobeReadsTheWrappedOne) {
  if (!HaveProgram("sox") || !HaveProgram("lame") || !HaveProgram("ffprobe")) GTEST_SKIP() << "tools missing";
  std::string wav = Silence();
  struct Case {
    const char* name;
    std::vector<std::string> encode;
    const char* codec;
    int layer;
  } cases[] = {
      {"tagged.mp3", {"lame", "--quiet", "-b", "128", "--tt", "Title", "--ta", "Artist", "--id3v2-only", wav}, "mp3", 3},
      {"vbr.mp3", {"lame", "--quiet", "-V", "4", "--add-id3v2", "--tt", "X", wav}, "mp3", 3},
      {"layer2.mp2", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "mp2", "-b:a", "192k"}, "mp2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mpeg = m_dir / c.name;
    std::vector<std::string> argv = c.encode;
    argv.push_back(mpeg);
    auto r = RunProgram(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string original = ReadFile(mpeg);

    std::string written;
    // The first true asks for wrapping and the second for deleting the source. The written path
    // replaces the four-character extension with .wav.
    ASSERT_EQ(RiffWavCommandFile(true, mpeg, true, &written), 0) << (m_ui->messages.empty() ? "" : m_ui->messages[0]);
    EXPECT_EQ(written, m_dir / (std::string(c.name).substr(0, std::strlen(c.name) - 4) + ".wav"));
    EXPECT_FALSE(plym::FileExists(mpeg)) << "the source is deleted when asked";
    std::string wrapped = ReadFile(written);
    // The wrapped file ends with the MPEG bytes unchanged, tags included.
    EXPECT_EQ(wrapped.substr(wrapped.size() - original.size()), original);
    auto probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:format=format_name", "-of",
                             "default=nw=1", written});
    EXPECT_NE(probe.out.find(std::string("codec_name=") + c.codec), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("format_name=wav"), std::string::npos) << probe.out;
    if (c.layer == 3) {
      // The "fact" chunk counts the samples per channel of every frame.
      MpegHeaderInfo info;
      // Wrapping deleted the MPEG file, so it is written back before being scanned.
      WriteFile(mpeg, original);
      ASSERT_EQ(ScanMpegFile(mpeg, info), MpegScan::Ok);
      // Two seconds at 44100 Hz is 88200 samples per channel.
      EXPECT_GE(info.samplesPerChannel, 88200);
      // With a 30-byte format chunk, the fact count sits at 28 + 30 = 58.
      EXPECT_EQ(U32(wrapped, 28 + 30), uint32_t(info.samplesPerChannel));
    }

    // Unwrapping stores the new name back into written; false keeps the wrapped source.
    ASSERT_EQ(RiffWavCommandFile(false, written, false, &written), 0);
    // The unwrapped name ends in .mp3 for every case, the layer-2 one included.
    EXPECT_EQ(written, m_dir / (std::string(c.name).substr(0, std::strlen(c.name) - 4) + ".mp3"));
    EXPECT_TRUE(ReadFile(written) == original) << "unwrapping gives the MPEG bytes back";
  }
}

// Each case must return 1, show a first message containing its text, and leave the file's bytes as
// they were.
TEST_F(RiffWavTest, RefusesWhatItCannotHandleAndKeepsTheSource) {
  struct Case {
    const char* name;
    std::string content;
    bool add;
    std::string message;
  } cases[] = {
      {"pcm.wav", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0"s + std::string(30, '\0'), false,
       "is not a MPEG RIFF-WAV file"},
      {"plain.wav", "RIFX0000WAVEfmt " + std::string(40, '\0'), false, "is not a MPEG RIFF-WAV file"},
      {"nofmt.wav", "RIFF0000WAVExxxx" + std::string(40, '\0'), false, "Could not find format tag"},
      {"nodata.wav", "RIFF\x30\0\0\0WAVEfmt \x1e\0\0\0\x55\0"s + std::string(40, '\0'), false, "data tag not found"},
      {"text.mp3", std::string(2000, 'x'), true, "Could not find MPEG sync header"},
      {"missing.mp3", "", true, "Could not open file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ui->messages.clear();
    std::string path = m_dir / c.name;
    // missing.mp3 has no content, so it is never written and the call meets a file that does not
    // exist.
    if (!c.content.empty()) WriteFile(path, c.content);
    EXPECT_EQ(RiffWavCommandFile(c.add, path, true, nullptr), 1);
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_NE(m_ui->messages[0].find(c.message), std::string::npos) << m_ui->messages[0];
    if (!c.content.empty()) {
      EXPECT_EQ(ReadFile(path), c.content) << "a failure never deletes the source";
    }
  }
  // An MPEG layer that does not match the extension.
  if (HaveProgram("sox") && HaveProgram("lame")) {
    m_ui->messages.clear();
    std::string wav = Silence();
    RunProgram({"lame", "--quiet", wav, m_dir / "real.mp3"});
    // An MP3 under an .mp2 name: its frames are layer 3 while the extension gives layer 2.
    std::rename((m_dir / "real.mp3").c_str(), (m_dir / "real.mp2").c_str());
    EXPECT_EQ(RiffWavCommandFile(true, m_dir / "real.mp2", false, nullptr), 1);
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_NE(m_ui->messages[0].find("does not match MPEG Layer Tag"), std::string::npos);
  }
}

}  // namespace

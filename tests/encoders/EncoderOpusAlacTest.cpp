// Opus and Apple Lossless output read back by independent tools: ffmpeg/ffprobe and opusinfo.
#include <cstring>

#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

class EncoderOpusAlacTest : public EncoderTest {
 protected:
  // Non-ASCII title and artist check UTF-8 tags; the task is returned by value, so each caller
  // gets its own copy.
  CEncoderTask Task() const {
    CEncoderTask task;
    task.m_strTrackName = "Fünf Öfen";
    task.m_strArtist = "Die Ärzte";
    task.m_strAlbum = "Album";
    task.m_strYear = "1999";
    task.m_strGenre = "Rock";
    task.m_nTrackNumber = 3;
    task.m_nTotalTracks = 12;
    return task;
  }
  // Decodes with ffmpeg at `rate`, 16-bit interleaved.
  static Samples DecodeAt(const std::string& path, int rate) {
    // -ar makes ffmpeg resample to `rate`; "-" sends raw signed 16-bit little-endian samples to
    // standard output.
    RunResult r = RunProgram({"ffmpeg", "-v", "error", "-i", path, "-ar", std::to_string(rate), "-f", "s16le",
                              "-acodec", "pcm_s16le", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The sample count is bytes / 2, which drops any odd trailing byte.
    Samples s(r.out.size() / 2);
    memcpy(s.data(), r.out.data(), s.size() * 2);
    return s;
  }
};

TEST_F(EncoderOpusAlacTest, OpusDecodesWithTagsAndWithoutPaddingAtEitherEnd) {
  auto enc = CreateEncoderObject(ENCODER_OPUS);
  ASSERT_TRUE(enc && enc->IsAvailable());
  // The input is 3 s plus 17 frames, 132317 frames in all, so the length is not a whole number of
  // seconds.
  const int frames = 44100 * 3 + 17;
  Samples in = Sine(frames, 2, 44100, 440);
  CEncoderTask task = Task();
  ASSERT_EQ(EncodeAll(*enc, Out("o"), 44100, 2, in, &task), MIVU_OK);
  Probe p = ProbeFfprobe(Out("o.opus"));
  EXPECT_EQ(p.codec, "opus");
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(p.tags["TITLE"], "Fünf Öfen");
  EXPECT_EQ(p.tags["ARTIST"], "Die Ärzte");
  EXPECT_EQ(p.tags["ALBUM"], "Album");
  // The Opus track tag is the bare number; the ALAC test below expects "3/12" for the same task.
  EXPECT_EQ(p.tags["TRACK"], "3");
  EXPECT_EQ(p.tags["DATE"], "1999");
  EXPECT_EQ(p.tags["GENRE"], "Rock");
  // Gapless: the pre-skip and the end trim leave exactly the input's length at 48 kHz.
  Samples at48 = DecodeAt(Out("o.opus"), 48000);
  // The frame count is samples / 2; 132317 × 48000 / 44100 ≈ 144018.5, and a tolerance of 2 frames
  // allows for rounding.
  EXPECT_NEAR(double(at48.size() / 2), frames * 48000.0 / 44100.0, 2.0);
  Samples at44 = DecodeAt(Out("o.opus"), 44100);
  // A lossy codec cannot be bit-exact, so each channel needs only 20 dB after a delay search of up
  // to 100 frames.
  EXPECT_GT(SnrDb(in, at44, 2, 0, 100), 20);
  EXPECT_GT(SnrDb(in, at44, 2, 1, 100), 20);
  // opusinfo is optional; without it, the header checks are skipped rather than failed.
  if (HaveProgram("opusinfo")) {
    RunResult info = RunProgram({"opusinfo", Out("o.opus")});
    EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("Original sample rate: 44100"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
  }
}

TEST_F(EncoderOpusAlacTest, OpusSettings) {
  // Each field feeds one setting key below; `channels` is the channel count expected in the
  // output.
  struct Case {
    int mode, bitRate, rateMode, complexity, frame;
    const char* application;
    int channels;
  } cases[] = {
      {0, 96, 0, 10, 3, "audio", 2},
      {1, 48, 2, 0, 0, "voip", 1},
      {0, 256, 1, 5, 5, "lowdelay", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application);
    // Every key of the case is written before the encoder is created. Settings are not reset
    // between cases, but each case sets all six keys again.
    Set(ENCODER_OPUS, "nMode", c.mode);
    Set(ENCODER_OPUS, "nBitRate", c.bitRate);
    Set(ENCODER_OPUS, "nUser1", c.rateMode);
    Set(ENCODER_OPUS, "nUser2", c.complexity);
    Set(ENCODER_OPUS, "nVersion", c.frame);
    Set(ENCODER_OPUS, "strUser1", c.application);
    auto enc = CreateEncoderObject(ENCODER_OPUS);
    Samples in = Sine(44100 * 4, 2, 44100, 440);
    ASSERT_EQ(EncodeAll(*enc, Out("s"), 44100, 2, in), MIVU_OK);
    Probe p = ProbeFfprobe(Out("s.opus"));
    EXPECT_EQ(p.channels, c.channels);
    // The size follows the bit rate (within what VBR and the container add).
    const double kbps = double(ReadFile(Out("s.opus")).size()) * 8 / 4 / 1000;
    EXPECT_GT(kbps, c.bitRate * 0.5) << kbps;
    EXPECT_LT(kbps, c.bitRate * 1.5) << kbps;
    // For the case with rate mode 2, only opusinfo's exit status is checked.
    if (c.rateMode == 2 && HaveProgram("opusinfo")) {
      RunResult info = RunProgram({"opusinfo", Out("s.opus")});
      EXPECT_EQ(info.exitCode, 0) << info.err;
    }
  }
}

TEST_F(EncoderOpusAlacTest, AlacIsBitExactWithTags) {
  struct Case {
    int mode, inChannels;
  } cases[] = {{0, 2}, {1, 1}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.inChannels));
    Set(ENCODER_ALAC, "nMode", c.mode);
    auto enc = CreateEncoderObject(ENCODER_ALAC);
    ASSERT_TRUE(enc && enc->IsAvailable());
    Samples in = Noise(44100 * 2 + 1001, c.inChannels);  // a short last frame
    CEncoderTask task = Task();
    ASSERT_EQ(EncodeAll(*enc, Out("a"), 44100, c.inChannels, in, &task), MIVU_OK);
    Probe p = ProbeFfprobe(Out("a.m4a"));
    EXPECT_EQ(p.codec, "alac");
    EXPECT_EQ(p.rate, 44100);
    // Mode 1 writes one channel; every other mode here writes two.
    const int outChannels = c.mode == 1 ? 1 : 2;
    EXPECT_EQ(p.channels, outChannels);
    EXPECT_EQ(p.tags["TITLE"], "Fünf Öfen");
    EXPECT_EQ(p.tags["ARTIST"], "Die Ärzte");
    EXPECT_EQ(p.tags["ALBUM"], "Album");
    EXPECT_EQ(p.tags["TRACK"], "3/12");
    EXPECT_EQ(p.tags["DATE"], "1999");
    Samples expected = in;
    // Mono input into stereo output should arrive with each sample copied into both channels.
    if (outChannels == 2 && c.inChannels == 1) {
      expected.clear();
      for (int16_t v : in) expected.insert(expected.end(), {v, v});
    }
    Decoded d = DecodeFfmpeg(Out("a.m4a"));
    // ASSERT on the size ends this iteration before the contents are compared; EXPECT_TRUE avoids
    // printing two large vectors on failure.
    ASSERT_EQ(d.samples.size(), expected.size());
    EXPECT_TRUE(d.samples == expected);
  }
}

TEST_F(EncoderOpusAlacTest, UncreatableOutputIsAnError) {
  // Both encoders share the fixture's message log, so the count below covers the two of them.
  for (int id : {ENCODER_OPUS, ENCODER_ALAC}) {
    auto enc = CreateEncoderObject(id);
    ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
    // Only a failure is required; the exact status code may differ between the two encoders.
    EXPECT_NE(enc->OpenStream(Out("missing/dir/x"), 44100, 2), MIVU_OK) << id;
    // CloseStream and DeInitEncoder are still called after the failed open.
    enc->CloseStream();
    enc->DeInitEncoder();
  }
  // Exactly one message is expected per failed open, two in total.
  EXPECT_EQ(Messages().size(), 2u);
}

}  // namespace
}  // namespace plym::test

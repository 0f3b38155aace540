// WAV, AIFF, AU and raw output through libsndfile, read back by libsndfile and ffprobe.
#include <sndfile.h>

#include "encoders/EncoderTestSupport.h"
#include "encoders/EncoderWAV.h"

namespace plym::test {
namespace {

class EncoderWAVTest : public EncoderTest {
 protected:
  // An ID 10 encoder with the given stored settings.
  std::unique_ptr<CEncoder> MakeWav(int container, int encoding, int rate, int mode) {
    CIniFile& ini = Config().Ini();
    ini.SetValue("EncoderSetting_10", "nUser2", container);
    ini.SetValue("EncoderSetting_10", "nUser1", encoding);
    ini.SetValue("EncoderSetting_10", "nSampleRate", rate);
    ini.SetValue("EncoderSetting_10", "nMode", mode);
    return CreateEncoderObject(ENCODER_WAV);
  }
};

TEST_F(EncoderWAVTest, PcmStereoIsBitExact) {
  auto enc = MakeWav(0, 0, 44100, 0);
  ASSERT_TRUE(enc);
  Samples in = Noise(20000, 2);
  ASSERT_EQ(EncodeAll(*enc, Out("t"), 44100, 2, in), MIVU_OK);
  Decoded d = ReadSndfile(Out("t.wav"));
  EXPECT_EQ(d.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.samples, in);
  // A canonical 44-byte header followed by exactly the input bytes.
  std::string bytes = ReadFile(Out("t.wav"));
  ASSERT_EQ(bytes.size(), 44 + in.size() * 2);
  EXPECT_EQ(bytes.compare(44, std::string::npos, reinterpret_cast<const char*>(in.data()), in.size() * 2), 0);
}

TEST_F(EncoderWAVTest, ContainersAndEncodings) {
  struct Case {
    int container, encoding;
    const char* file;
    int format;             // as libsndfile reads it back
    const char* codec;      // as ffprobe names it; null: ffmpeg has no reader for little-endian AU
  } cases[] = {
      {0, 1, "c.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, "pcm_mulaw"},
      {0, 2, "c.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, "pcm_alaw"},
      {0, 3, "c.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "adpcm_ima_wav"},
      {0, 4, "c.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, "adpcm_ms"},
      {1, 0, "c.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "pcm_s16be"},
      {2, 1, "c.au", SF_FORMAT_AU | SF_FORMAT_ULAW, "pcm_mulaw"},
      {2, 0, "c.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, "pcm_s16be"},
      {3, 0, "c.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, nullptr},
      {3, 4, "c.au", SF_FORMAT_AU | SF_FORMAT_ALAW, nullptr},  // AU falls back to A-law
  };
  Samples in = Sine(8000, 2, 44100, 440);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.encoding));
    auto enc = MakeWav(c.container, c.encoding, 44100, 0);
    ASSERT_EQ(EncodeAll(*enc, Out("c"), 44100, 2, in), MIVU_OK);
    EXPECT_EQ(enc->GetExtension(), std::string(c.file).substr(2));
    Decoded d = ReadSndfile(Out(c.file));
    EXPECT_EQ(d.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format);
    EXPECT_EQ(d.channels, 2);
    EXPECT_GT(SnrDb(in, d.samples, 2, 0, 0), 25);
    if (!c.codec) continue;
    Probe p = ProbeFfprobe(Out(c.file));
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.rate, 44100);
    EXPECT_EQ(p.channels, 2);
  }
}

TEST_F(EncoderWAVTest, RawIsHeaderless16BitPcmInTheChosenByteOrder) {
  Samples in = Noise(1000, 2);
  for (int container : {4, 5}) {
    auto enc = MakeWav(container, 3, 44100, 0);  // the encoding choice does not apply to raw
    ASSERT_EQ(EncodeAll(*enc, Out("r"), 44100, 2, in), MIVU_OK);
    std::string bytes = ReadFile(Out("r.raw"));
    ASSERT_EQ(bytes.size(), in.size() * 2);
    for (size_t i = 0; i < in.size(); ++i) {
      uint8_t hi = uint8_t(bytes[2 * i + (container == 4 ? 0 : 1)]), lo = uint8_t(bytes[2 * i + (container == 4 ? 1 : 0)]);
      ASSERT_EQ(int16_t(hi << 8 | lo), in[i]) << "container " << container << " value " << i;
    }
  }
}

TEST_F(EncoderWAVTest, OutputRateDecimatesByTheWholeQuotient) {
  Samples in = Noise(4003, 2);
  auto quarter = MakeWav(0, 0, 11025, 0);
  ASSERT_EQ(EncodeAll(*quarter, Out("q"), 44100, 2, in), MIVU_OK);
  Decoded d = ReadSndfile(Out("q.wav"));
  EXPECT_EQ(d.rate, 11025);
  Samples expected;
  // Chunks of 8192 values are 4096 frames, a multiple of 4: frames 0, 4, 8, ... of the whole input.
  for (size_t f = 0; f < in.size() / 2; f += 4) expected.insert(expected.end(), {in[2 * f], in[2 * f + 1]});
  EXPECT_EQ(d.samples, expected);

  // 22050 Hz input with 44100 Hz in the settings: quotient 0, every sample stays.
  auto up = MakeWav(0, 0, 44100, 0);
  ASSERT_EQ(EncodeAll(*up, Out("u"), 22050, 2, in), MIVU_OK);
  d = ReadSndfile(Out("u.wav"));
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.samples, in);
}

TEST_F(EncoderWAVTest, MonoOutputFromStereoIsTheDownmix) {
  auto enc = MakeWav(0, 0, 44100, 1);
  Samples in = Noise(10000, 2);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  ASSERT_EQ(enc->OpenStream(Out("m"), 44100, 2), MIVU_OK);
  EXPECT_EQ(enc->m_dwInBufferSize, 16384u);
  enc->CloseStream();
  ASSERT_EQ(EncodeAll(*enc, Out("m"), 44100, 2, in), MIVU_OK);
  Decoded d = ReadSndfile(Out("m.wav"));
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.samples, Downmix(in));
}

TEST_F(EncoderWAVTest, StereoOutputFromMonoIsUpmixed) {
  auto enc = MakeWav(0, 0, 44100, 0);
  Samples in = Noise(10000, 1);
  ASSERT_EQ(EncodeAll(*enc, Out("s"), 44100, 1, in), MIVU_OK);
  Decoded d = ReadSndfile(Out("s.wav"));
  ASSERT_EQ(d.channels, 2);
  ASSERT_EQ(d.samples.size(), in.size() * 2);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(d.samples[2 * i], in[i]);
    ASSERT_EQ(d.samples[2 * i + 1], in[i]);
  }
}

TEST_F(EncoderWAVTest, FixedEncoderCopiesTheStreamWhateverTheSettings) {
  auto enc = MakeWav(2, 1, 11025, 0);
  enc.reset();
  auto fixed = CreateEncoderObject(ENCODER_WAV_FIXED);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->GetID(), ENCODER_WAV);
  EXPECT_EQ(fixed->GetSettingsSection(), "EncoderSetting_10");
  EXPECT_EQ(fixed->GetEncoderName(), "WAV Output Encoder");
  Samples in = Noise(7000, 1);
  ASSERT_EQ(fixed->InitEncoder(nullptr), MIVU_OK);
  ASSERT_EQ(fixed->OpenStream(Out("f"), 22050, 1), MIVU_OK);
  EXPECT_EQ(fixed->GetEncoderName(), "PCM WAV file");
  fixed->CloseStream();
  ASSERT_EQ(EncodeAll(*fixed, Out("f"), 22050, 1, in), MIVU_OK);
  Decoded d = ReadSndfile(Out("f.wav"));
  EXPECT_EQ(d.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(d.rate, 22050);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.samples, in);
}

TEST_F(EncoderWAVTest, UncreatableOutputIsAnError) {
  auto enc = MakeWav(0, 0, 44100, 0);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(enc->OpenStream(Out("missing/dir/t"), 44100, 2), MIVU_ERROR);
  EXPECT_EQ(enc->CloseStream(), MIVU_OK);
}

}  // namespace
}  // namespace plym::test

// WAV, AIFF, AU and raw output through libsndfile, read back by libsndfile and ffprobe.
#include <sndfile.h>

#include <algorithm>
#include <cmath>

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

// The level of `samples` against a full-scale sine, in dB, leaving out the filter's settling at
// both ends.
double LevelDb(const Samples& samples, size_t edge) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = edge; i + edge < samples.size(); ++i, ++n) sum += double(samples[i]) * samples[i];
  const double rms = n ? std::sqrt(sum / double(n)) : 0;
  return 20 * std::log10(std::max(rms, 1e-9) / (32767 / std::sqrt(2.0)));
}

TEST_F(EncoderWAVTest, OtherOutputRatesAreResampledWithoutAliasing) {
  struct Case {
    int inRate, outRate;
    double hz;
    bool passes;  // below the new Nyquist frequency: kept at its level; above: gone
  } cases[] = {
      {44100, 22050, 15000, false},  // would fold back to 7050 Hz
      {44100, 11025, 7000, false},
      {44100, 22050, 1000, true},
      {44100, 11025, 3000, true},
      {22050, 44100, 1000, true},  // a higher rate than the stream's is converted too
      {48000, 44100, 18000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inRate) + " -> " + std::to_string(c.outRate) + " Hz, tone " + std::to_string(c.hz));
    const int frames = c.inRate + 1;  // one second and one frame: the exact ratio is not whole
    Samples in = Sine(frames, 1, c.inRate, c.hz, 1.0);
    auto enc = MakeWav(0, 0, c.outRate, 1);
    ASSERT_EQ(EncodeAll(*enc, Out("r"), c.inRate, 1, in), MIVU_OK);
    Decoded d = ReadSndfile(Out("r.wav"));
    EXPECT_EQ(d.rate, c.outRate);
    const double exact = double(frames) * c.outRate / c.inRate;
    EXPECT_LE(std::abs(double(d.samples.size()) - exact), 1.0) << d.samples.size() << " frames for " << exact;
    const double level = LevelDb(d.samples, size_t(c.outRate / 100));
    if (c.passes)
      EXPECT_NEAR(level, LevelDb(in, 0), 0.2);
    else
      EXPECT_LT(level, -60.0);
  }
}

TEST_F(EncoderWAVTest, StereoRateChangeKeepsTheChannelsApart) {
  // Left 1 kHz, right 1.5 kHz: after halving the rate each channel still holds only its own tone.
  Samples in = Sine(44100, 2, 44100, 1000, 0.5);
  auto enc = MakeWav(0, 0, 22050, 0);
  ASSERT_EQ(EncodeAll(*enc, Out("s"), 44100, 2, in), MIVU_OK);
  Decoded d = ReadSndfile(Out("s.wav"));
  ASSERT_EQ(d.channels, 2);
  ASSERT_NEAR(double(d.samples.size()), 44100.0, 2.0);
  Samples expected = Sine(22050, 2, 22050, 1000, 0.5);
  // Same tones at the new rate, apart from the filter's delay-free rounding: compare in the middle.
  double maxDiff = 0;
  for (size_t i = 2000; i + 2000 < expected.size(); ++i) maxDiff = std::max(maxDiff, std::abs(double(d.samples[i]) - expected[i]));
  EXPECT_LT(maxDiff, 50.0);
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

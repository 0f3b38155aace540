/*
 * Tests the normalizer's formulas against hand-worked values, then runs the file path from end to
 * end. GetMaxWaveValue measures the absolute peak of a WAV into the task, and
 * CalculateNormalizationFactor turns that peak into m_dNormFactor with the fixture's levels.
 * NormWav then scales every sample by that factor, either into a .nrm.wav beside the source or
 * over the source itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/Normalize.h"
#include "pipeline/PipelineFixture.h"
#include "streams/AudioFile.h"

namespace {

void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  CAudioFile f;
  ASSERT_TRUE(f.OpenForWrite(path, 44100, 2));
  ASSERT_TRUE(f.WriteSamples(samples.data(), long(samples.size() * 2)));
}

std::vector<int16_t> ReadWav(const std::string& path) {
  CAudioFile f;
  std::vector<int16_t> out;
  if (!f.OpenForRead(path)) return out;
  out.resize(size_t(f.SamplesLeft()));
  f.ReadSamples(out.data(), long(out.size() * 2));
  return out;
}

TEST(NormalizationFactor, RaisesQuietAndLowersLoudPeaks) {
  NormLevels l;
  struct Case {
    int peak;
    double factor;
  } cases[] = {
      {16384, 90 / ((16384 - 0.99999) * 0.0030517578125) * 0.99999},  // about 1.80009
      {32767, 98 / ((32767 - 0.99999) * 0.0030517578125) * 0.99999},  // about 0.98005
      {30000, 1.0},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(NormalizationFactor(c.peak, l), c.factor) << c.peak;
  EXPECT_NEAR(NormalizationFactor(16384, l), 1.80009, 1e-5);
  EXPECT_NEAR(NormalizationFactor(32767, l), 0.98005, 1e-5);
  EXPECT_LT(NormalizationFactor(0, l), 0.0);  // silence: the low rule gives a negative factor
}

TEST(ScaleSample, ClipsAndTruncates) {
  struct Case {
    int16_t in;
    double factor;
    int16_t out;
  } cases[] = {{-32768, 1.5, -32768}, {32767, 1.5, 32767}, {1000, 1.8, 1800}, {-3, 1.5, -4}, {3, 1.5, 4},
               {-3, 1.4, -4}, {7, 0.5, 3}, {-7, 0.5, -3}, {0, -2.0, 0}};
  for (auto& c : cases) EXPECT_EQ(ScaleSample(c.in, c.factor), c.out) << c.in << " x " << c.factor;
}

using NormWavTest = PipelineFixture;

TEST_F(NormWavTest, MeasuresThePeakAndRewritesTheFile) {
  std::string base = home / "t";
  std::vector<int16_t> samples(40000);
  // The ramp stays within -8000..7920, so the single -16384 sample sets the peak at 16384.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 200) * 80 - 8000);
  samples[12345] = -16384;
  WriteWav(base + ".wav", samples);

  CTrackTask task;
  task.m_strFile = base + ".wav";
  JobSignals signals;
  ASSERT_EQ(GetMaxWaveValue(task, signals), 0);
  EXPECT_EQ(task.m_nPeakValue, 16384);
  EXPECT_EQ(signals.percent, 100);
  CalculateNormalizationFactor(task);
  EXPECT_NEAR(task.m_dNormFactor, 1.80009, 1e-5);

  ASSERT_EQ(NormWav(base, false, task.m_dNormFactor, signals), 0);
  auto scaled = ReadWav(base + ".nrm.wav");
  ASSERT_EQ(scaled.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(scaled[i], ScaleSample(samples[i], task.m_dNormFactor)) << i;
  // -16384 x 1.80009 is about -29492.7, which truncates to -29492.
  EXPECT_EQ(scaled[12345], -29492);
  EXPECT_EQ(ReadWav(base + ".wav"), samples);

  ASSERT_EQ(NormWav(base, true, 2.0, signals), 0);
  EXPECT_FALSE(plym::FileExists(base + ".nrm.wav"));
  EXPECT_EQ(ReadWav(base + ".wav")[12345], -32768);

  signals.abort = 1;
  ASSERT_EQ(NormWav(base, true, 0.5, signals), 0);
  EXPECT_FALSE(plym::FileExists(base + ".nrm.wav"));
  EXPECT_EQ(ReadWav(base + ".wav")[12345], -32768);  // the source stays on abort

  task.m_strFile = home / "missing.wav";
  EXPECT_EQ(GetMaxWaveValue(task, signals), 1);
  EXPECT_EQ(NormWav(home / "missing", true, 2.0, signals), 1);
}

}  // namespace

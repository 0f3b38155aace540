// Sample conditioning of the encoder base: downmix, upmix, rate change, normalization factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoders/Encode.h"

namespace {

// The smallest concrete encoder: it only exposes the base's conditioning.
class ConditioningEncoder : public CEncoder {
 public:
  int GetSettingsPage() override { return 0; }
  // Records only the channel count that conditioning reads; the rate is ignored because tests set
  // the rate-change fields directly.
  int OpenStream(const std::string&, int, int nChannels) override {
    m_nInputChannels = nChannels;
    return MIVU_OK;
  }
  // Discards the samples, because tests read the conditioned values from m_pInBuffer instead.
  int EncodeChunk(int16_t*, uint32_t) override { return MIVU_OK; }
  int CloseStream() override { return BaseCloseStream(); }
  using CEncoder::ConditionedChannels;
  using CEncoder::DrainInput;
  using CEncoder::InitInputStream;
  using CEncoder::ProcessInput;
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

  // Sets the advertised size, prepares the input stream, conditions `in`, and returns the first n
  // values of m_pInBuffer, where n is the count ProcessInput reports.
  std::vector<int16_t> Run(std::vector<int16_t> in, uint32_t bufferSize = 64) {
    m_dwInBufferSize = bufferSize;
    EXPECT_EQ(InitInputStream(), MIVU_OK);
    uint32_t n = ProcessInput(in.data(), uint32_t(in.size()));
    return std::vector<int16_t>(m_pInBuffer.get(), m_pInBuffer.get() + n);
  }
};

using Samples = std::vector<int16_t>;

TEST(ConditioningTest, DownmixHalvesEachChannelTowardZeroBeforeSumming) {
  ConditioningEncoder enc;
  enc.m_bDownMixToMono = true;
  // Each pair becomes a/2 + b/2 with truncation toward zero: (-3,-3) gives -1 + -1 = -2,
  // (32767,32767) gives 32766, (1,0) gives 0 and (100,-50) gives 25.
  EXPECT_EQ(enc.Run({-3, -3, 32767, 32767, -32768, -32768, 1, 0, 100, -50}),
            (Samples{-2, 32766, -32768, 0, 25}));
}

TEST(ConditioningTest, UpmixDoublesTheChunkAndHalvesTheAdvertisedBufferSize) {
  ConditioningEncoder enc;
  enc.m_bUpMixToStereo = true;
  enc.m_dwInBufferSize = 8;
  ASSERT_EQ(enc.InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(enc.Run({1, -2, 3, 4}, 8), (Samples{1, 1, -2, -2, 3, 3, 4, 4}));
  // Run set the size back to 8, so the halving to 4 happens during Run; 4 mono values then fill
  // the 8 stereo values.
  EXPECT_EQ(enc.m_dwInBufferSize, 4u);
}

TEST(ConditioningTest, NormalizationFactor) {
  // Factor 1.0 leaves even the extremes unchanged; positive halves round up (1.5 × 3 = 4.5 gives
  // 5); 32.8 × 1000 = 32800 clamps to 32767.
  struct Case {
    double factor;
    Samples in, out;
  } cases[] = {
      {1.0, {3, -3, 32767, -32768}, {3, -3, 32767, -32768}},
      {1.5, {3, -3, 0, 2}, {5, -4, 0, 3}},
      {0.5, {100, -100, 1}, {50, -49, 1}},
      {32.8, {1000, -1000, 999}, {32767, -32768, 32767}},  // saturates instead of wrapping
  };
  for (const Case& c : cases) {
    // Each case gets a fresh encoder so no conditioning state carries over.
    ConditioningEncoder enc;
    enc.m_dNormFactor = c.factor;
    EXPECT_EQ(enc.Run(c.in), c.out) << "factor " << c.factor;
  }
}

TEST(ConditioningTest, RateChangeHoldsBackNoSampleOnceDrained) {
  struct Case {
    int inChannels;
    bool downmix, upmix;
    int from, to;
  } cases[] = {
      {2, false, false, 44100, 22050}, {2, true, false, 44100, 22050}, {1, false, true, 44100, 22050},
      {1, false, false, 22050, 44100}, {2, false, false, 44100, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    ConditioningEncoder enc;
    enc.OpenStream("", c.from, c.inChannels);
    enc.m_bDownMixToMono = c.downmix;
    enc.m_bUpMixToStereo = c.upmix;
    enc.m_nConvertFromRate = c.from;
    enc.m_nConvertToRate = c.to;
    enc.m_dwInBufferSize = c.downmix ? 2048 : 1024;
    ASSERT_EQ(enc.InitInputStream(), MIVU_OK);
    // Read back after InitInputStream, because that step can change the size, as the upmix test
    // shows.
    const uint32_t chunk = enc.m_dwInBufferSize;
    const int outChannels = enc.ConditionedChannels();
    // 100 chunks of 1000 values (short of the buffer), then the drain.
    uint64_t values = 0;
    for (int i = 0; i < 100; ++i) {
      Samples in(std::min<uint32_t>(chunk, 1000), 1000);
      values += enc.ProcessInput(in.data(), uint32_t(in.size()));
    }
    while (uint32_t n = enc.DrainInput()) values += n;
    const double inFrames = 100.0 * std::min<uint32_t>(chunk, 1000) / c.inChannels;
    // For the first case: 100 chunks of 1000 stereo values make 50000 frames, and 50000 × 22050 /
    // 44100 = 25000 output frames, with a tolerance of one.
    EXPECT_NEAR(double(values / uint64_t(outChannels)), inFrames * c.to / c.from, 1.0);
  }
}

TEST(ConditioningTest, ChunkLargerThanAdvertisedIsCutToTheBuffer) {
  ConditioningEncoder enc;
  // Six values against a buffer of 4: only the first four are conditioned.
  EXPECT_EQ(enc.Run({1, 2, 3, 4, 5, 6}, 4), (Samples{1, 2, 3, 4}));
}

TEST(ConditioningTest, InitEncoderNamesTheOutputInTheOutputFolder) {
  ConditioningEncoder enc;
  enc.strExtention = "flac";
  CEncoderTask task;
  task.m_strFile = "/music/Artist/01 Song.name.mp3";
  EXPECT_EQ(enc.InitEncoder(&task), MIVU_OK);
  // Only the text after the last dot is replaced, and with no output folder the file stays beside
  // its source.
  EXPECT_EQ(task.m_strOutFile, "/music/Artist/01 Song.name.flac");
  task.m_strOutputDir = "/out/";
  enc.InitEncoder(&task);
  // With an output folder, only the file name is kept and placed in that folder.
  EXPECT_EQ(task.m_strOutFile, "/out/01 Song.name.flac");
  EXPECT_EQ(enc.m_pTask, &task);
}

}  // namespace

// Sample conditioning of the encoder base: downmix, upmix, decimation, normalization factor.
#include <gtest/gtest.h>

#include <vector>

#include "encoders/Encode.h"

namespace {

// The smallest concrete encoder: it only exposes the base's conditioning.
class ConditioningEncoder : public CEncoder {
 public:
  int GetSettingsPage() override { return 0; }
  int OpenStream(const std::string&, int, int nChannels) override {
    m_nInputChannels = nChannels;
    return MIVU_OK;
  }
  int EncodeChunk(int16_t*, uint32_t) override { return MIVU_OK; }
  int CloseStream() override { return BaseCloseStream(); }
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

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
  EXPECT_EQ(enc.Run({-3, -3, 32767, 32767, -32768, -32768, 1, 0, 100, -50}),
            (Samples{-2, 32766, -32768, 0, 25}));
}

TEST(ConditioningTest, UpmixDoublesTheChunkAndHalvesTheAdvertisedBufferSize) {
  ConditioningEncoder enc;
  enc.m_bUpMixToStereo = true;
  enc.m_dwInBufferSize = 8;
  ASSERT_EQ(enc.InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(enc.Run({1, -2, 3, 4}, 8), (Samples{1, 1, -2, -2, 3, 3, 4, 4}));
  EXPECT_EQ(enc.m_dwInBufferSize, 4u);
}

TEST(ConditioningTest, NormalizationFactor) {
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
    ConditioningEncoder enc;
    enc.m_dNormFactor = c.factor;
    EXPECT_EQ(enc.Run(c.in), c.out) << "factor " << c.factor;
  }
}

TEST(ConditioningTest, DecimationKeepsEverySecondFrame) {
  ConditioningEncoder stereo;
  stereo.m_dDecimation = 2.0;
  EXPECT_EQ(stereo.Run({1, 2, 3, 4, 5, 6, 7, 8}), (Samples{1, 2, 5, 6}));

  // After a downmix a frame is one value, even though the channel mode says "stereo" for an
  // encoder that numbers mono as 3.
  ConditioningEncoder downmixed;
  downmixed.nMode = 3;
  downmixed.m_dDecimation = 2.0;
  downmixed.m_bDownMixToMono = true;
  EXPECT_EQ(downmixed.Run({2, 2, 4, 4, 6, 6, 8, 8}), (Samples{2, 6}));

  ConditioningEncoder mono;
  mono.OpenStream("", 44100, 1);
  mono.nMode = 1;
  mono.m_dDecimation = 2.0;
  EXPECT_EQ(mono.Run({1, 2, 3, 4, 5}), (Samples{1, 3, 5}));
}

TEST(ConditioningTest, ChunkLargerThanAdvertisedIsCutToTheBuffer) {
  ConditioningEncoder enc;
  EXPECT_EQ(enc.Run({1, 2, 3, 4, 5, 6}, 4), (Samples{1, 2, 3, 4}));
}

TEST(ConditioningTest, InitEncoderNamesTheOutputInTheOutputFolder) {
  ConditioningEncoder enc;
  enc.strExtention = "flac";
  CEncoderTask task;
  task.m_strFile = "/music/Artist/01 Song.name.mp3";
  EXPECT_EQ(enc.InitEncoder(&task), MIVU_OK);
  EXPECT_EQ(task.m_strOutFile, "/music/Artist/01 Song.name.flac");
  task.m_strOutputDir = "/out/";
  enc.InitEncoder(&task);
  EXPECT_EQ(task.m_strOutFile, "/out/01 Song.name.flac");
  EXPECT_EQ(enc.m_pTask, &task);
}

}  // namespace

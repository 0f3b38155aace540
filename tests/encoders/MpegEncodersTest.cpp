// The real Blade-interface modules (lame_enc.so, BladeEnc.so over libmp3lame, MP2Enc.so over
// twolame) driven through their encoder objects; outputs read back by ffprobe and ffmpeg.
#include <cstring>

#include "encoders/DLLEncoder.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

constexpr int kRate = 44100;
// 2 × 44100 = 88200 frames per channel, which is the 2.0 s the duration checks compare against.
constexpr int kFrames = kRate * 2;  // two seconds

class MpegEncodersTest : public EncoderTest {};

TEST_F(MpegEncodersTest, OutputsCarryTheAskedCodecRateAndChannels) {
  // Each case gives settings stored before the object is created, and the codec, rate and channels
  // ffprobe must report for the result.
  struct Case {
    const char* name;
    int id;
    std::vector<std::pair<const char*, int>> settings;
    int inChannels;
    const char* codec;
    int rate, channels;
  } cases[] = {
      {"lame cbr", ENCODER_LAME_DLL, {{"bCRC", 0}, {"nBitRate", 192}, {"nOutSampleRate", 0}}, 2, "mp3", 44100, 2},
      {"lame vbr mono", ENCODER_LAME_DLL, {{"nMode", 3}}, 2, "mp3", 44100, 1},
      {"lame mpeg2", ENCODER_LAME_DLL, {{"nVersion", 1}}, 2, "mp3", 22050, 2},
      {"lame resample", ENCODER_LAME_DLL, {{"bCRC", 1}, {"nBitRate", 128}, {"nOutSampleRate", 32000}}, 2, "mp3",
       32000, 2},
      {"blade", ENCODER_BLADE_DLL, {{"nBitRate", 160}, {"bCRC", 1}}, 2, "mp3", 44100, 2},
      {"blade upmix", ENCODER_BLADE_DLL, {}, 1, "mp3", 44100, 2},
      {"mp2", ENCODER_MP2_DLL, {{"nBitRate", 224}, {"nMode", 1}}, 2, "mp2", 44100, 2},
      {"mp2 mpeg2 mono", ENCODER_MP2_DLL, {{"nBitRate", 64}, {"nVersion", 1}, {"nMode", 3}}, 2, "mp2", 22050, 1},
      {"mp2 vbr no padding", ENCODER_MP2_DLL, {{"bCRC", 0x5005}}, 2, "mp2", 44100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are stored before CreateEncoderObject because a new object takes its values
    // from the stored settings.
    for (auto [key, value] : c.settings) Set(c.id, key, value);
    auto enc = CreateEncoderObject(c.id);
    // The failure message prints the encoder's name, or "null" when the factory gave no object.
    ASSERT_TRUE(enc && enc->IsAvailable()) << (enc ? enc->GetEncoderName() : "null");
    Samples in = Sine(kFrames, c.inChannels, kRate, 1000);
    const std::string name = Out(c.name);
    ASSERT_EQ(EncodeAll(*enc, name, kRate, c.inChannels, in), MIVU_OK);
    // The encoder appends its own extension to the name it was given, so the test builds the same
    // path to probe.
    const std::string file = name + "." + enc->GetExtension();
    Probe p = ProbeFfprobe(file);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.rate, c.rate);
    EXPECT_EQ(p.channels, c.channels);
    // The tolerance allows ±0.1 s around the 2 s of input.
    EXPECT_NEAR(p.duration, 2.0, 0.1);
    // Without the reset, one case's keys would carry into the next case for the same ID. For
    // example, "lame vbr mono" would inherit nBitRate 192.
    ResetSettings();
  }
}

TEST_F(MpegEncodersTest, SineSurvivesWithAHighSignalToNoiseRatio) {
  struct Case {
    int id;
    int bitrate;
    double minSnr;
  } cases[] = {{ENCODER_LAME_DLL, 192, 25}, {ENCODER_BLADE_DLL, 192, 25}, {ENCODER_MP2_DLL, 256, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Set(c.id, "nBitRate", c.bitrate);
    Set(c.id, "bCRC", 0);
    Set(c.id, "nOutSampleRate", 0);
    auto enc = CreateEncoderObject(c.id);
    Samples in = Sine(kFrames, 2, kRate, 440);
    const std::string name = Out("snr" + std::to_string(c.id));
    ASSERT_EQ(EncodeAll(*enc, name, kRate, 2, in), MIVU_OK);
    Decoded d = DecodeFfmpeg(name + "." + enc->GetExtension());
    ASSERT_EQ(d.channels, 2);
    // The last argument selects the channel, so each channel must stay above 25 dB on its own.
    EXPECT_GT(SnrDb(in, d.samples, 2, 0), c.minSnr);
    EXPECT_GT(SnrDb(in, d.samples, 2, 1), c.minSnr);
  }
}

// The first frame of a VBR file is the LAME/Xing frame: "Xing" with the frame count, then "LAME".
TEST_F(MpegEncodersTest, LameVbrFileHasAValidXingHeader) {
  auto enc = CreateEncoderObject(ENCODER_LAME_DLL);  // default: VBR-New, VBR 2
  // The encoder reserves 2048 bytes at the start for the ID3 tag, so the first audio frame begins
  // at offset 2048.
  enc->m_nReservedTagBytes = 2048;
  Samples in = Sine(kFrames, 2, kRate, 1000);
  ASSERT_EQ(EncodeAll(*enc, Out("vbr"), kRate, 2, in), MIVU_OK);
  std::string bytes = ReadFile(Out("vbr.mp3"));
  ASSERT_GT(bytes.size(), 2048u + 200);
  EXPECT_EQ(bytes.substr(0, 3), "ID3");
  const std::string frame = bytes.substr(2048, 417);
  // 0xFF is the first byte of an MPEG frame sync, so a frame must start exactly after the reserved
  // bytes.
  ASSERT_EQ(uint8_t(frame[0]), 0xFF);
  size_t xing = frame.find("Xing");
  ASSERT_NE(xing, std::string::npos);
  const auto* p = reinterpret_cast<const uint8_t*>(frame.data() + xing);
  // Bytes 4–7 after "Xing" are big-endian flags; bit 0 says the frame-count field follows.
  ASSERT_TRUE(p[7] & 1);  // frame count present
  // Bytes 8–11 hold the frame count, assembled big-endian.
  const uint32_t frames = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
  // Two seconds at 1152 samples a frame, plus the encoder's padding frames.
  EXPECT_GE(frames, 76u);
  // 88200 / 1152 = 76.6, so the audio needs 77 frames; the range allows a few more for padding.
  EXPECT_LE(frames, 80u);
  EXPECT_NE(frame.find("LAME"), std::string::npos);
  // With the header a reader knows the length without scanning the whole file.
  Probe probe = ProbeFfprobe(Out("vbr.mp3"));
  EXPECT_NEAR(probe.duration, 2.0, 0.06);
  // Gapless information in the header lets the decoder give back exactly the input length.
  Decoded d = DecodeFfmpeg(Out("vbr.mp3"));
  // Both are interleaved values, so equality means 2 × 88200 values come back, with no delay or
  // padding left.
  EXPECT_EQ(d.samples.size(), in.size());
}

TEST_F(MpegEncodersTest, BitrateThatDoesNotFitTheRateIsRefused) {
  // Messages() collects the errors the encoder reports; exactly one is expected from the failed
  // open.
  Set(ENCODER_BLADE_DLL, "nBitRate", 100);
  auto enc = CreateEncoderObject(ENCODER_BLADE_DLL);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(enc->OpenStream(Out("bad"), kRate, 2), MIVU_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Specified bitrate does not match the selected output frequency");
  EXPECT_EQ(enc->DeInitEncoder(), MIVU_OK);

  // A rate no MPEG layer takes.
  auto mp2 = CreateEncoderObject(ENCODER_MP2_DLL);
  ASSERT_EQ(mp2->InitEncoder(nullptr), MIVU_OK);
  // OpenStream refuses 11025 Hz for the MP2 encoder, and its message is the last one reported.
  EXPECT_EQ(mp2->OpenStream(Out("bad2"), 11025, 2), MIVU_ERROR);
  EXPECT_EQ(Messages().back(), "Invalid Input Stream");
}

TEST_F(MpegEncodersTest, UncreatableOutputIsReported) {
  auto enc = CreateEncoderObject(ENCODER_LAME_DLL);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  // The directory does not exist, so creating the file fails. The message names the path with
  // ".mp3" appended.
  EXPECT_EQ(enc->OpenStream(Out("no/such/dir/x"), kRate, 2), MIVU_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Could not open/create file: " + Out("no/such/dir/x") + ".mp3");
  // After a failed open, EncodeChunk still reports an error rather than writing.
  EXPECT_EQ(enc->EncodeChunk(Samples(16).data(), 16), MIVU_ERROR);
  EXPECT_EQ(enc->DeInitEncoder(), MIVU_OK);
}

TEST_F(MpegEncodersTest, NamesCarryTheRealLibraryVersions) {
  for (int id : {ENCODER_LAME_DLL, ENCODER_BLADE_DLL, ENCODER_MP2_DLL}) {
    auto enc = CreateEncoderObject(id);
    EXPECT_TRUE(enc->IsAvailable());
    EXPECT_NE(enc->GetEncoderName().find("(version 1.00, engine "), std::string::npos) << enc->GetEncoderName();
  }
  // Only the major version of each engine is checked, so other library releases still pass.
  EXPECT_NE(CreateEncoderObject(ENCODER_LAME_DLL)->GetEncoderName().find("engine 3."), std::string::npos);
  EXPECT_NE(CreateEncoderObject(ENCODER_MP2_DLL)->GetEncoderName().find("engine 0."), std::string::npos);
}

}  // namespace
}  // namespace plym::test

// The library encoders over their stand-in modules (Gogo.so over libmp3lame, libfaac.so over
// FFmpeg's AAC encoder, WMA8Connect.so over FFmpeg's wmav2) and the codec-manager MP3 encoder over
// FFmpeg's MP3 encoders. Outputs are read back by ffprobe and ffmpeg.
#include <cstring>

#include "encoders/AcmCodec.h"
#include "encoders/EncoderFaacDll.h"
#include "encoders/EncoderGogoDll.h"
#include "encoders/EncoderTestSupport.h"
#include "encoders/EncoderWinCodec.h"

namespace plym::test {
namespace {

constexpr int kRate = 44100;
// Two seconds of audio at 44100 Hz; the duration check below expects 2.0 s.
constexpr int kFrames = kRate * 2;

class LibraryEncodersTest : public EncoderTest {};

TEST_F(LibraryEncodersTest, OutputsCarryTheAskedCodecRateAndChannelsAndTheSignal) {
  struct Case {
    const char* name;
    int id;
    // Key/value pairs stored under the encoder's id before it is created; an empty list means the
    // encoder's defaults.
    std::vector<std::pair<const char*, int>> settings;
    int inChannels;
    const char* codec;
    int rate, channels;
    bool checkSnr;  // at the encoder's defaults
  } cases[] = {
      {"gogo defaults", ENCODER_GOGO_DLL, {}, 2, "mp3", 44100, 2, true},
      {"gogo mono", ENCODER_GOGO_DLL, {{"nMode", 0}}, 2, "mp3", 44100, 1, false},
      {"gogo mpeg2 vbr", ENCODER_GOGO_DLL, {{"nVersion", 1}, {"bCRC", 0x3000}, {"nBitRate", 32}}, 2, "mp3", 22050, 2,
       false},
      {"gogo psycho lowpass ms", ENCODER_GOGO_DLL, {{"nMode", 3}, {"nUser1", 7}, {"nBitRate", 192}}, 2, "mp3", 44100, 2,
       false},
      {"faac defaults", ENCODER_FAAC_DLL, {}, 2, "aac", 44100, 2, true},
      {"faac mono mpeg4 tns ms", ENCODER_FAAC_DLL, {{"nMode", 3}, {"nUser1", 0x10B}, {"nBitRate", 64}}, 2, "aac", 44100,
       1, false},
      {"faac upmix main", ENCODER_FAAC_DLL, {{"nUser2", 0}}, 1, "aac", 44100, 2, false},
      {"wma defaults", ENCODER_WMA8_DLL, {}, 2, "wmav2", 44100, 2, true},
      {"wma upmix 64", ENCODER_WMA8_DLL, {{"nBitRate", 64}}, 1, "wmav2", 44100, 2, false},
      {"codec manager defaults", ENCODER_WINCODEC_MP3, {}, 2, "mp3", 44100, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettings();
    for (auto [key, value] : c.settings) Set(c.id, key, value);
    auto enc = CreateEncoderObject(c.id);
    // Both creation and availability are required; on failure the encoder's name, or "null", is
    // printed.
    ASSERT_TRUE(enc && enc->IsAvailable()) << (enc ? enc->GetEncoderName() : "null");
    const Samples in = Sine(kFrames, c.inChannels, kRate, 440);
    // The case index alone names the output; the extension comes from the encoder.
    const std::string name = Out(std::to_string(&c - cases));
    ASSERT_EQ(EncodeAll(*enc, name, kRate, c.inChannels, in), MIVU_OK) << enc->GetLastError();
    const std::string file = name + "." + enc->GetExtension();
    Probe p = ProbeFfprobe(file);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.rate, c.rate);
    EXPECT_EQ(p.channels, c.channels);
    // Each output must last 2 s within 0.15 s, whatever the codec, rate or channels.
    EXPECT_NEAR(p.duration, 2.0, 0.15);
    if (c.checkSnr) {
      Decoded d = DecodeFfmpeg(file);
      // Only cases run at their defaults compare the decoded signal with the input, each channel
      // needing more than 25 dB SNR.
      for (int ch = 0; ch < c.channels; ++ch) EXPECT_GT(SnrDb(in, d.samples, c.channels, ch), 25) << "channel " << ch;
    }
  }
}

TEST_F(LibraryEncodersTest, NamesTellTheLibraryVersionOrThatItIsThere) {
  // Only the prefix up to the version number is compared.
  EXPECT_EQ(CreateEncoderObject(ENCODER_GOGO_DLL)->GetEncoderName().rfind("Gogo-no-coda Encoder (version 3.00", 0),
            0u);
  EXPECT_EQ(CreateEncoderObject(ENCODER_FAAC_DLL)->GetEncoderName(),
            "FAAC Encoder  (Encoder Available, no version info available)");
  EXPECT_EQ(CreateEncoderObject(ENCODER_WMA8_DLL)->GetEncoderName(), "WMA Encoder");
  EXPECT_EQ(CreateEncoderObject(ENCODER_WINCODEC_MP3)->GetEncoderName(), "System MP3 Codec");
}

TEST_F(LibraryEncodersTest, WmaFilesCarryTheAlbumFieldsAsTagElements) {
  Config().ID3Comment = "ripped";
  Config().ID3EncodedBy = "Plym";
  CEncoderTask task;
  task.m_strTrackName = "Título; \"quoted\"";
  task.m_strArtist = "Ärtist";
  task.m_strAlbum = "Album";
  task.m_strYear = "1999";
  task.m_strGenre = "Rock";
  task.m_nTrackNumber = 1;
  task.m_nTotalTracks = 9;
  task.m_strTocText = "9+96+4B2C";
  auto enc = CreateEncoderObject(ENCODER_WMA8_DLL);
  ASSERT_EQ(EncodeAll(*enc, Out("tags"), kRate, 2, Sine(kRate / 2, 2, kRate, 440), &task), MIVU_OK);
  Probe p = ProbeFfprobe(Out("tags.wma"));
  EXPECT_EQ(p.tags["TITLE"], task.m_strTrackName);
  EXPECT_EQ(p.tags["ARTIST"], "Ärtist");
  EXPECT_EQ(p.tags["ALBUM"], "Album");
  EXPECT_EQ(p.tags["COMMENT"], "ripped");
  EXPECT_EQ(p.tags["GENRE"], "Rock");
  EXPECT_EQ(p.tags["ENCODED_BY"], "Plym");
  EXPECT_EQ(p.tags["WM/YEAR"], "1999");
  // Track 1 is element TRACK "0" (counted from 0); readers show the track number from 1.
  EXPECT_EQ(p.tags["WM/TRACK"], "0");
  EXPECT_EQ(p.tags["TRACK"], "1");
  EXPECT_EQ(p.tags["WM/ALBUMCOVERURL"], "https://coverartarchive.org/");
}

TEST_F(LibraryEncodersTest, FaacSettingsBecomeTheConfigurationRecord) {
  struct Case {
    int user1, user2, bitrate;
    AacConfiguration want;
  } cases[] = {
      {0x108, 1, 128, {AAC_MPEG4, AAC_LOW, 0, 0, 0, 128000, 18000}},
      {0x500, 3, 64, {AAC_MPEG2, AAC_LTP, 0, 0, 0, 64000, 19500}},
      {0x007, 0, 96, {AAC_MPEG2, AAC_MAIN, 1, 1, 1, 96000, 16000}},
      {0x002, 9, 32, {AAC_MPEG2, 1, 1, 0, 0, 32000, 16000}},
  };
  for (const Case& c : cases) {
    CEncoderFaacDll faac;
    faac.nUser1 = c.user1;
    faac.nUser2 = c.user2;
    faac.nBitRate = c.bitrate;
    AacConfiguration got{};
    faac.FillConfiguration(got);
    // memcmp compares the whole record byte for byte, so every field, bandwidth included, is
    // pinned by each case.
    EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0) << std::hex << c.user1;
  }
}

TEST_F(LibraryEncodersTest, GogoRunsOneEncoderAtATimeAndHalvesMpeg2Rates) {
  CEncoderGogoDll first, second;
  ASSERT_EQ(first.InitEncoder(nullptr), MIVU_OK);
  // While the first encoder is initialised, a second one fails and posts a message; after the
  // first is deinitialised, the second can start.
  EXPECT_EQ(second.InitEncoder(nullptr), MIVU_ERROR);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), "The Gogo encoder is already encoding another file");
  first.DeInitEncoder();
  EXPECT_EQ(second.InitEncoder(nullptr), MIVU_OK);
  second.DeInitEncoder();

  first.nVersion = 1;
  // With nVersion 1, 44100 Hz is halved to 22050 but 32000 stays as it is; with nVersion 0 the
  // rate is kept.
  EXPECT_EQ(first.OutputRate(44100), 22050);
  EXPECT_EQ(first.OutputRate(32000), 32000);
  first.nVersion = 0;
  EXPECT_EQ(first.OutputRate(44100), 44100);
}

TEST_F(LibraryEncodersTest, CodecManagerListsDriversAndFormatsAndReadsTheFormatSetting) {
  const CAcmCodec& codec = AcmCodec();
  ASSERT_TRUE(codec.HasMp3Format());
  ASSERT_FALSE(codec.Drivers().empty());
  EXPECT_NE(codec.GetACMCodecName(0, kWaveFormatMpegLayer3).find("MP3"), std::string::npos);
  // Format tag 1 gives no codec name, while the MP3 tag gives a name containing "MP3".
  EXPECT_EQ(codec.GetACMCodecName(0, 1), "");
  EXPECT_EQ(codec.GetFormatName(0, 8, kWaveFormatMpegLayer3), "MPEG Layer-3, 128 kBit/s, 44.100 kHz, Stereo");
  EXPECT_EQ(codec.DisplayCodecInfo(0).rfind("Codec details for driver index 0\n   Short name: ", 0), 0u);

  struct Case {
    const char* format;
    int bitrate, mode;
  } cases[] = {{"128 kBit/s, 44.100 kHz, Stereo", 128, 0}, {"64 kBit/s, 44.100 kHz, Mono", 64, 3}, {"x", 128, 0}};
  for (const Case& c : cases) {
    Set(ENCODER_WINCODEC_MP3, "strUser2", c.format);
    auto enc = CreateEncoderObject(ENCODER_WINCODEC_MP3);
    EXPECT_EQ(enc->nBitRate, c.bitrate) << c.format;
    EXPECT_EQ(enc->nMode, c.mode) << c.format;
  }
  // A mono format makes a mono file.
  Set(ENCODER_WINCODEC_MP3, "strUser2", "64 kBit/s, 44.100 kHz, Mono");
  auto mono = CreateEncoderObject(ENCODER_WINCODEC_MP3);
  ASSERT_EQ(EncodeAll(*mono, Out("mono"), kRate, 2, Sine(kRate, 2, kRate, 440)), MIVU_OK);
  EXPECT_EQ(ProbeFfprobe(Out("mono.mp3")).channels, 1);
  // No driver or format of that name: the stream cannot open.
  Set(ENCODER_WINCODEC_MP3, "strUser1", "Fraunhofer");
  auto none = CreateEncoderObject(ENCODER_WINCODEC_MP3);
  ASSERT_EQ(none->InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(none->OpenStream(Out("none"), kRate, 2), MIVU_FILEOPEN_ERROR);
  EXPECT_NE(none->GetLastError().find("Fraunhofer"), std::string::npos);
}

TEST_F(LibraryEncodersTest, CodecManagerStagesSmallChunksUntilTheEnd) {
  CAcmConversion conversion;
  ASSERT_EQ(conversion.InitStream("MP3", "128 kBit/s, 44.100 kHz, Stereo", kWaveFormatMpegLayer3, kRate, 2, false), 0);
  std::vector<uint8_t> out(CAcmConversion::kOutputBytes);
  std::string mp3;
  uint32_t produced = 0;
  const Samples in = Sine(kRate, 2, kRate, 440);
  // Less than one frame: only staged.
  ASSERT_EQ(conversion.Convert(in.data(), 1000, out.data(), produced, false), 0);
  EXPECT_EQ(produced, 0u);
  size_t at = 1000;
  // Each step feeds 4608 samples, two stereo frames of 1152 samples each, and collects what comes
  // out.
  for (; at + 4608 <= in.size(); at += 4608) {
    ASSERT_EQ(conversion.Convert(in.data() + at, 4608, out.data(), produced, false), 0);
    mp3.append(reinterpret_cast<char*>(out.data()), produced);
  }
  // The last call passes the remaining samples with the end flag set.
  ASSERT_EQ(conversion.Convert(in.data() + at, uint32_t(in.size() - at), out.data(), produced, true), 0);
  mp3.append(reinterpret_cast<char*>(out.data()), produced);
  // Calls with no input and the end flag set keep draining staged output until a call produces
  // nothing.
  while (produced > 0) {
    ASSERT_EQ(conversion.Convert(nullptr, 0, out.data(), produced, true), 0);
    mp3.append(reinterpret_cast<char*>(out.data()), produced);
  }
  WriteFile(Out("staged.mp3"), mp3);
  Decoded d = DecodeFfmpeg(Out("staged.mp3"));
  // The decoded sample count, divided by 2 channels and 44100 Hz, must come to 1 s within 0.06 s.
  EXPECT_NEAR(double(d.samples.size()) / 2 / kRate, 1.0, 0.06);
  EXPECT_GT(SnrDb(in, d.samples, 2, 0), 25);
}

}  // namespace
}  // namespace plym::test

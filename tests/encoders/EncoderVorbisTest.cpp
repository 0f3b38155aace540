// Ogg Vorbis output read back by ffprobe/ffmpeg and vorbiscomment; the identification header shows
// what the library was initialised with.
#include <cstring>

#include "encoders/EncoderTestSupport.h"
#include "encoders/EncoderVorbisDll.h"

namespace plym::test {
namespace {

// All fields are zero when the header is not found, so the expectations on them fail visibly.
struct IdHeader {
  int channels = 0;
  uint32_t rate = 0;
  int32_t maximum = 0, nominal = 0, minimum = 0;
};

// The identification header sits on the first Ogg page: "\x01vorbis", version, channels, rate and
// the three bit rates.
IdHeader ReadIdHeader(const std::string& file) {
  IdHeader h;
  std::string bytes = ReadFile(file);
  size_t at = bytes.find("\x01vorbis");
  EXPECT_NE(at, std::string::npos);
  // 28 bytes are needed from the marker: 7 for the marker, 4 for the version, 1 for channels and 4
  // each for rate and the three bit rates.
  if (at == std::string::npos || at + 28 > bytes.size()) return h;
  // This skips the 7-byte marker and the 4-byte version, so `p` points at the channel byte.
  const char* p = bytes.data() + at + 7 + 4;
  h.channels = uint8_t(p[0]);
  // The rate and the bit rates follow the channel byte at offsets 1, 5, 9 and 13, and each is
  // copied as 4 raw bytes.
  memcpy(&h.rate, p + 1, 4);
  memcpy(&h.maximum, p + 5, 4);
  memcpy(&h.nominal, p + 9, 4);
  memcpy(&h.minimum, p + 13, 4);
  return h;
}

class EncoderVorbisTest : public EncoderTest {};

TEST_F(EncoderVorbisTest, DefaultQualityStereoSurvivesWithAHighSnr) {
  auto enc = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_TRUE(enc && enc->IsAvailable());
  EXPECT_NE(enc->GetEncoderName().find("Ogg Vorbis Encoder (Xiph.Org libVorbis"), std::string::npos)
      << enc->GetEncoderName();
  // With no stored settings, the quality is 0.5; the cast relies on this id creating that class.
  EXPECT_FLOAT_EQ(static_cast<CEncoderVorbisDll*>(enc.get())->GetQuality(), 0.5f);
  Samples in = Sine(44100 * 2, 2, 44100, 440);
  ASSERT_EQ(EncodeAll(*enc, Out("q"), 44100, 2, in), MIVU_OK);
  Probe p = ProbeFfprobe(Out("q.ogg"));
  EXPECT_EQ(p.codec, "vorbis");
  EXPECT_EQ(p.rate, 44100);
  EXPECT_EQ(p.channels, 2);
  // 44100 × 2 frames at 44100 Hz should last 2 s, within 0.05 s.
  EXPECT_NEAR(p.duration, 2.0, 0.05);
  Decoded d = DecodeFfmpeg(Out("q.ogg"));
  EXPECT_GT(SnrDb(in, d.samples, 2, 0), 25);
  EXPECT_GT(SnrDb(in, d.samples, 2, 1), 25);
}

TEST_F(EncoderVorbisTest, QualityAndManagedModes) {
  struct Case {
    const char* name;
    int user1, bitrate, minBitrate, maxBitrate;
    float quality;
    IdHeader expected;  // channels 0: only the quality is checked
  } cases[] = {
      {"quality -0.1", 0x1FF9C, 0, 0, 0, -0.1f, {}},
      {"quality clamped to 1", 0x10000 | 1200, 0, 0, 0, 1.0f, {}},
      {"managed, nothing set", 500, 0, 0, 0, 0.5f, {2, 44100, -1, 160000, -1}},
      {"managed, nominal", 0, 128, 0, 0, 0.0f, {2, 44100, -1, 128000, -1}},
  };
  // The "managed" cases expect -1 for the maximum and minimum bit rates and a set nominal rate:
  // 160000 with nothing set, or the configured nBitRate × 1000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty settings, so keys from the previous case cannot carry over.
    ResetSettings();
    Set(ENCODER_VORBIS_DLL, "nUser1", c.user1);
    Set(ENCODER_VORBIS_DLL, "nBitRate", c.bitrate);
    auto enc = CreateEncoderObject(ENCODER_VORBIS_DLL);
    // The quality is read right after creation, before any encoding, so it reflects the stored
    // settings alone.
    EXPECT_FLOAT_EQ(static_cast<CEncoderVorbisDll*>(enc.get())->GetQuality(), c.quality);
    ASSERT_EQ(EncodeAll(*enc, Out("m"), 44100, 2, Sine(8000, 2, 44100, 440)), MIVU_OK);
    EXPECT_EQ(ProbeFfprobe(Out("m.ogg")).codec, "vorbis");
    // Cases with 0 channels in `expected` skip the header checks.
    if (!c.expected.channels) continue;
    IdHeader h = ReadIdHeader(Out("m.ogg"));
    EXPECT_EQ(h.channels, c.expected.channels);
    EXPECT_EQ(h.rate, c.expected.rate);
    EXPECT_EQ(h.maximum, c.expected.maximum);
    EXPECT_EQ(h.nominal, c.expected.nominal);
    EXPECT_EQ(h.minimum, c.expected.minimum);
  }
  // The two clamped qualities give the headers of the limits themselves.
  ResetSettings();
  Set(ENCODER_VORBIS_DLL, "nUser1", 0x10000 | 1000);
  auto top = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_EQ(EncodeAll(*top, Out("top"), 44100, 2, Sine(8000, 2, 44100, 440)), MIVU_OK);
  // Settings are not reset here, so only nUser1 differs between the two encoders.
  Set(ENCODER_VORBIS_DLL, "nUser1", 0x10000 | 3000);
  auto beyond = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_EQ(EncodeAll(*beyond, Out("beyond"), 44100, 2, Sine(8000, 2, 44100, 440)), MIVU_OK);
  // Both settings are beyond the top quality, so they are clamped to the same value and write the
  // same nominal rate.
  EXPECT_EQ(ReadIdHeader(Out("top.ogg")).nominal, ReadIdHeader(Out("beyond.ogg")).nominal);
}

TEST_F(EncoderVorbisTest, MonoModeDownmixesStereoInput) {
  Set(ENCODER_VORBIS_DLL, "nMode", 3);
  auto enc = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  ASSERT_EQ(enc->OpenStream(Out("mono"), 44100, 2), MIVU_OK);
  // The stream is opened once to read the chunk size and then closed; EncodeAll then runs the full
  // cycle again on the same object.
  EXPECT_EQ(enc->m_dwInBufferSize, 4096u);
  enc->CloseStream();
  enc->DeInitEncoder();
  Samples in = Sine(44100, 2, 44100, 440);
  ASSERT_EQ(EncodeAll(*enc, Out("mono"), 44100, 2, in), MIVU_OK);
  Probe p = ProbeFfprobe(Out("mono.ogg"));
  EXPECT_EQ(p.channels, 1);
  // 44100 frames at 44100 Hz should last about one second.
  EXPECT_NEAR(p.duration, 1.0, 0.05);
}

TEST_F(EncoderVorbisTest, AlbumFieldsAreCommentsInUtf8) {
  Config().ID3V2TrackNumber = 1;
  Config().ID3EncodedBy = "Plym";
  CEncoderTask task;
  task.m_strTrackName = "Ça plane pour moi";
  task.m_strArtist = "Plastic";
  task.m_strAlbum = "Ça";
  task.m_strGenre = "Punk";
  task.m_strYear = "1977";
  task.m_nTrackNumber = 3;
  task.m_nTotalTracks = 9;
  auto enc = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_EQ(EncodeAll(*enc, Out("tags"), 44100, 2, Sine(4000, 2, 44100, 440), &task), MIVU_OK);
  RunResult r = RunProgram({"vorbiscomment", "-l", Out("tags.ogg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // No COMMENT line is expected because ID3Comment is not set in this test.
  EXPECT_EQ(r.out,
            "TITLE=Ça plane pour moi\nARTIST=Plastic\nALBUM=Ça\nTRACKNUMBER=3\nTRACKTOTAL=9\nENCODEDBY=Plym\nGENRE=Punk\n"
            "DATE=1977\n");
}

TEST_F(EncoderVorbisTest, RefusedBitrateAndUncreatableOutputAreReported) {
  // nUser1 0 with a 2000 kbps nominal rate at 8000 Hz is refused when the stream is opened.
  Set(ENCODER_VORBIS_DLL, "nUser1", 0);
  Set(ENCODER_VORBIS_DLL, "nBitRate", 2000);
  auto enc = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(enc->OpenStream(Out("x"), 8000, 2), MIVU_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
  // A substring match allows the message to carry extra text around the fixed part.
  EXPECT_NE(Messages()[0].find("Failed to initialize Ogg Encoding stream."), std::string::npos);

  // The refused bit rate is cleared, but the message log is kept, so the last message is checked
  // with back().
  ResetSettings();
  auto other = CreateEncoderObject(ENCODER_VORBIS_DLL);
  ASSERT_EQ(other->InitEncoder(nullptr), MIVU_OK);
  EXPECT_EQ(other->OpenStream(Out("none/x"), 44100, 2), MIVU_FILEOPEN_ERROR);
  EXPECT_EQ(Messages().back(), "Could not open/create file: " + Out("none/x") + ".ogg");
  EXPECT_EQ(other->EncodeChunk(Samples(8).data(), 8), MIVU_ERROR);
  // For this encoder, CloseStream after a failed open still returns OK.
  EXPECT_EQ(other->CloseStream(), MIVU_OK);
}

}  // namespace
}  // namespace plym::test

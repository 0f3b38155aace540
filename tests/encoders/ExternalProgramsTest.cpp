// Real command-line encoders driven as users set them up: lame, oggenc and flac through the generic
// external encoder, mpcenc through the Musepack preset, in file mode and on the fly. Outputs are
// read back by ffprobe/ffmpeg.
#include "core/Paths.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

constexpr int kRate = 44100;
// Two seconds of audio at 44100 Hz.
constexpr int kFrames = kRate * 2;

class ExternalProgramsTest : public EncoderTest {};

TEST_F(ExternalProgramsTest, RealEncodersWriteWhatTheirSettingsAsk) {
  struct Case {
    const char* name;
    int id;
    const char* program;
    const char* parameters;  // null: the preset's own
    const char* extension;
    bool onTheFly, header;
    int inChannels;
    const char* codec;
    int channels;
    bool lossless;
  } cases[] = {
      {"lame, file mode", ENCODER_DOS, "lame", "--quiet -b %4 %1 %2", "mp3", false, false, 2, "mp3", 2, false},
      {"lame, raw pipe", ENCODER_DOS, "lame", "--quiet -r -s 44.1 --signed --little-endian -b %4 %1 %2", "mp3", true,
       false, 2, "mp3", 2, false},
      {"lame, WAV pipe, mono", ENCODER_DOS, "lame", "--quiet -b %4 %1 %2", "mp3", true, true, 1, "mp3", 1, false},
      {"oggenc, WAV pipe", ENCODER_DOS, "oggenc", "-Q -o %2 %1", "ogg", true, true, 2, "vorbis", 2, false},
      {"flac, file mode", ENCODER_DOS, "flac", "--silent -o %2 %1", "flac", false, false, 2, "flac", 2, true},
      {"flac, WAV pipe", ENCODER_DOS, "flac", "--silent --ignore-chunk-sizes -o %2 %1", "flac", true, true, 2, "flac",
       2, true},
      {"mpcenc, pipe", ENCODER_DOS_MPP, "mpcenc", nullptr, "mpc", true, true, 2, "musepack8", 2, false},
      {"mpcenc, file mode", ENCODER_DOS_MPP, "mpcenc", nullptr, "mpc", false, false, 2, "musepack8", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing program counts as a failure, not a skip; the loop goes on with the other cases.
    if (!HaveProgram(c.program)) {
      ADD_FAILURE() << c.program << " missing (scripts/install-deps installs it)";
      continue;
    }
    // Settings are reset so stored keys from one case do not carry into the next.
    ResetSettings();
    // Only the generic encoder is given a program; the Musepack preset keeps its default "mpcenc".
    if (c.id == ENCODER_DOS) Set(c.id, "strUser1", c.program);
    // A null parameter string keeps the preset's own, such as Musepack's "--verbose %1 %2".
    if (c.parameters) Set(c.id, "strUser2", c.parameters);
    Set(c.id, "strExtention", c.extension);
    Set(c.id, "bOnTheFlyEncoding", c.onTheFly ? 1 : 0);
    Set(c.id, "bSendStdinWavHeader", c.header ? 1 : 0);
    auto enc = CreateEncoderObject(c.id);
    ASSERT_TRUE(enc);
    const Samples in = Sine(kFrames, c.inChannels, kRate, 440);
    // The name is the first four characters of the case name plus its index, e.g. "lame0" or
    // "flac4", so each case gets its own file.
    const std::string name = Out(std::string(c.name).substr(0, 4) + std::to_string(&c - cases));
    if (c.onTheFly) {
      ASSERT_EQ(EncodeAll(*enc, name, kRate, c.inChannels, in), MIVU_OK) << enc->GetLastError();
    } else {
      const std::string wav = name + ".source.wav";
      WriteWav(wav, in, kRate, c.inChannels);
      ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
      std::atomic<int> percent{0};
      ASSERT_EQ(enc->DosEncode(wav, name + "." + c.extension, "", "", &percent, nullptr), MIVU_OK)
          << enc->GetLastError();
      // A successful file-mode run leaves the progress value at 100.
      EXPECT_EQ(percent, 100);
      enc->DeInitEncoder();
    }
    const std::string file = name + "." + c.extension;
    Probe p = ProbeFfprobe(file);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.rate, kRate);
    EXPECT_EQ(p.channels, c.channels);
    Decoded d = DecodeFfmpeg(file);
    // Lossless codecs must decode to exactly the input samples; lossy ones need more than 25 dB
    // SNR on each channel.
    if (c.lossless) {
      EXPECT_TRUE(d.samples == in) << "decoded " << d.samples.size() << " of " << in.size();
    } else {
      for (int ch = 0; ch < c.channels; ++ch) EXPECT_GT(SnrDb(in, d.samples, c.channels, ch), 25) << ch;
    }
  }
}

}  // namespace
}  // namespace plym::test

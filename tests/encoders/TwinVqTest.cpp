// The TwinVQ encoder's VQF container and bit packing, over a test double of the TwinVQ library
// (no real encoder library exists here). The file is read back with a bit reader of the test's own.
#include <dlfcn.h>

#include <filesystem>

#include "encoders/EncoderNttVqfDll.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

// Reads four bytes at the given offset as a big-endian unsigned value.
uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// Reads fields most-significant bit first, continuing across byte boundaries from the given byte
// offset. It keeps a reference, so the string must outlive the reader.
class BitReader {
 public:
  BitReader(const std::string& bytes, size_t at) : m_bytes(bytes), m_bit(at * 8) {}
  uint32_t Get(int width) {
    uint32_t v = 0;
    // at() throws once a read passes the end of the file, which fails the test instead of reading
    // garbage.
    for (int i = 0; i < width; ++i, ++m_bit) v = v << 1 | ((uint8_t(m_bytes.at(m_bit / 8)) >> (7 - m_bit % 8)) & 1);
    return v;
  }
  size_t Position() const { return m_bit; }

 private:
  const std::string& m_bytes;
  size_t m_bit;
};

class TwinVqTest : public EncoderTest {
 protected:
  // Puts the double in the program directory as tvqenc.so and keeps it loaded for its record.
  void InstallDouble() {
    const std::string target = m_home / "tvqenc.so";
    // The encoder looks for tvqenc.so in m_home, so copying the double there makes the encoder
    // available.
    std::filesystem::copy_file(BinDir() + "/test_tvqenc.so", target);
    m_double = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(m_double) << dlerror();
  }
  template <typename F>
  F Fn(const char* name) {
    // dlsym gives null for a missing symbol, and calling the result would then crash the test.
    return reinterpret_cast<F>(dlsym(m_double, name));
  }
  ~TwinVqTest() override {
    if (m_double) dlclose(m_double);
  }
  void* m_double = nullptr;
};

TEST_F(TwinVqTest, UnavailableWithoutItsLibrary) {
  auto enc = CreateEncoderObject(ENCODER_NTTVQF_DLL);
  EXPECT_FALSE(enc->IsAvailable());
  EXPECT_EQ(enc->GetEncoderName(), "NTT VQF (TwinVQ) Encoder  (not available)");
  EXPECT_EQ(enc->InitEncoder(nullptr), MIVU_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
  // A starts-with check; the rest of the message can vary.
  EXPECT_EQ(Messages()[0].rfind("Could not load the module tvqenc.so", 0), 0u);
}

TEST_F(TwinVqTest, WritesTheHeaderChunksAndPacksEveryFrame) {
  InstallDouble();
  auto enc = CreateEncoderObject(ENCODER_NTTVQF_DLL);
  ASSERT_TRUE(enc->IsAvailable());
  EXPECT_EQ(enc->GetEncoderName(), "NTT VQF (TwinVQ) Encoder TWIN97012000");
  CEncoderTask task;
  task.m_strArtist = "Artist";
  task.m_strAlbum = "Album";  // no title: no NAME chunk
  // Matches the double's kFrameSize of 64 samples per channel.
  constexpr int F = 64;
  // Three whole frames and a short one of 100 values (50 stereo frames).
  Samples in = Sine(3 * F + 50, 2, 44100, 1000);
  ASSERT_EQ(EncodeAll(*enc, Out("t"), 44100, 2, in, &task), MIVU_OK);

  const std::string file = ReadFile(Out("t.vqf"));
  ASSERT_GT(file.size(), 16u);
  EXPECT_EQ(file.substr(0, 12), "TWIN97012000");
  const uint32_t size = Be32(file, 12);
  std::map<std::string, std::string> chunks;
  std::vector<std::string> order;
  // After the 12-byte identifier and the 4-byte size, each chunk is a 4-byte ID, a 4-byte
  // big-endian length and its payload. The size covers the chunks up to "DATA".
  for (size_t at = 16; at < 16 + size;) {
    const std::string id = file.substr(at, 4);
    const uint32_t n = Be32(file, at + 4);
    chunks[id] = file.substr(at + 8, n);
    order.push_back(id);
    at += 8 + n;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"COMM", "AUTH", "(c) ", "FILE"}));
  const std::string& comm = chunks["COMM"];
  ASSERT_EQ(comm.size(), 16u);
  EXPECT_EQ(Be32(comm, 0), 1u);   // stereo
  EXPECT_EQ(Be32(comm, 4), 96u);  // 48 kbit/s per channel
  // The sampling rate is stored in whole kHz: 44100 gives 44, as 22050 gives 22 in the mono test.
  EXPECT_EQ(Be32(comm, 8), 44u);
  EXPECT_EQ(Be32(comm, 12), 0u);
  EXPECT_EQ(chunks["AUTH"], "Artist");
  EXPECT_EQ(chunks["(c) "], "Album");
  EXPECT_EQ(chunks["FILE"], Out("t"));
  EXPECT_EQ(file.substr(16 + size, 4), "DATA");

  // Four frames of samples, then two of silence.
  const int frames = Fn<int (*)()>("TvqDoubleFrames")();
  ASSERT_EQ(frames, 6);
  EXPECT_TRUE(Fn<int (*)()>("TvqDoubleTerminated")());
  const float* last = Fn<const float* (*)(int)>("TvqDoubleSamples")(3);
  for (int j = 0; j < F; ++j) {
    // Frame 3 is the short one. Its first 50 positions hold input values; the interleaved input
    // has channel 0 at even indexes and channel 1 at odd ones. The rest are zero.
    EXPECT_EQ(last[j], j < 50 ? float(in[size_t(3 * F + j) * 2]) : 0.0f) << j;
    EXPECT_EQ(last[F + j], j < 50 ? float(in[size_t(3 * F + j) * 2 + 1]) : 0.0f) << j;
  }

  // Every index at its width, in the file's order, frames back to back.
  TvqConfInfo conf{};
  TvqVectorInfo vectors{};
  Fn<TVQ_ENCGETCONFINFO>("TvqEncGetConfInfo")(&conf);
  Fn<TVQ_ENCGETVECTORINFO>("TvqEncGetVectorInfo")(&vectors);
  auto update = Fn<TVQ_ENCUPDATEVECTORINFO>("TvqEncUpdateVectorInfo");
  auto indexOf = Fn<const TvqIndex* (*)(int)>("TvqDoubleIndex");
  // The bits start right after the four "DATA" bytes.
  BitReader bits(file, 16 + size + 4);
  auto expect = [&](int32_t value, int width, const char* what) {
    // The file keeps only the low width bits of each value. For example, 1260 at width 5 is read
    // back as 1260 & 31 = 12.
    const uint32_t mask = width >= 32 ? ~0u : (1u << width) - 1;
    EXPECT_EQ(bits.Get(width), uint32_t(value) & mask) << what;
  };
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE(f);
    const TvqIndex& x = *indexOf(f);
    const int block = conf.blockTypeOfWindow[x.windowType];
    // Long frames update the shared widths before their shapes are read, in the same order the
    // encoder must follow. The update carries over into later long frames.
    if (block == TVQ_BLOCK_LONG) update(x.varBits, &vectors);
    expect(x.windowType, conf.windowTypeBits, "window");
    for (int d = 0; d < vectors.divisions[block]; ++d) {
      expect(x.shape0[d], vectors.bits0[block][d], "shape 0");
      expect(x.shape1[d], vectors.bits1[block][d], "shape 1");
    }
    // Envelopes are written for both channels first, then the switches, and then per-channel gain
    // with sub-gains.
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < conf.subBlocks[block]; ++sb)
        for (int k = 0; k < conf.envelopeCount; ++k) expect(x.envelope[ch][sb][k], conf.envelopeBits, "envelope");
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < conf.subBlocks[block]; ++sb)
        expect(x.envelopeSwitch[ch][sb], conf.envelopeSwitchBits, "switch");
    for (int ch = 0; ch < 2; ++ch) {
      expect(x.gain[ch], conf.gainBits, "gain");
      for (int k = 0; k < conf.subGainCount[block]; ++k) expect(x.subGain[ch][k], conf.subGainBits, "sub-gain");
    }
    for (int ch = 0; ch < 2; ++ch) {
      expect(x.lsp0[ch], conf.lspBits0, "lsp 0");
      expect(x.lsp1[ch], conf.lspBits1, "lsp 1");
      for (int k = 0; k < conf.lspSplitCount; ++k) expect(x.lspSplit[ch][k], conf.lspSplitBits, "lsp split");
    }
    // Pitch codebooks come before the per-channel pitch fields, and both appear only for block
    // types with hasPitch.
    if (conf.hasPitch[block]) {
      for (int d = 0; d < conf.pitchDivisions; ++d) {
        expect(x.pitchCodebook0[d], conf.pitchCodebookBits0, "pitch codebook 0");
        expect(x.pitchCodebook1[d], conf.pitchCodebookBits1, "pitch codebook 1");
      }
      for (int ch = 0; ch < 2; ++ch) {
        expect(x.pitch[ch], conf.pitchBits, "pitch");
        expect(x.pitchGain[ch], conf.pitchGainBits, "pitch gain");
      }
    }
    if (conf.hasBandExtension[block]) {
      for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < conf.bands; ++b) expect(x.band[ch][b], conf.bandBits, "band");
    }
  }
  // The last byte is filled up with zero bits, and nothing follows.
  const size_t used = bits.Position();
  // The file ends at the last used bit, rounded up to a whole byte.
  EXPECT_EQ(file.size(), (used + 7) / 8);
  if (used % 8) {
    // Reads the unused bits of the last byte, which must all be zero.
    EXPECT_EQ(bits.Get(int(8 - used % 8)), 0u);
  }
}

TEST_F(TwinVqTest, MonoOutputDownmixesAndTheHeaderRecordFollowsTheSettings) {
  InstallDouble();
  Set(ENCODER_NTTVQF_DLL, "nMode", 0);
  // nMode 0 asks for mono output at bitrate 24.
  Set(ENCODER_NTTVQF_DLL, "nBitRate", 24);
  Config().ID3Comment = "note";
  auto enc = CreateEncoderObject(ENCODER_NTTVQF_DLL);
  CEncoderTask task;
  task.m_strTrackName = std::string(600, 'x');  // longer than the record's field
  Samples in = Sine(128, 2, 22050, 500);
  ASSERT_EQ(EncodeAll(*enc, Out("m"), 22050, 2, in, &task), MIVU_OK);
  const TvqHeaderInfo& h = *Fn<const TvqHeaderInfo* (*)()>("TvqDoubleHeader")();
  EXPECT_EQ(h.channelMode, 0);
  EXPECT_EQ(h.bitRate, 24);
  EXPECT_EQ(h.samplingRate, 22);
  EXPECT_EQ(std::string(h.identifier), "TWIN97012000");
  // The 600-character title is cut to 511 characters, which leaves room for the terminator in the
  // name field.
  EXPECT_EQ(std::string(h.name), std::string(511, 'x'));
  EXPECT_EQ(std::string(h.comment), "note");
  // 128 stereo frames downmixed fill two mono frames of 64.
  const float* first = Fn<const float* (*)(int)>("TvqDoubleSamples")(0);
  EXPECT_EQ(first[10], float(Downmix(in)[10]));
  // The two mono frames of samples are followed by two frames of silence, as in the stereo test.
  EXPECT_EQ(Fn<int (*)()>("TvqDoubleFrames")(), 4);
  const std::string file = ReadFile(Out("m.vqf"));
  EXPECT_NE(file.find("NAME"), std::string::npos);
  // The COMT chunk is its ID, a big-endian length of 4 and "note". The explicit length of 12 keeps
  // the embedded zero bytes in the string.
  EXPECT_NE(file.find(std::string("COMT\0\0\0\x04note", 12)), std::string::npos);
}

}  // namespace
}  // namespace plym::test

// What the Blade-interface host hands a module: the configuration record byte by byte, the samples
// of each call, the version suffix and the optional entry points. The module here is a recorder
// copied under the real module's name into the test's home, searched before the build's modules
// (EncoderTest).
#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "core/Paths.h"
#include "encoders/DLLEncoder.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

class DLLEncoderRecordTest : public EncoderTest {
 protected:
  ~DLLEncoderRecordTest() override {
    if (m_probe) dlclose(m_probe);
  }

  // Puts the recorder variant in that folder as `moduleName` and keeps it loaded, so
  // its records outlive the encoder's own load and unload.
  void InstallProbe(const std::string& variant, const std::string& moduleName, bool keepLoaded = true) {
    std::filesystem::copy_file(BinDir() + "/" + variant, m_home / moduleName);
    if (keepLoaded) m_probe = dlopen((m_home / moduleName).c_str(), RTLD_NOW);
  }
  template <typename F>
  F Probe(const char* name) {
    return reinterpret_cast<F>(dlsym(m_probe, name));
  }
  std::vector<uint8_t> Record() {
    const uint8_t* c = Probe<const uint8_t* (*)()>("probe_config")();
    return std::vector<uint8_t>(c, c + BE_CONFIG_SIZE);
  }
  Samples LastChunk() {
    uint32_t n = 0;
    const int16_t* p = Probe<const int16_t* (*)(uint32_t*)>("probe_last_chunk")(&n);
    return Samples(p, p + n);
  }
  // Creates the encoder, then InitEncoder and OpenStream on it.
  std::unique_ptr<CDLLEncoder> Open(int id, int rate, int channels) {
    std::unique_ptr<CDLLEncoder> enc(static_cast<CDLLEncoder*>(CreateEncoderObject(id).release()));
    EXPECT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
    EXPECT_EQ(enc->OpenStream(Out("t"), rate, channels), MIVU_OK);
    return enc;
  }

  void* m_probe = nullptr;
};

// A record filled with 32-bit little-endian values at the given offsets, zero elsewhere.
std::vector<uint8_t> Expected(std::initializer_list<std::pair<int, uint32_t>> fields) {
  std::vector<uint8_t> r(BE_CONFIG_SIZE, 0);
  for (auto [offset, value] : fields)
    for (int i = 0; i < 4; ++i) r[size_t(offset + i)] = uint8_t(value >> (8 * i));
  return r;
}

TEST_F(DLLEncoderRecordTest, LameRecordWithTheDefaultPackedWord) {
  InstallProbe("test_blade_probe.so", "lame_enc.so");
  Set(ENCODER_LAME_DLL, "nUser1", 160);
  Set(ENCODER_LAME_DLL, "nOutSampleRate", 0);
  Set(ENCODER_LAME_DLL, "bPrivate", 1);
  Set(ENCODER_LAME_DLL, "bOriginal", 1);
  auto enc = Open(ENCODER_LAME_DLL, 44100, 2);
  EXPECT_EQ(Record(), Expected({{0, 256}, {4, 1}, {8, 331}, {12, 44100}, {16, 0}, {20, 0}, {24, 128},
                                {28, 224}, {32, 7}, {36, 1}, {48, 1}, {52, 0}, {60, 1}, {64, 1}, {68, 1},
                                {72, 2}, {76, 0}, {80, 2}}));
  EXPECT_EQ(enc->m_dwInBufferSize, 2304u);
}

TEST_F(DLLEncoderRecordTest, LameRecordFields) {
  InstallProbe("test_blade_probe.so", "lame_enc.so");
  struct Case {
    int packed, user1;
    uint32_t enableVbr, quality, abrBps, preset, crc;
    int32_t method;  // only written with VBR on
  } cases[] = {
      {0x52001, 192, 1, 0, 192000, 0, 1, 4},       // VBR-ABR: quality 0, rate in bit/s
      {0x00C01, 192, 0, 0, 0, 12, 1, 0},           // VBR disabled: no VBR fields at all
      {0x1F500, 0, 1, 15, 0, 5, 0, 0},             // VBR Default
      {0x10000 | 0xF000 | 0x0E00, 7, 1, 15, 0, 14, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    Set(ENCODER_LAME_DLL, "bCRC", c.packed);
    Set(ENCODER_LAME_DLL, "nUser1", c.user1);
    auto enc = Open(ENCODER_LAME_DLL, 44100, 2);
    std::vector<uint8_t> r = Record();
    auto at = [&](int offset) { uint32_t v; memcpy(&v, &r[size_t(offset)], 4); return v; };
    EXPECT_EQ(at(68), c.enableVbr);
    EXPECT_EQ(at(72), c.quality);
    EXPECT_EQ(at(76), c.abrBps);
    EXPECT_EQ(at(80), uint32_t(c.method));
    EXPECT_EQ(at(32), c.preset);
    EXPECT_EQ(at(52), c.crc);
    enc->CloseStream();
    enc->DeInitEncoder();
  }
}

TEST_F(DLLEncoderRecordTest, LameMpeg2HalvesTheRateThroughTheResampler) {
  InstallProbe("test_blade_probe.so", "lame_enc.so");
  Set(ENCODER_LAME_DLL, "nVersion", 1);
  auto enc = Open(ENCODER_LAME_DLL, 44100, 2);
  std::vector<uint8_t> r = Record();
  uint32_t rate, version;
  memcpy(&rate, &r[12], 4);
  memcpy(&version, &r[36], 4);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(version, 0u);
  ASSERT_EQ(enc->m_dwInBufferSize, 2u * 2304u);
  // A steady 1 kHz / 1.5 kHz pair: the module gets at most its own count per call, and after the
  // first chunks the same tones at half the rate (no frame dropping, no alias).
  Samples in = Sine(44100, 2, 44100, 1000);
  Samples expected = Sine(22050, 2, 22050, 1000);
  auto total = Probe<uint32_t (*)()>("probe_total_values");
  const size_t before = total();
  for (size_t at = 0; at + enc->m_dwInBufferSize <= in.size(); at += enc->m_dwInBufferSize) {
    Samples chunk(in.begin() + long(at), in.begin() + long(at + enc->m_dwInBufferSize));
    const size_t previous = total();
    ASSERT_EQ(enc->EncodeChunk(chunk.data(), uint32_t(chunk.size())), MIVU_OK);
    const size_t handed = total() - before;
    if (handed == previous - before) continue;  // held in the converter
    Samples got = LastChunk();
    ASSERT_LE(got.size(), 2304u);
    if (at >= 4u * enc->m_dwInBufferSize) {
      // The module's last chunk ends at output value `handed`.
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[handed - got.size() + i], 40) << "value " << handed - got.size() + i;
    }
  }
  EXPECT_EQ(enc->CloseStream(), MIVU_OK);
}

TEST_F(DLLEncoderRecordTest, LameMonoModeHandsTheModuleHalfTheValues) {
  InstallProbe("test_blade_probe.so", "lame_enc.so");
  Set(ENCODER_LAME_DLL, "nMode", 3);
  auto enc = Open(ENCODER_LAME_DLL, 44100, 2);
  ASSERT_EQ(enc->m_dwInBufferSize, 2304u);
  Samples in = Noise(1152, 2);
  Samples copy = in;
  ASSERT_EQ(enc->EncodeChunk(copy.data(), uint32_t(copy.size())), MIVU_OK);
  EXPECT_EQ(LastChunk(), Downmix(in));
}

TEST_F(DLLEncoderRecordTest, MonoInputIsUpmixedForAStereoMode) {
  InstallProbe("test_blade_probe.so", "BladeEnc.so");
  auto enc = Open(ENCODER_BLADE_DLL, 44100, 1);
  ASSERT_EQ(enc->m_dwInBufferSize, 1152u);
  Samples in = Noise(1152, 1);
  ASSERT_EQ(enc->EncodeChunk(Samples(in).data(), uint32_t(in.size())), MIVU_OK);
  Samples got = LastChunk();
  ASSERT_EQ(got.size(), 2304u);
  EXPECT_EQ(got[10], in[5]);
  EXPECT_EQ(got[11], in[5]);
}

TEST_F(DLLEncoderRecordTest, BladeAndMp2UseTheMp3Form) {
  InstallProbe("test_blade_probe.so", "BladeEnc.so");
  Set(ENCODER_BLADE_DLL, "bCRC", 1);
  Set(ENCODER_BLADE_DLL, "nBitRate", 160);
  Set(ENCODER_BLADE_DLL, "bCopyRight", 1);
  auto enc = Open(ENCODER_BLADE_DLL, 44100, 2);
  std::vector<uint8_t> expected(BE_CONFIG_SIZE, 0);
  const uint8_t head[] = {0, 0, 0, 0, 0x44, 0xAC, 0, 0, /*mode*/ 0, /*bit rate*/ 160, 0, /*private*/ 0, 0, 0, 0,
                          /*CRC*/ 1, 0, 0, 0, /*copyright*/ 1, 0, 0, 0, /*original*/ 0, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(Record(), expected);
  enc.reset();

  // The MP2 encoder passes its whole packed word and halves the rate for MPEG-2.
  InstallProbe("test_blade_probe.so", "MP2Enc.so");
  Set(ENCODER_MP2_DLL, "bCRC", 0x3005);
  Set(ENCODER_MP2_DLL, "nVersion", 1);
  Set(ENCODER_MP2_DLL, "nMode", 0x13);
  auto mp2 = Open(ENCODER_MP2_DLL, 48000, 2);
  std::vector<uint8_t> r = Record();
  uint32_t rate;
  int32_t crc;
  memcpy(&rate, &r[4], 4);
  memcpy(&crc, &r[15], 4);
  EXPECT_EQ(rate, 24000u);
  EXPECT_EQ(r[8], 3);  // mode & 15
  EXPECT_EQ(crc, 0x3005);
  EXPECT_EQ(mp2->GetExtension(), "mp2");
}

TEST_F(DLLEncoderRecordTest, VersionSuffix) {
  InstallProbe("test_blade_probe.so", "lame_enc.so", false);
  InstallProbe("test_blade_probe.so", "BladeEnc.so", false);
  auto lame = CreateEncoderObject(ENCODER_LAME_DLL);
  EXPECT_TRUE(lame->IsAvailable());
  EXPECT_EQ(lame->GetEncoderName(), "Lame MP3 Encoder (version 1.02, engine 3.04 Beta 5 MMX) ");
  auto blade = CreateEncoderObject(ENCODER_BLADE_DLL);
  EXPECT_EQ(blade->GetEncoderName(), "Blade MP3 Encoder (version 1.02, engine 3.04) ");
}

TEST_F(DLLEncoderRecordTest, ModuleWithoutVersionStaysUnavailable) {
  InstallProbe("test_blade_probe_noversion.so", "lame_enc.so", false);
  auto lame = CreateEncoderObject(ENCODER_LAME_DLL);
  EXPECT_FALSE(lame->IsAvailable());
  EXPECT_EQ(lame->GetEncoderName(), "Lame MP3 Encoder ");
}

TEST_F(DLLEncoderRecordTest, VbrHeaderStepOnlyWhenExported) {
  InstallProbe("test_blade_probe.so", "lame_enc.so");
  auto enc = Open(ENCODER_LAME_DLL, 44100, 2);
  enc->CloseStream();
  enc->DeInitEncoder();
  EXPECT_EQ(std::string(Probe<const char* (*)()>("probe_vbr_header_file")()), Out("t.mp3"));

  InstallProbe("test_blade_probe_novbr.so", "BladeEnc.so", false);
  const std::string path = m_home / "BladeEnc.so";
  auto blade = Open(ENCODER_BLADE_DLL, 44100, 2);
  blade->CloseStream();
  EXPECT_EQ(blade->DeInitEncoder(), MIVU_OK);
  // Released, but a library once loaded stays mapped for the process (see LoadEncoderDll).
  void* resident = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(resident, nullptr);
  if (resident) dlclose(resident);
}

TEST_F(DLLEncoderRecordTest, ReservedTagSpaceComesBeforeTheAudio) {
  InstallProbe("test_blade_probe.so", "lame_enc.so");
  auto enc = std::unique_ptr<CEncoder>(CreateEncoderObject(ENCODER_LAME_DLL));
  enc->m_nReservedTagBytes = 1034;
  ASSERT_EQ(EncodeAll(*enc, Out("r"), 44100, 2, Noise(4608, 2)), MIVU_OK);
  std::string bytes = ReadFile(Out("r.mp3"));
  ASSERT_EQ(bytes.size(), 1034u + 4);  // four calls of 2304 values, one byte each
  EXPECT_EQ(bytes.substr(0, 10), std::string("ID3\x03\x00\x00\x00\x00\x08\x00", 10));  // 1024 = 8 << 7
  EXPECT_EQ(bytes.substr(10, 1024), std::string(1024, '\0'));
  EXPECT_EQ(bytes.substr(1034), "\x55\x55\x55\x55");
}

TEST_F(DLLEncoderRecordTest, ModulesAreFoundInTheSubFoldersOfTheProgramTree) {
  // Names the build does not have beside the executable, so only the sub-folders can supply them.
  for (const char* place : {"encoders/libraries/lame/Dll/ProbeEnc.so", "encoders/libraries/lame/Dll/Release/ProbeEnc.so",
                            "MP2Enc/Dll/ProbeEnc.so", "MP2Enc/Dll/Release/ProbeEnc.so", "ProbeEnc.so"}) {
    SCOPED_TRACE(place);
    ScopedTempDir tree;
    const std::string path = tree / place;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(BinDir() + "/test_blade_probe.so", path);
    plym::SetResourceDirs({tree.path()});
    auto enc = CreateEncoderObject(ENCODER_BLADE_DLL);
    static_cast<CDLLEncoder*>(enc.get())->m_strDllName = "ProbeEnc.so";
    EXPECT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
    EXPECT_EQ(enc->DeInitEncoder(), MIVU_OK);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DLLEncoderRecordTest, ModulesInTheUsersFoldersAreNeverLoaded) {
  // The user's folders are writable by anything the user runs; code comes from the program tree.
  plym::SetResourceDirs({});
  std::filesystem::copy_file(BinDir() + "/test_blade_probe.so", m_home / "ProbeEnc.so");
  auto enc = CreateEncoderObject(ENCODER_BLADE_DLL);
  static_cast<CDLLEncoder*>(enc.get())->m_strDllName = "ProbeEnc.so";
  EXPECT_EQ(enc->InitEncoder(nullptr), MIVU_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
}

TEST_F(DLLEncoderRecordTest, MissingModule) {
  auto enc = CreateEncoderObject(ENCODER_MP2_DLL);
  // The build's own MP2Enc.so is found beside the executable; hide it by asking for another name.
  static_cast<CDLLEncoder*>(enc.get())->m_strDllName = "NoSuchEnc.so";
  EXPECT_EQ(enc->InitEncoder(nullptr), MIVU_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("Could not load the module NoSuchEnc.so"), std::string::npos);
  EXPECT_EQ(enc->OpenStream(Out("x"), 44100, 2), MIVU_ERROR);
}

}  // namespace
}  // namespace plym::test

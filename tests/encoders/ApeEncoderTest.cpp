// The Monkey's Audio encoder over a test double of its library (no real library exists here):
// unavailable without it; with it, the level, channels, samples and tag call it hands over.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "encoders/EncoderApeDll.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

class ApeEncoderTest : public EncoderTest {};

TEST_F(ApeEncoderTest, UnavailableWithoutItsLibraryAndHandsOverWhatTheSettingsSay) {
  // Created before the double is copied into m_home, so no library is found: the object reports
  // itself unavailable, its name carries the "(not available)" suffix and InitEncoder fails even
  // with no task.
  auto missing = CreateEncoderObject(ENCODER_APE_DLL);
  EXPECT_FALSE(missing->IsAvailable());
  EXPECT_EQ(missing->GetEncoderName(), "Monkey's Audio Encoder  (not available)");
  EXPECT_EQ(missing->InitEncoder(nullptr), MIVU_ERROR);

  const std::string library = m_home / "MACDll.so";
  std::filesystem::copy_file(BinDir() + "/test_macdll.so", library);
  // The test keeps its own handle on the copied double so that, after each encode, it can read
  // back the level, channel count and tag call the encoder handed over.
  void* double_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(double_);
  auto level = reinterpret_cast<int (*)()>(dlsym(double_, "MacDoubleLevel"));
  auto channels = reinterpret_cast<int (*)()>(dlsym(double_, "MacDoubleChannels"));
  auto tag = reinterpret_cast<const char* (*)()>(dlsym(double_, "MacDoubleTag"));

  // Settings go in and expectations come out: mode 1 with user1 2 expects level 3000 in stereo,
  // mode 0 expects level 1000 in mono, and the third case expects level 0 in stereo.
  struct Case {
    int mode, user1, user2;
    int level, channels;
    const char* tagTail;
  } cases[] = {{1, 2, 1, 3000, 2, "|1|1|"}, {0, 0, 0, 1000, 1, "|1|0|"}, {1, 0x107, 0, 0, 2, "|1|0|"}};
  Config().ID3Comment = "c";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user1);
    Set(ENCODER_APE_DLL, "nMode", c.mode);
    Set(ENCODER_APE_DLL, "nUser1", c.user1);
    Set(ENCODER_APE_DLL, "nUser2", c.user2);
    Set(ENCODER_APE_DLL, "strExtention", "zzz");  // the extension is always "ape"
    auto enc = CreateEncoderObject(ENCODER_APE_DLL);
    ASSERT_TRUE(enc->IsAvailable());
    EXPECT_EQ(enc->GetEncoderName(), "Monkey's Audio Encoder (version 3.970)");
    CEncoderTask task;
    task.m_strArtist = "A";
    task.m_strAlbum = "B";
    task.m_strTrackName = "T";
    task.m_nTrackNumber = 7;
    const Samples in = Sine(3000, 2, 44100, 440);
    ASSERT_EQ(EncodeAll(*enc, Out("a"), 44100, 2, in, &task), MIVU_OK);
    EXPECT_EQ(level(), c.level);
    EXPECT_EQ(channels(), c.channels);
    const std::string pcm = ReadFile(Out("a.ape"));
    // The file holds exactly the samples handed over, two bytes per value, so a mono case is
    // compared against the input downmixed.
    const Samples want = c.channels == 2 ? in : Downmix(in);
    ASSERT_EQ(pcm.size(), want.size() * 2);
    EXPECT_EQ(std::memcmp(pcm.data(), want.data(), pcm.size()), 0);
    // The expected tag call is artist, album, track name, the configured comment "c", two empty
    // fields, track number 7, the case's tail and finally the output path.
    EXPECT_EQ(std::string(tag()), std::string("A|B|T|c||") + "|7" + c.tagTail + Out("a.ape"));
  }
  dlclose(double_);
}

}  // namespace
}  // namespace plym::test

// The encoder registry: which IDs give objects, their fixed properties, and where settings persist.
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

class RegistryTest : public EncoderTest {};

TEST_F(RegistryTest, FactoryCoversTheIdsOfThisBuild) {
  // These are the fixed properties each ID must report. They are the same for every object of that
  // ID, whatever the settings.
  struct Case {
    int id;
    const char* namePrefix;
    const char* extension;
    bool id3, riffWav;
    int page;
  } cases[] = {
      {ENCODER_WAV_FIXED, "WAV Output Encoder", "wav", false, false, 3057},
      {ENCODER_LAME_DLL, "Lame MP3 Encoder ", "mp3", true, true, 139},
      {ENCODER_BLADE_DLL, "Blade MP3 Encoder ", "mp3", true, true, 3048},
      {ENCODER_MP2_DLL, "Internal MP2 Encoder ", "mp2", true, true, 3065},
      {ENCODER_WAV, "WAV Output Encoder", "wav", false, false, 3057},
      {ENCODER_VORBIS_DLL, "Ogg Vorbis Encoder ", "ogg", false, false, 3062},
      {ENCODER_FLAC_DLL, "FLAC Encoder", "flac", false, false, 3070},
      {ENCODER_OPUS, "Opus Encoder (libopus ", "opus", false, false, 3790},
      {ENCODER_ALAC, "Apple Lossless Encoder", "m4a", false, false, 3791},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto enc = CreateEncoderObject(c.id);
    ASSERT_TRUE(enc);
    // rfind(prefix, 0) == 0 is a starts-with test; the text after the prefix can carry library
    // versions.
    EXPECT_EQ(enc->GetEncoderName().rfind(c.namePrefix, 0), 0u) << enc->GetEncoderName();
    EXPECT_EQ(enc->GetExtension(), c.extension);
    EXPECT_TRUE(enc->GetChunkSupport());
    EXPECT_TRUE(enc->GetOnTheFlyEncoding());
    EXPECT_TRUE(enc->IsAvailable());
    EXPECT_EQ(enc->GetId3V1Support(), c.id3);
    EXPECT_EQ(enc->GetId3V2Support(), c.id3);
    EXPECT_EQ(enc->GetRiffWavSupport(), c.riffWav);
    EXPECT_EQ(enc->GetSettingsPage(), c.page);
  }
  // Outside the vocabulary.
  for (int id : {-2, kLastEncoderId + 1, 1000})
    EXPECT_EQ(CreateEncoderObject(id), nullptr) << id;
}

TEST_F(RegistryTest, SettingsPersistUnderTheEncodersSection) {
  auto lame = CreateEncoderObject(ENCODER_LAME_DLL);
  EXPECT_EQ(lame->GetSettingsSection(), "EncoderSetting_00");
  // 0x32700 is 206592 in decimal, which is how SaveSettings writes it (checked below).
  EXPECT_EQ(lame->bCRC, 0x32700);
  lame->nBitRate = 256;
  lame->strUser1 = "x y";
  lame->SaveSettings();
  const std::string text = Config().Ini().ToText();
  // Every key, in the order it is written.
  const char* keys[] = {"nMode", "nBitRate", "nMaxBitRate", "nMinBitRate", "nVersion", "bOnTheFlyEncoding",
                        "bPrivate", "bCRC", "bCopyRight", "bOriginal", "strUser1", "strUser2", "nUser1", "nUser2",
                        "nSampleRate", "nOutSampleRate", "strExtention"};
  size_t at = text.find("[EncoderSetting_00]");
  ASSERT_NE(at, std::string::npos);
  for (const char* key : keys) {
    // Each search starts at the previous key's match, so the keys must appear in this order after
    // the section header. The leading "\n" and trailing "=" stop "nBitRate" from matching inside
    // "nMaxBitRate".
    size_t next = text.find(std::string("\n") + key + "=", at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  EXPECT_NE(text.find("bCRC=206592"), std::string::npos);
  auto again = CreateEncoderObject(ENCODER_LAME_DLL);
  // A fresh object reads back the values SaveSettings stored.
  EXPECT_EQ(again->nBitRate, 256);
  EXPECT_EQ(again->strUser1, "x y");

  // The fixed WAV writer shares ID 10's section.
  Set(ENCODER_WAV, "bOnTheFlyEncoding", 0);
  auto fixed = CreateEncoderObject(ENCODER_WAV_FIXED);
  EXPECT_EQ(fixed->GetSettingsSection(), "EncoderSetting_10");
  EXPECT_FALSE(fixed->GetOnTheFlyEncoding());
}

}  // namespace
}  // namespace plym::test

// The Encoder page and the encoder pages embedded in it: thread priority, encoder changes, the
// "Plym Defaults" lock, and how each page maps its fields onto the encoder's settings.
#include <functional>

#include "encoders/AcmCodec.h"
#include "encoders/Encode.h"
#include "models/SettingsTestSupport.h"
#include "models/settings/EncoderPage.h"

using namespace plym::settings;

namespace plym::test {
namespace {

// The fixture provides a test environment whose config the pages read and write.
class EncoderPage : public ::testing::Test {
 protected:
  // The embedded page of the encoder with this ID, shown.
  CEncoderSettingsPage& Show(CEncoderPageModel& page, int id) {
    // Selects the encoder by its list index through kEncoderList, then returns the page now
    // embedded.
    for (int i = 0; i < page.EncoderCount(); ++i)
      if (page.EncoderAt(i).GetID() == id) {
        EXPECT_TRUE(page.SetValue(kEncoderList, i));
        return *page.CurrentPage();
      }
    // An ID that is not listed records a failure but still returns the current page, so the test
    // can go on.
    ADD_FAILURE() << "encoder " << id << " not listed";
    return *page.CurrentPage();
  }
  int Stored(int id, const char* key) {
    char section[32];
    std::snprintf(section, sizeof section, "EncoderSetting_%02d", id);
    // A missing key returns -999, which tells an unwritten setting apart from a stored value.
    return config.Ini().GetValue(section, key, -999);
  }
  DiscTestEnvironment env;
  CConfig& config = env.config();
};

TEST_F(EncoderPage, ListsTheAvailableEncodersInIdOrderWithTheirPages) {
  CEncoderPageModel page;
  page.Create();
  std::vector<int> ids;
  for (int i = 0; i < page.EncoderCount(); ++i) ids.push_back(page.EncoderAt(i).GetID());
  // Monkey's Audio and TwinVQ have no library here; the codec manager needs an MP3 encoder in FFmpeg.
  std::vector<int> expected;
  // The expected IDs run from 0 up to ENCODER_ALAC. They skip 15 and 16, and they skip 2 unless
  // the codec has an MP3 format.
  for (int id = 0; id <= ENCODER_ALAC; ++id)
    if (id != 15 && id != 16 && (id != 2 || AcmCodec().HasMp3Format())) expected.push_back(id);
  EXPECT_EQ(ids, expected);
  // Each embedded page uses the dialog ID that its encoder names.
  for (int i = 0; i < page.EncoderCount(); ++i)
    EXPECT_EQ(page.PageAt(i).DialogId(), page.EncoderAt(i).GetSettingsPage()) << ids[size_t(i)];
}

TEST_F(EncoderPage, ThreadPriorityIsTheListIndexLessTwo) {
  // List indexes 0 to 4 store priorities -2 to 2.
  for (int index = 0; index < 5; ++index) {
    CEncoderPageModel page;
    page.Create();
    page.SetValue(kThreadPriority, index);
    page.Store();
    EXPECT_EQ(config.ThreadPriority, index - 2);
  }
}

TEST_F(EncoderPage, ChangingTheEncoderSavesTheOneShownBefore) {
  config.EncoderType = 17;
  CEncoderPageModel page;
  page.Create();
  EXPECT_EQ(page.CurrentEncoderId(), 17);
  // The RIFF-WAV box is disabled for encoder 17 and enabled once encoder 0 is shown.
  EXPECT_FALSE(page.Find(kRiffWav)->enabled);
  page.CurrentPage()->SetValue(1301, 3);  // compression level 3
  // Switching away saves the settings of the encoder shown before, at once and without any Store.
  Show(page, 0);
  EXPECT_EQ(Stored(17, "nUser1"), 3);
  EXPECT_TRUE(page.Find(kRiffWav)->enabled);
  page.Store();
  EXPECT_EQ(config.EncoderType, 0);
  // 0x32700 is encoder 0's packed word for quality 7, VBR method 3, VBR quality 2 and no CRC, as
  // traced in the LAME test below.
  EXPECT_EQ(Stored(0, "bCRC"), 0x32700);
}

TEST_F(EncoderPage, PlymDefaultsLockLameOnPresetStandard) {
  config.EncoderType = 12;
  config.OutputRiffWavaFile = 1;
  CEncoderPageModel page;
  page.Create();
  // Ticking the lock switches to encoder 0 and sets preset standard.
  ASSERT_TRUE(page.SetValue(kPlymDefaults, 1));
  EXPECT_EQ(page.CurrentEncoderId(), 0);
  CEncoderSettingsPage& lame = *page.CurrentPage();
  EXPECT_TRUE(lame.Locked());
  EXPECT_EQ(lame.Value(1304), 6);  // preset standard
  for (int id : {1304, 1306, 1308, 1301, 1302}) EXPECT_FALSE(lame.Find(id)->enabled) << id;
  // The outer page's encoder list and its RIFF-WAV and keep-WAV boxes are locked too.
  for (int id : {kEncoderList, kRiffWav, kRetainWav}) EXPECT_FALSE(page.Find(id)->enabled) << id;
  // Written at once, with the page's values.
  EXPECT_EQ(config.Ini().GetValue("General", "PlymDefault", 0), 1);
  EXPECT_EQ(config.EncoderType, 0);
  // The lock stores encoder 0 and turns RIFF-WAV output off in config.
  EXPECT_EQ(config.OutputRiffWavaFile, 0);
  // Bits 8 to 11 of the packed word hold the quality index, here 6.
  EXPECT_EQ((Stored(0, "bCRC") >> 8) & 15, 6);

  // A stored lock brings the page up locked.
  CEncoderPageModel again;
  // A new page reads the stored lock from PlymDefault in the General section.
  again.Create();
  EXPECT_TRUE(again.CurrentPage()->Locked());
  EXPECT_FALSE(again.Find(kEncoderList)->enabled);

  // Unticking unlocks the LAME fields and the encoder list, and it writes 0 at once.
  ASSERT_TRUE(page.SetValue(kPlymDefaults, 0));
  EXPECT_FALSE(lame.Locked());
  for (int id : {1304, 1306, 1308, 1301, 1302}) EXPECT_TRUE(lame.Find(id)->enabled) << id;
  EXPECT_TRUE(page.Find(kEncoderList)->enabled);
  EXPECT_EQ(config.Ini().GetValue("General", "PlymDefault", 1), 0);
}

TEST_F(EncoderPage, LamePacksQualityVbrAndCrcIntoOneWord) {
  struct Case {
    int quality, vbrMethod, vbrQuality, crc, abr;
    int packed, user1;
    bool vbrQualityEnabled, abrEnabled, maxEnabled;
  } cases[] = {
      {7, 3, 2, 0, 0, 0x32700, 0, true, false, true},
      {0, 0, 0, 1, 0, 0x00001, 0, false, false, false},
      {12, 1, 9, 1, 0, 0x09C01, 0, false, false, false},  // preset CBR turns VBR off
      {14, 5, 4, 0, 192, 0x54E00, 192, false, true, true},
  };
  // Each word packs the VBR method shifted left by 16, the VBR quality by 12 and the quality by 8,
  // with the CRC in bit 0. For example, 7, 3, 2 and 0 give 0x30000 + 0x2000 + 0x700 = 0x32700. In
  // the third case, VBR method 1 is stored as 0 while quality 12 and VBR quality 9 stay, which
  // gives 0x09C01.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    CEncoderPageModel page;
    page.Create();
    CEncoderSettingsPage& lame = Show(page, 0);
    // Method 1 is set first so that the VBR quality field is enabled when 1306 is set.
    lame.SetValue(1305, 1);  // VBR quality can be chosen
    lame.SetValue(1306, c.vbrQuality);
    lame.SetValue(1305, c.vbrMethod);
    lame.SetValue(1309, c.crc);
    lame.SetValue(1307, c.abr);
    // Quality is set last, so the enabling checked below is the one that quality leaves.
    lame.SetValue(1304, c.quality);
    EXPECT_EQ(lame.Find(1306)->enabled, c.vbrQualityEnabled);
    EXPECT_EQ(lame.Find(1307)->enabled, c.abrEnabled);
    EXPECT_EQ(lame.Find(1302)->enabled, c.maxEnabled);
    page.Store();
    EXPECT_EQ(Stored(0, "bCRC"), c.packed);
    // The ABR rate sits in the low 16 bits of nUser1.
    EXPECT_EQ(Stored(0, "nUser1") & 0xFFFF, c.user1);
  }
}

TEST_F(EncoderPage, MpegVersionsOfferTheirOwnRates) {
  CEncoderPageModel page;
  page.Create();
  CEncoderSettingsPage& lame = Show(page, 0);
  lame.SetValue(1301, 8);  // 128 kbps
  // Switching to MPEG II lists that version's own rates and keeps the chosen 128 kbps.
  lame.SetValue(1300, 1);  // MPEG II
  EXPECT_EQ(lame.Find(1301)->items.front(), "8 kbps");
  EXPECT_EQ(lame.Find(1301)->items[size_t(lame.Value(1301))], "128 kbps");
  EXPECT_EQ(lame.Find(1308)->items, (std::vector<std::string>{"Auto", "24000 Hz", "22050 Hz", "16000 Hz"}));
  // Version 2 lists its own three sample rates after Auto, and index 3 stores 12000.
  lame.SetValue(1300, 2);
  EXPECT_EQ(lame.Find(1308)->items, (std::vector<std::string>{"Auto", "8000 Hz", "11025 Hz", "12000 Hz"}));
  lame.SetValue(1308, 3);
  page.Store();
  EXPECT_EQ(Stored(0, "nVersion"), 2);
  EXPECT_EQ(Stored(0, "nOutSampleRate"), 12000);
  EXPECT_EQ(Stored(0, "nBitRate"), 128);

  CEncoderSettingsPage& mp2 = Show(page, 4);
  mp2.SetValue(1303, 4);  // VBR 3
  mp2.SetValue(1305, 1);  // ancillary data
  mp2.SetValue(1302, 2);  // mono
  page.Store();
  // 4 << 12 gives 0x4000 from the VBR index; the remaining 0x2 comes from the other fields set
  // here.
  EXPECT_EQ(Stored(4, "bCRC"), 0x4002);
  EXPECT_EQ(Stored(4, "nMode"), 3);
}

TEST_F(EncoderPage, WavOffersTheEncodingsOfEachContainer) {
  struct Case {
    int container, asked;
    size_t offered;
    int kept;
  } cases[] = {{0, 4, 5, 4}, {2, 4, 3, 2}, {3, 1, 3, 1}, {1, 2, 1, 0}, {5, 3, 1, 0}};
  // When the asked index lies past the new container's list, the last entry is kept. Container 2
  // offers 3 entries, so 4 becomes 2; containers 1 and 5 offer 1 entry, so the index becomes 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    CEncoderPageModel page;
    page.Create();
    CEncoderSettingsPage& wav = Show(page, 10);
    // Container 0 is set first, so the asked index is valid before the container changes.
    wav.SetValue(1300, 0);
    wav.SetValue(1301, c.asked);
    wav.SetValue(1300, c.container);
    EXPECT_EQ(wav.Find(1301)->items.size(), c.offered);
    EXPECT_EQ(wav.Value(1301), c.kept);
    wav.SetValue(1302, 2);
    wav.SetValue(1303, 1);
    page.Store();
    EXPECT_EQ(Stored(10, "nUser2"), c.container);
    EXPECT_EQ(Stored(10, "nUser1"), c.kept);
    // In every case, field 1302 at 2 stores 11025 and field 1303 at 1 stores nMode 1.
    EXPECT_EQ(Stored(10, "nSampleRate"), 11025);
    EXPECT_EQ(Stored(10, "nMode"), 1);
  }
}

TEST_F(EncoderPage, VorbisQualitySliderOrManagedBitRates) {
  struct Case {
    int position;
    const char* caption;
  } cases[] = {{500, " 5.00 (~160 kbps)"}, {-100, "-1.00 (~ 45 kbps)"}, {1000, "10.00 (~500 kbps)"},
               {250, " 2.50 (~104 kbps)"}, {0, " 0.00 (~ 64 kbps)"}};
  CEncoderPageModel page;
  page.Create();
  CEncoderSettingsPage& vorbis = Show(page, 12);
  // 66036 is 0x101F4: bit 16 is set and the low bits hold 500.
  EXPECT_EQ(vorbis.Value(1302), 500);  // the default word 66036
  for (const Case& c : cases) {
    // The caption shows the slider position divided by 100, followed by the approximate bit rate.
    vorbis.SetValue(1302, c.position);
    EXPECT_EQ(vorbis.Find(1302)->text, c.caption) << c.position;
  }
  vorbis.SetValue(1302, -100);
  page.Store();
  // Bit 16 marks quality mode, and the low 16 bits hold -100 as 0xFF9C.
  EXPECT_EQ(Stored(12, "nUser1"), 0x1FF9C);
  // Choosing managed bit rates clears bit 16, disables the slider and enables the rate list.
  vorbis.SetValue(1301, 0);
  EXPECT_FALSE(vorbis.Find(1302)->enabled);
  EXPECT_TRUE(vorbis.Find(1303)->enabled);
  vorbis.SetValue(1303, 7);  // 128 kbps
  page.Store();
  EXPECT_EQ(Stored(12, "nUser1"), 0xFF9C);
  EXPECT_EQ(Stored(12, "nBitRate"), 128);
}

// Every other encoder family's page, built for its encoder the way the Encoder page builds it:
// each edit lands in the right setting of the encoder's section.
class FamilyPages : public EncoderPage {
 protected:
  // Uses the same section naming as Stored but reads text, with "(none)" marking a missing key.
  std::string StoredText(int id, const char* key) {
    char section[32];
    std::snprintf(section, sizeof section, "EncoderSetting_%02d", id);
    return config.Ini().GetValue(section, key, std::string("(none)"));
  }
};

TEST_F(FamilyPages, EditsLandInTheEncodersSettings) {
  struct Case {
    int id;
    std::function<void(CEncoderSettingsPage&)> edit;
    std::vector<std::pair<const char*, std::string>> stored;
  } cases[] = {
      {1,
       [](CEncoderSettingsPage& p) {
         p.SetText(1300, "/opt/enc/bin/my encoder");
         p.SetText(1301, "-V 2 %1 %2");
         p.SetText(1302, "ogg");
         p.SetValue(1303, 8);  // 128 kbps
         p.SetValue(1305, 1);
         p.SetValue(1306, 1);
       },
       {{"strUser1", "/opt/enc/bin/my encoder"}, {"strUser2", "-V 2 %1 %2"}, {"strExtention", "ogg"},
        {"nBitRate", "128"}, {"bOnTheFlyEncoding", "1"}, {"bSendStdinWavHeader", "1"}}},
      {6, [](CEncoderSettingsPage& p) { p.SetText(1302, "m4a"); },  // a preset's extension is fixed
       {{"strExtention", "aac"}}},
      {5, [](CEncoderSettingsPage& p) { p.SetValue(1301, 2); }, {{"strUser2", "22KHz-32Kbps"}}},
      {9,
       [](CEncoderSettingsPage& p) {
         p.SetValue(1311, 1);  // VBR
         p.SetValue(1313, 70);
         p.SetValue(1316, 1);
         p.SetValue(1319, 1);
       },
       {{"nMode", "1"}, {"nUser2", "70"}, {"nUser1", "9"}}},
      {14, [](CEncoderSettingsPage& p) { p.SetText(1300, "/usr/local/bin/mpcenc"); },
       {{"strUser1", "/usr/local/bin/mpcenc"}, {"strExtention", "mpc"}}},
      {13,
       [](CEncoderSettingsPage& p) {
         p.SetValue(1302, 8);  // 128 kbps of MPEG-1
         p.SetValue(1300, 1);  // MPEG-2 lists its own rates: 128 stays
         p.SetValue(1301, 3);
         p.SetValue(1303, 4);  // VBR 3
         p.SetValue(1305, 1);
       },
       {{"nVersion", "1"}, {"nBitRate", "128"}, {"nMode", "3"}, {"bCRC", std::to_string(4 << 12)}}},
      {11,
       [](CEncoderSettingsPage& p) {
         p.SetValue(1300, 4);  // 128 kBits/s
         p.SetValue(1301, 1);
         p.SetValue(1302, 1);  // MPEG-4
         p.SetValue(1303, 1);  // 18000 Hz
         p.SetValue(1304, 1);  // mono
         p.SetValue(1305, 1);
         p.SetValue(1306, 0);
       },
       {{"nBitRate", "128"}, {"nUser2", "1"}, {"nUser1", std::to_string(0x100 | 8 | 1)}, {"nMode", "3"}}},
      {7,
       [](CEncoderSettingsPage& p) {
         p.SetValue(1300, 9);
         p.SetValue(1301, 1);
       },
       {{"nBitRate", "160"}, {"bCopyRight", "1"}, {"nMode", "1"}}},
      {15,
       [](CEncoderSettingsPage& p) {
         p.SetValue(1300, 1);  // mono
         p.SetValue(1302, 3);
         p.SetValue(1303, 1);
       },
       {{"nMode", "0"}, {"nUser1", "3"}, {"nUser2", "1"}}},
      {16,
       [](CEncoderSettingsPage& p) {
         p.SetValue(1300, 0);
         p.SetValue(1301, 1);
       },
       {{"nBitRate", "24"}, {"nMode", "0"}, {"nUser1", "0"}}},
  };
  // Each page is built straight from its encoder, so encoders left out of the Encoder page list,
  // such as 15 and 16, are tested as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto encoder = CreateEncoderObject(c.id);
    ASSERT_TRUE(encoder);
    auto page = CreateEncoderSettingsPage(*encoder);
    ASSERT_EQ(page->DialogId(), encoder->GetSettingsPage());
    // A first field of kind Label would mean that the encoder has no page of its own.
    ASSERT_NE(page->Fields().front().kind, FieldKind::Label) << "no page of its own";
    c.edit(*page);
    // An empty result from Validate means every edit is accepted.
    ASSERT_FALSE(page->Validate());
    page->Store();
    // Store writes into the encoder object and SaveSettings writes it to the ini, so both must run
    // before the values are read back.
    encoder->SaveSettings();
    for (const auto& [key, value] : c.stored) EXPECT_EQ(StoredText(c.id, key), value) << key;
  }
}

TEST_F(FamilyPages, RulesBetweenFields) {
  auto xing = CreateEncoderObject(9);
  auto page = CreateEncoderSettingsPage(*xing);
  // Encoder 9 starts in CBR, with the bit-rate field on and the VBR scale off.
  EXPECT_TRUE(page->Find(1312)->enabled);  // CBR: the bit rate, not the scale
  EXPECT_FALSE(page->Find(1313)->enabled);
  EXPECT_FALSE(page->Find(1306)->enabled);  // the WAV header only goes down a pipe
  // 1311 at 1 selects VBR, and 1305 at 1 enables the WAV-header box 1306.
  page->SetValue(1311, 1);
  page->SetValue(1305, 1);
  EXPECT_FALSE(page->Find(1312)->enabled);
  EXPECT_TRUE(page->Find(1313)->enabled);
  EXPECT_TRUE(page->Find(1306)->enabled);

  // An extension that would leave the output folder is refused before anything is stored.
  auto external = CreateEncoderObject(1);
  auto generic = CreateEncoderSettingsPage(*external);
  // Each of these extensions is refused, with the error on field 1302.
  for (const char* bad : {"../x", "a/b", "..", ""}) {
    generic->SetText(1302, bad);
    auto error = generic->Validate();
    ASSERT_TRUE(error) << bad;
    EXPECT_EQ(error->field, 1302);
  }

  // TwinVQ shows a stored rate it has no entry for as its highest.
  config.Ini().SetValue("EncoderSetting_16", "nBitRate", 40);
  auto vqf = CreateEncoderObject(16);
  // The stored 40 has no entry, so index 2, the highest of the three, is shown. Index 0 stores 24
  // in the table case for encoder 16.
  EXPECT_EQ(CreateEncoderSettingsPage(*vqf)->Value(1300), 2);
}

TEST_F(FamilyPages, CodecManagerListsDriversAndStoresTheFormatFromItsBitRate) {
  auto acm = CreateEncoderObject(2);
  ASSERT_TRUE(acm);
  auto page = CreateEncoderSettingsPage(*acm);
  // The test is skipped when the driver list is empty.
  if (page->Find(1300)->items.empty()) GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
  const auto& formats = page->Find(1301)->items;
  ASSERT_FALSE(formats.empty());
  int mono = -1;
  // Finds the mono 64 kBit/s format by its text.
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i].find("64 kBit/s") != std::string::npos && formats[i].find("Mono") != std::string::npos) mono = int(i);
  ASSERT_GE(mono, 0);
  page->SetValue(1301, mono);
  page->SetValue(1303, 1);
  page->Store();
  acm->SaveSettings();
  // The stored driver is the text of the selected driver entry.
  EXPECT_EQ(StoredText(2, "strUser1"), page->Find(1300)->items[size_t(page->Value(1300))]);
  EXPECT_EQ(StoredText(2, "strUser2").rfind("64 kBit/s", 0), 0u);
  EXPECT_EQ(StoredText(2, "nUser1"), "1");
  // What the encoder makes of it when it loads its settings again.
  auto again = CreateEncoderObject(2);
  // Loading again parses the bit rate from the stored format text, and mono loads as nMode 3.
  EXPECT_EQ(again->nBitRate, 64);
  EXPECT_EQ(again->nMode, 3);
  EXPECT_EQ(CreateEncoderSettingsPage(*again)->Value(1301), mono);
}

}  // namespace
}  // namespace plym::test

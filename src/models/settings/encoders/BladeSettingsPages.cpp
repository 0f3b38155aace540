// Settings of the three Blade-interface MPEG encoders: LAME (MP3), Blade (MP3) and MP2.
#include <algorithm>
#include <cstdlib>

#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Bit rate tables in kbps. The low-sample-rate table serves LAME's MPEG II and II.5 and MP2's
// MPEG-2.
const std::vector<int> kLayer3Mpeg1 = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const std::vector<int> kLowSampleRateRates = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const std::vector<int> kLayer2Mpeg1 = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

// Private, copyright and original bits of the MPEG header, and on-the-fly encoding.
struct HeaderChecks {
  // The four checks take ids first..first+3, so each page reserves four ids after its own controls
  // (LAME 1310..1313, Blade 1303..1306, MP2 1307..1310).
  int first;  // control number of "Private"; the others follow
  // The fields are only collected here. Add() is protected in CPageModel, so the page adds them
  // itself.
  void Add(CEncoder& e, std::vector<Field>& out) const {
    out.push_back(CheckField(first, "Private", "private"));
    out.back().value = e.bPrivate != 0;
    out.push_back(CheckField(first + 1, "Copyright", "copyright"));
    out.back().value = e.bCopyRight != 0;
    out.push_back(CheckField(first + 2, "Original", "original"));
    out.back().value = e.bOriginal != 0;
    out.push_back(OnTheFlyField(first + 3, e.bOnTheFlyEncoding));
  }
  void Store(const CPageModel& page, CEncoder& e) const {
    e.bPrivate = page.Value(first);
    e.bCopyRight = page.Value(first + 1);
    e.bOriginal = page.Value(first + 2);
    e.bOnTheFlyEncoding = page.Value(first + 3) != 0;
  }
};

// ---- LAME ----

enum LameControl {
  kLameVersion = 1300,
  kLameMinRate = 1301,
  kLameMaxRate = 1302,
  kLameMode = 1303,
  kLameQuality = 1304,
  kLameVbrMethod = 1305,
  kLameVbrQuality = 1306,
  kLameAbrRate = 1307,
  kLameOutRate = 1308,
  kLameCrc = 1309,
  kLameHeader = 1310,  // 1310..1313
};

// Item indexes: kLameQualities 6, 11 and 12 are "preset standard", "preset ABR" and "preset CBR";
// VBR method 0 is Disabled and 5 is VBR-ABR.
constexpr int kPresetStandard = 6, kPresetAbr = 11, kPresetCbr = 12;
constexpr int kVbrDisabled = 0, kVbrAbr = 5;

const std::vector<std::string> kLameQualities = {
    "Normal ( q=5 )",  "Low ( q=9 )",        "High ( q=2 )",          "Voice (for voice recordings)",
    "R3Mix Preset (obsolete)", "Very High Quality ( q=0 )", "preset standard", "preset fast standard",
    "preset extreme",  "preset fast extreme", "preset insane",         "preset ABR",
    "preset CBR",      "preset medium",       "preset fast medium"};

std::vector<int> LameBitRates(int version) { return version == 0 ? kLayer3Mpeg1 : kLowSampleRateRates; }

// Output rates by MPEG version; entry 0 ("Auto", stored as 0) lets the encoder choose.
std::vector<int> LameOutRates(int version) {
  // The default branch covers version 2 (MPEG II.5) and any other value.
  switch (version) {
    case 0: return {0, 48000, 44100, 32000};
    case 1: return {0, 24000, 22050, 16000};
    default: return {0, 8000, 11025, 12000};
  }
}

std::vector<std::string> OutRateItems(const std::vector<int>& rates) {
  std::vector<std::string> items = FormatEach(rates, "%d Hz");
  // Entry 0 would read "0 Hz", so it is relabelled. LameOutRates never returns an empty list, so
  // items[0] always exists.
  items[0] = "Auto";
  return items;
}

class CLameSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CLameSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 139) {
    // Versions outside 0..2 show as MPEG I, and Store() then writes 0.
    const int version = e.nVersion >= 0 && e.nVersion <= 2 ? e.nVersion : 0;
    m_listedVersion = version;
    Add(ComboField(kLameVersion, "MPEG Version", {"MPEG I", "MPEG II", "MPEG II.5"}, "version")).value = version;
    const std::vector<int> rates = LameBitRates(version);
    Add(ComboField(kLameMinRate, "Bitrate Min", FormatEach(rates, "%d kbps"), "bitrate")).value =
        IndexOfValue(rates, e.nBitRate);
    Add(ComboField(kLameMaxRate, "Max", FormatEach(rates, "%d kbps"), "max-bitrate")).value =
        IndexOfValue(rates, e.nMaxBitRate);
    Add(ComboField(kLameMode, "Mode", {"Stereo", "J-stereo", "Forced Stereo", "Mono"}, "mode")).value =
        (e.nMode & 15) <= 3 ? e.nMode & 15 : -1;
    // bCRC packs bit 0 as CRC, bits 8..11 as quality, 12..15 as VBR quality and 16..19 as VBR
    // method. For example, 0x31601 gives CRC on, quality 6, VBR quality 1 and method 3 (VBR-New).
    Add(ComboField(kLameQuality, "Quality", kLameQualities, "quality")).value = Clamp((e.bCRC >> 8) & 15, 14);
    Add(ComboField(kLameVbrMethod, "VBR Method",
                   {"Disabled", "VBR Default", "VBR-Old", "VBR-New", "VBR-MTRH", "VBR-ABR"}, "vbr-method"))
        .value = Clamp((e.bCRC >> 16) & 15, 5);
    std::vector<std::string> vbrQualities;
    for (int q = 0; q <= 9; ++q) vbrQualities.push_back("VBR " + std::to_string(q));
    Add(ComboField(kLameVbrQuality, "VBR Quality", vbrQualities, "vbr-quality")).value = Clamp((e.bCRC >> 12) & 15, 9);
    Field& abr = Add(NumberField(kLameAbrRate, "ABR bitrate", 8, 320, "abr-bitrate"));
    // The ABR rate sits in the low 16 bits of nUser1; the store keeps the high bits. Validation
    // allows 0 even though the arrows start at 8.
    abr.value = e.nUser1 & 0xFFFF;
    abr.validMin = 0;
    abr.validMax = 320;
    abr.suffix = "kbps";
    const std::vector<int> outRates = LameOutRates(version);
    Add(ComboField(kLameOutRate, "Output Samplerate", OutRateItems(outRates), "out-rate")).value =
        IndexOfValue(outRates, e.nOutSampleRate);
    Add(CheckField(kLameCrc, "CRC", "crc")).value = e.bCRC & 1;
    std::vector<Field> checks;
    HeaderChecks{kLameHeader}.Add(e, checks);
    for (Field& f : checks) Add(f);
    Update();
  }

  void Store() override {
    CEncoder& e = m_encoder;
    const int version = std::max(0, Value(kLameVersion));
    e.nVersion = version;
    e.nBitRate = ValueAtIndex(LameBitRates(version), Value(kLameMinRate), e.nBitRate);
    e.nMaxBitRate = ValueAtIndex(LameBitRates(version), Value(kLameMaxRate), e.nMaxBitRate);
    if (Value(kLameMode) >= 0) e.nMode = Value(kLameMode);
    // A combo with no selection packs as 0. The mask ~0xFFF01 clears only bit 0 and bits 8..19, so
    // the other bits of bCRC survive.
    const int packed = (Value(kLameCrc) ? 1 : 0) | std::max(0, Value(kLameQuality)) << 8 |
                       std::max(0, Value(kLameVbrQuality)) << 12 | std::max(0, Value(kLameVbrMethod)) << 16;
    e.bCRC = (e.bCRC & ~0xFFF01) | packed;
    e.nUser1 = (e.nUser1 & ~0xFFFF) | (Value(kLameAbrRate) & 0xFFFF);
    e.nOutSampleRate = ValueAtIndex(LameOutRates(version), Value(kLameOutRate), e.nOutSampleRate);
    HeaderChecks{kLameHeader}.Store(*this, e);
  }

  // m_locked is set first so Update() disables the locked fields. The quality field is enabled
  // before SetValue, because SetValue ignores disabled controls; going through SetValue runs
  // OnChanged's rules for the preset.
  void ApplyPlymDefaults(bool lock) override {
    m_locked = lock;
    if (lock) {
      F(kLameQuality).enabled = true;
      SetValue(kLameQuality, kPresetStandard);
    }
    Update();
  }

 protected:
  void OnChanged(int id) override {
    if (id == kLameVersion) OfferVersionLists();
    if (id == kLameQuality) {
      // Preset ABR forces the VBR-ABR method and preset CBR turns VBR off; Update() below then
      // enables the matching fields.
      if (Value(kLameQuality) == kPresetAbr) F(kLameVbrMethod).value = kVbrAbr;
      if (Value(kLameQuality) == kPresetCbr) F(kLameVbrMethod).value = kVbrDisabled;
    }
    Update();
  }

 private:
  // Values above max become -1, meaning no selection, rather than being limited; e.g. a quality of
  // 15 shows nothing selected.
  static int Clamp(int v, int max) { return v <= max ? v : -1; }
  int m_listedVersion = 0;  // the MPEG version whose rates the lists show

  // By the time this runs, kLameVersion already holds the new version, so m_listedVersion tells
  // which table the current items come from. Each rate is read from that old table (128 when
  // nothing is selected) before the lists are refilled, and the output rate falls back to "Auto".
  void OfferVersionLists() {
    const int version = std::max(0, Value(kLameVersion));
    const std::vector<int> shown = LameBitRates(m_listedVersion), now = LameBitRates(version);
    for (int id : {kLameMinRate, kLameMaxRate}) {
      const int was = ValueAtIndex(shown, Value(id), 128);
      SetItems(id, FormatEach(now, "%d kbps"));
      F(id).value = NearestIndex(now, was);
    }
    SetItems(kLameOutRate, OutRateItems(LameOutRates(version)));
    F(kLameOutRate).value = 0;
    m_listedVersion = version;
  }

  // VBR quality applies to VBR methods other than ABR, the ABR rate only to VBR-ABR (even while
  // locked), and the max rate to any VBR method. While locked, quality, output rate, min rate, max
  // rate and VBR quality are all disabled.
  void Update() {
    const int method = Value(kLameVbrMethod);
    const bool vbr = method > kVbrDisabled;
    Enable(kLameVbrQuality, vbr && method != kVbrAbr && !m_locked);
    Enable(kLameAbrRate, method == kVbrAbr);
    Enable(kLameMaxRate, vbr && !m_locked);
    for (int id : {kLameQuality, kLameOutRate, kLameMinRate}) Enable(id, !m_locked);
  }
};

// ---- Blade ----

enum BladeControl { kBladeRate = 1300, kBladeMode = 1301, kBladeCrc = 1302, kBladeHeader = 1303 };
// Blade's mode items map to nMode 0 (Stereo) and 3 (Mono).
const std::vector<int> kStereoMono = {0, 3};

class CBladeSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CBladeSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3048) {
    Add(ComboField(kBladeRate, "Bitrate", FormatEach(kLayer3Mpeg1, "%d kbps"), "bitrate")).value =
        IndexOfValue(kLayer3Mpeg1, e.nBitRate);
    Add(ComboField(kBladeMode, "Mode", {"Stereo", "Mono"}, "mode")).value = IndexOfValue(kStereoMono, e.nMode & 15);
    Add(CheckField(kBladeCrc, "Checksum", "crc")).value = e.bCRC != 0;
    std::vector<Field> checks;
    HeaderChecks{kBladeHeader}.Add(e, checks);
    for (Field& f : checks) Add(f);
  }
  void Store() override {
    CEncoder& e = m_encoder;
    e.nBitRate = ValueAtIndex(kLayer3Mpeg1, Value(kBladeRate), e.nBitRate);
    e.nMode = ValueAtIndex(kStereoMono, Value(kBladeMode), e.nMode);
    // Unlike LAME and MP2, Blade's store replaces the whole bCRC with the checkbox value.
    e.bCRC = Value(kBladeCrc);
    HeaderChecks{kBladeHeader}.Store(*this, e);
  }
};

// ---- MP2 ----

enum Mp2Control {
  kMp2Version = 1300,
  kMp2Rate = 1301,
  kMp2Mode = 1302,
  kMp2Vbr = 1303,
  kMp2Crc = 1304,
  kMp2Ancillary = 1305,
  kMp2NoPadding = 1306,
  kMp2Header = 1307,  // 1307..1310
};
// MP2's mode items map to nMode 0, 1 and 3; there is no forced-stereo entry.
const std::vector<int> kMp2Modes = {0, 1, 3};

std::vector<int> Mp2BitRates(int version) { return version == 0 ? kLayer2Mpeg1 : kLowSampleRateRates; }

class CMp2SettingsPage : public CEncoderSettingsPage {
 public:
  explicit CMp2SettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3065) {
    // Any version other than 1 shows as MPEG-1.
    const int version = e.nVersion == 1 ? 1 : 0;
    Add(ComboField(kMp2Version, "MPEG Version", {"MPEG-1", "MPEG-2"}, "version")).value = version;
    Add(ComboField(kMp2Rate, "Bitrate", FormatEach(Mp2BitRates(version), "%d kbps"), "bitrate")).value =
        IndexOfValue(Mp2BitRates(version), e.nBitRate);
    Add(ComboField(kMp2Mode, "Mode", {"Stereo", "J-stereo", "Mono"}, "mode")).value =
        IndexOfValue(kMp2Modes, e.nMode & 15);
    std::vector<std::string> vbr = {"None"};
    for (int q = 0; q <= 9; ++q) vbr.push_back("VBR " + std::to_string(q));
    // Bits 12..15 of bCRC hold the VBR item: 0 is None and 1..10 are VBR 0..9. Values 11..15 show
    // no selection and are carried over unchanged by Store().
    const int vbrChoice = (e.bCRC >> 12) & 15;
    Add(ComboField(kMp2Vbr, "VBR", vbr, "vbr")).value = vbrChoice <= 10 ? vbrChoice : -1;
    Add(CheckField(kMp2Crc, "CRC", "crc")).value = e.bCRC & 1;
    Add(CheckField(kMp2Ancillary, "Write Ancillary Data (Antex)", "ancillary")).value = (e.bCRC >> 1) & 1;
    Add(CheckField(kMp2NoPadding, "Allow no padding", "no-padding")).value = (e.bCRC >> 2) & 1;
    std::vector<Field> checks;
    HeaderChecks{kMp2Header}.Add(e, checks);
    for (Field& f : checks) Add(f);
  }
  void Store() override {
    CEncoder& e = m_encoder;
    const int version = std::max(0, Value(kMp2Version));
    e.nVersion = version;
    e.nBitRate = ValueAtIndex(Mp2BitRates(version), Value(kMp2Rate), e.nBitRate);
    e.nMode = ValueAtIndex(kMp2Modes, Value(kMp2Mode), e.nMode);
    // Bits 0..2 are CRC, ancillary and no padding. The mask ~0xF007 then clears exactly those bits
    // and 12..15 before packing.
    int packed = Value(kMp2Crc) | Value(kMp2Ancillary) << 1 | Value(kMp2NoPadding) << 2;
    if (Value(kMp2Vbr) >= 0) packed |= Value(kMp2Vbr) << 12;
    else packed |= e.bCRC & 0xF000;
    e.bCRC = (e.bCRC & ~0xF007) | packed;
    HeaderChecks{kMp2Header}.Store(*this, e);
  }

 protected:
  void OnChanged(int id) override {
    if (id != kMp2Version) return;
    const std::vector<int> rates = Mp2BitRates(Value(kMp2Version));
    // There are only two versions, so the old rates come from the other version's table; with no
    // selection the rate falls back to 128.
    const int was = ValueAtIndex(Mp2BitRates(Value(kMp2Version) == 0 ? 1 : 0), Value(kMp2Rate), 128);
    SetItems(kMp2Rate, FormatEach(rates, "%d kbps"));
    F(kMp2Rate).value = NearestIndex(rates, was);
  }
};

// Each registration ties a dialog id to a factory that builds that encoder's page.
EncoderPageRegistration lame{139, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                               return std::make_unique<CLameSettingsPage>(e);
                             }};
EncoderPageRegistration blade{3048, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                                return std::make_unique<CBladeSettingsPage>(e);
                              }};
EncoderPageRegistration mp2{3065, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CMp2SettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

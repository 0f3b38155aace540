// Settings of the Gogo MP3 encoder: MPEG version, mode, bit rate, VBR and the encoder's switches.
#include <cstdlib>

#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Builds the Gogo MP3 encoder's page, whose bit rate list depends on the chosen MPEG version.
// nVersion 1 selects the MPEG-2 rates and any other value MPEG-1. The VBR choice sits in bits 12
// to 15 of bCRC, and the three switches in bits 0 to 2 of nUser1. When the version changes,
// OnChanged swaps the rate list and keeps the nearest rate.
enum {
  kVersion = 1300,
  kMode = 1301,
  kBitRate = 1302,
  kVbr = 1303,
  kSwitches = 1304,  // 1304..1306: nUser1 bits 0..2
  kOnTheFly = 1307,
};

const std::vector<int> kMpeg1Rates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const std::vector<int> kMpeg2Rates = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const char* const kSwitchLabels[] = {"Use MMX/3DNow", "Use Psycho-acoustics", "Apply Low-Pass filter for low bitrates"};
const char* const kSwitchKeys[] = {"simd", "psycho-acoustics", "low-pass"};

// 1 gives the MPEG-2 list; every other value gives the MPEG-1 list.
const std::vector<int>& RatesOf(int version) { return version == 1 ? kMpeg2Rates : kMpeg1Rates; }

class CGogoSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CGogoSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3064) {
    const int version = e.nVersion == 1 ? 1 : 0;
    Add(ComboField(kVersion, "MPEG Version", {"MPEG-1", "MPEG-2"}, "version")).value = version;
    Add(ComboField(kMode, "Mode", {"Mono", "Stereo", "J-Stereo", "MS-Stereo"}, "mode")).value =
        e.nMode >= 0 && e.nMode <= 3 ? e.nMode : -1;
    const std::vector<int>& rates = RatesOf(version);
    Add(ComboField(kBitRate, "Bitrate", FormatEach(rates, "%d kbps"), "bitrate")).value = NearestIndex(rates, e.nBitRate);
    std::vector<std::string> vbr = {"None"};
    for (int q = 0; q <= 9; ++q) vbr.push_back("VBR " + std::to_string(q));
    // Choice 0 is None, and 1 to 10 are VBR 0 to 9: bCRC 0x3000 loads VBR 2, and values 11 to 15
    // load as None.
    const int choice = (e.bCRC >> 12) & 15;
    Add(ComboField(kVbr, "Variable Bitrate", vbr, "vbr")).value = choice <= 10 ? choice : 0;
    for (int bit = 0; bit < 3; ++bit)
      Add(CheckField(kSwitches + bit, kSwitchLabels[bit], kSwitchKeys[bit])).value = (e.nUser1 >> bit) & 1;
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding)).label = "On-the-fly MP3 Encoding";
  }

  void Store() override {
    CEncoder& e = m_encoder;
    e.nVersion = Value(kVersion) == 1 ? 1 : 0;
    if (Value(kMode) >= 0) e.nMode = Value(kMode);
    e.nBitRate = ValueAtIndex(RatesOf(e.nVersion), Value(kBitRate), e.nBitRate);
    // Replaces bits 12 to 15 of bCRC and keeps the rest; no selection stores 0 (None).
    e.bCRC = (e.bCRC & ~0xF000) | (std::max(Value(kVbr), 0) << 12);
    int bits = e.nUser1 & ~7;
    for (int bit = 0; bit < 3; ++bit) bits |= (Value(kSwitches + bit) != 0) << bit;
    e.nUser1 = bits;
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }

 protected:
  void OnChanged(int id) override {
    if (id != kVersion) return;
    // The other version's rates: keep the nearest to the one chosen.
    const int before = ValueAtIndex(RatesOf(1 - Value(kVersion)), Value(kBitRate), m_encoder.nBitRate);
    const std::vector<int>& rates = RatesOf(Value(kVersion));
    SetItems(kBitRate, FormatEach(rates, "%d kbps"));
    // SetItems runs first so the index is chosen in the new list, where 128 is index 11.
    F(kBitRate).value = NearestIndex(rates, before);
  }
};

EncoderPageRegistration reg{3064, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CGogoSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

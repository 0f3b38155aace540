// Settings of the AAC encoder: bit rate per channel, object type, MPEG version, bandwidth, and the
// coding tools.
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Builds the AAC encoder's page and packs its choices back into the CEncoder. The constructor
// unpacks nUser1 as bit 0 TNS, bit 1 mid/side, bit 2 LFE, bit 3 MPEG version and bits 8 to 11 the
// bandwidth index. Store rebuilds all of these bits except LFE. The object type lives in nUser2,
// and nMode 3 means mono.
enum {
  kBitRate = 1300,
  kObjectType = 1301,
  kVersion = 1302,
  kBandwidth = 1303,
  kChannels = 1304,
  kTns = 1305,
  kMidSide = 1306,
  kLfe = 1307,
};

const std::vector<int> kRates = {32, 64, 80, 96, 128};

class CFaacSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CFaacSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3058) {
    Add(ComboField(kBitRate, "Bitrate per channel", FormatEach(kRates, "%d kBits/s"), "bitrate")).value =
        IndexOfValue(kRates, e.nBitRate);
    Add(ComboField(kObjectType, "AAC Object Type", {"Main", "Low complexity", "SSR", "LTD"}, "object-type")).value =
        e.nUser2 >= 0 && e.nUser2 <= 3 ? e.nUser2 : -1;
    Add(ComboField(kVersion, "MPEG Version", {"MPEG-2", "MPEG-4"}, "version")).value = (e.nUser1 >> 3) & 1;
    const int band = (e.nUser1 >> 8) & 15;
    // A stored index past the three bandwidths shows the last one.
    Add(ComboField(kBandwidth, "Bandwidth (Hz)", {"16000", "18000", "19500"}, "bandwidth")).value = band <= 2 ? band : 2;
    Add(ComboField(kChannels, "Channels", {"Stereo", "Mono"}, "channels")).value = e.nMode == 3 ? 1 : 0;
    Add(CheckField(kTns, "Allow Temporal Noise Shaping (TNS)", "tns")).value = e.nUser1 & 1;
    Add(CheckField(kMidSide, "Use MS Stereo", "mid-side")).value = (e.nUser1 >> 1) & 1;
    Field& lfe = Add(CheckField(kLfe, "Use LFE"));
    lfe.value = (e.nUser1 >> 2) & 1;
    // The LFE box has no key and stays disabled; Store never reads it.
    lfe.enabled = false;
  }

  void Store() override {
    CEncoder& e = m_encoder;
    e.nBitRate = ValueAtIndex(kRates, Value(kBitRate), e.nBitRate);
    if (Value(kObjectType) >= 0) e.nUser2 = Value(kObjectType);
    // 0xB clears bits 0, 1 and 3, and 0xF00 clears the bandwidth. For example, nUser1 0x20F with
    // MPEG-2, no TNS, MS on and bandwidth 1 becomes 0x106.
    int bits = e.nUser1 & ~(0xF00 | 0xB);  // LFE (bit 2) is kept as stored
    bits |= Value(kTns) != 0;
    bits |= (Value(kMidSide) != 0) << 1;
    bits |= (Value(kVersion) == 1) << 3;
    bits |= std::max(Value(kBandwidth), 0) << 8;
    e.nUser1 = bits;
    // Mono forces nMode 3. Stereo resets only a mono mode to 0, so other non-mono modes stay.
    if (Value(kChannels) == 1) e.nMode = 3;
    else if (e.nMode == 3) e.nMode = 0;
  }
};

EncoderPageRegistration reg{3058, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CFaacSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

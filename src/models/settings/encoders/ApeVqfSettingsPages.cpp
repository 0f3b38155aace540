// Settings of the Monkey's Audio and TwinVQ library encoders.
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// ---- Monkey's Audio ----

enum { kApeMono = 1300, kApeStereo = 1301, kApeLevel = 1302, kApeTag = 1303 };

class CApeSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CApeSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3069) {
    // Mono is set only for nMode 0; Store() writes back 0 or 1.
    Add(RadioField(kApeMono, "Mono", 1, "mono")).value = e.nMode == 0;
    Add(RadioField(kApeStereo, "Stereo", 1, "stereo")).value = e.nMode != 0;
    // Levels outside 0..3 show no selection, and Store() then leaves nUser1 unchanged.
    Add(ComboField(kApeLevel, "Compression", {"Fast", "Normal", "High", "Extra High"}, "level")).value =
        e.nUser1 >= 0 && e.nUser1 <= 3 ? e.nUser1 : -1;
    // nUser2 of 1 selects the ID3V1 tag; any other value is shown as, and stored as, the APE tag
    // (0).
    Add(ComboField(kApeTag, "Tag", {"APE Tag (default)", "ID3V1 Tag"}, "tag")).value = e.nUser2 == 1 ? 1 : 0;
  }
  void Store() override {
    CEncoder& e = m_encoder;
    e.nMode = Value(kApeMono) ? 0 : 1;
    if (Value(kApeLevel) >= 0) e.nUser1 = Value(kApeLevel);
    e.nUser2 = Value(kApeTag) == 1 ? 1 : 0;
  }
};

// ---- TwinVQ ----

enum { kVqfRate = 1300, kVqfMono = 1301, kVqfStereo = 1302 };

const std::vector<int> kVqfRates = {24, 32, 48};

class CVqfSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CVqfSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3067) {
    // A bit rate missing from kVqfRates (index below 0) selects index 2, i.e. 48 kbps; e.g. a
    // stored 40 shows as 48 kbps.
    const int index = IndexOfValue(kVqfRates, e.nBitRate);
    Add(ComboField(kVqfRate, "Bitrate per channel", FormatEach(kVqfRates, "%d kbps"), "bitrate")).value =
        index < 0 ? 2 : index;
    Add(RadioField(kVqfMono, "Mono", 1, "mono")).value = e.nMode == 0;
    Add(RadioField(kVqfStereo, "Stereo", 1, "stereo")).value = e.nMode != 0;
  }
  void Store() override {
    CEncoder& e = m_encoder;
    e.nBitRate = ValueAtIndex(kVqfRates, Value(kVqfRate), 48);
    e.nMode = Value(kVqfMono) ? 0 : 1;
    // Every store resets nUser1 to 0.
    e.nUser1 = 0;
  }
};

EncoderPageRegistration ape{3069, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CApeSettingsPage>(e);
                            }};
EncoderPageRegistration vqf{3067, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CVqfSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

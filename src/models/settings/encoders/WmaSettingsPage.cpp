// Settings of the Windows Media audio encoder: the bit rate (output is always stereo).
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// These ids tie each field to what Value() reads back from it in Store.
enum { kBitRate = 1300, kDrm = 1301 };

const std::vector<int> kRates = {22, 32, 36, 40, 48, 64, 80, 96, 128, 160};

class CWmaSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CWmaSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3052) {
    // The combo works by index, so the encoder's rate becomes its position in kRates: 64 kbps
    // selects entry 5.
    Add(ComboField(kBitRate, "Bitrate", FormatEach(kRates, "%d kbps"), "bitrate")).value = IndexOfValue(kRates, e.nBitRate);
    Field& drm = Add(CheckField(kDrm, "Enable Digital Rights Management", "drm"));
    drm.value = e.bCopyRight != 0;
    drm.tooltip = "Kept for other programs' settings; files are never protected";
  }

  void Store() override {
    CEncoder& e = m_encoder;
    // The chosen index becomes kbps again: entry 5 gives 64.
    e.nBitRate = ValueAtIndex(kRates, Value(kBitRate), e.nBitRate);
    e.bCopyRight = Value(kDrm) != 0;
    // nMode is set to 1 on every store, whatever the page shows.
    e.nMode = 1;
  }
};

// The factory is registered under the same id 3052 that the page passes to its base.
EncoderPageRegistration reg{3052, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CWmaSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

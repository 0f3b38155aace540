// Settings of the FLAC encoder: channels and compression level.
#include <algorithm>
#include <cstdlib>

#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Builds the FLAC encoder's page: channels from the low 16 bits of nMode, the compression level
// from the low byte of nUser1, and the on-the-fly flag. Store writes all three back.
enum { kChannels = 1300, kLevel = 1301, kOnTheFly = 1302 };
// Index 0 (Stereo) stores nMode 0, and index 1 (Mono) stores 3.
const std::vector<int> kModes = {0, 3};

class CFlacSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CFlacSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3070) {
    Add(ComboField(kChannels, "Channels", {"Stereo", "Mono"}, "channels")).value = (e.nMode & 0xFFFF) == 3 ? 1 : 0;
    std::vector<std::string> levels;
    for (int i = 0; i <= 8; ++i) levels.push_back("compression-level " + std::to_string(i));
    const int level = e.nUser1 & 0xFF;
    // A stored level above 8 shows no selection: nUser1 0x0105 loads level 5, and 0x0109 loads
    // none.
    Add(ComboField(kLevel, "Compression", levels, "level")).value = level <= 8 ? level : -1;
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding));
  }

  void Store() override {
    CEncoder& e = m_encoder;
    // Replaces all of nMode, not only the low 16 bits read on load.
    e.nMode = ValueAtIndex(kModes, Value(kChannels), e.nMode);
    // Only the low byte changes, and nothing changes when no level is selected.
    if (Value(kLevel) >= 0) e.nUser1 = (e.nUser1 & ~0xFF) | Value(kLevel);
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }
};

EncoderPageRegistration reg{3070, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CFlacSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

// Settings of the Apple Lossless encoder: channels and compression effort (the output is lossless
// at every level).
#include <algorithm>

#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

enum { kChannels = 1300, kLevel = 1301, kOnTheFly = 1302 };
const std::vector<int> kModes = {0, 1};

class CAlacSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CAlacSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3791) {
    // Any nMode other than 1 shows as Stereo, and Store() maps the index back through kModes to 0
    // or 1.
    Add(ComboField(kChannels, "Channels", {"Stereo", "Mono"}, "channels")).value = e.nMode == 1 ? 1 : 0;
    // Out-of-range levels are pulled into 0..2, e.g. 5 shows as "2 (smallest files)".
    Add(ComboField(kLevel, "Compression", {"0 (fastest)", "1", "2 (smallest files)"}, "level")).value =
        std::clamp(e.nUser1, 0, 2);
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding));
  }

  void Store() override {
    CEncoder& e = m_encoder;
    e.nMode = ValueAtIndex(kModes, Value(kChannels), e.nMode);
    // With no level selected (-1), the stored level stays as it was.
    if (Value(kLevel) >= 0) e.nUser1 = Value(kLevel);
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }
};

EncoderPageRegistration reg{3791, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CAlacSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

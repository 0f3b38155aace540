// Settings of the Opus encoder: channels, bit rate and how it is held, complexity, frame duration
// and the application the encoder tunes for.
#include <algorithm>
#include <iterator>

#include "encoders/EncoderOpus.h"
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Builds the Opus encoder's page and writes it back in Store. Most combo positions are stored as
// they are: nUser1 holds the bit rate mode, nUser2 the complexity and nVersion the frame size
// index, and nMode 1 means mono. The bit rate goes through kRates, and the application is kept as
// a string from CEncoderOpus::kApplications.
enum { kChannels = 1300, kBitRate = 1301, kRateMode = 1302, kComplexity = 1303, kFrame = 1304, kApplication = 1305,
       kOnTheFly = 1306 };
// Index 0 (Stereo) stores nMode 0, and index 1 (Mono) stores 1.
const std::vector<int> kModes = {0, 1};
const std::vector<int> kRates = {32, 48, 64, 80, 96, 112, 128, 160, 192, 256, 320, 450, 510};

class COpusSettingsPage : public CEncoderSettingsPage {
 public:
  explicit COpusSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3790) {
    Add(ComboField(kChannels, "Channels", {"Stereo", "Mono"}, "channels")).value = e.nMode == 1 ? 1 : 0;
    Add(ComboField(kBitRate, "Bit rate", FormatEach(kRates, "%d kbps"), "bitrate")).value =
        NearestIndex(kRates, e.nBitRate);
    Add(ComboField(kRateMode, "Bit rate mode", {"VBR (recommended)", "Constrained VBR", "CBR"}, "bitrate-mode"))
        .value = std::clamp(e.nUser1, 0, 2);
    std::vector<std::string> levels;
    for (int i = 0; i <= 10; ++i) levels.push_back(std::to_string(i) + (i == 10 ? " (best)" : i == 0 ? " (fastest)" : ""));
    Add(ComboField(kComplexity, "Complexity", levels, "complexity")).value = std::clamp(e.nUser2, 0, 10);
    Add(ComboField(kFrame, "Frame size", {"2.5 ms", "5 ms", "10 ms", "20 ms (recommended)", "40 ms", "60 ms"},
                   "frame-size"))
        .value = std::clamp(e.nVersion, 0, 5);
    int application = 0;
    for (int i = 0; i < int(std::size(CEncoderOpus::kApplications)); ++i)
      if (e.strUser1 == CEncoderOpus::kApplications[i]) application = i;
    Add(ComboField(kApplication, "Application", {"Music (audio)", "Speech (voip)", "Low delay"}, "application"))
        .value = application;
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding));
  }

  void Store() override {
    CEncoder& e = m_encoder;
    e.nMode = ValueAtIndex(kModes, Value(kChannels), e.nMode);
    e.nBitRate = ValueAtIndex(kRates, Value(kBitRate), e.nBitRate);
    // With no selection the stored value is kept, as for the next three fields.
    if (Value(kRateMode) >= 0) e.nUser1 = Value(kRateMode);
    if (Value(kComplexity) >= 0) e.nUser2 = Value(kComplexity);
    if (Value(kFrame) >= 0) e.nVersion = Value(kFrame);
    // The combo position indexes kApplications directly, so the labels above must stay in that
    // table's order.
    if (Value(kApplication) >= 0) e.strUser1 = CEncoderOpus::kApplications[Value(kApplication)];
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }
};

EncoderPageRegistration reg{3790, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<COpusSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

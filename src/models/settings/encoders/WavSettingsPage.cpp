// Settings of the WAV output encoder: container, sample encoding, sample rate, channels.
#include <algorithm>
#include <cstdlib>

#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Builds the WAV output encoder's page and writes it back. The container index lives in nUser2,
// the encoding index in nUser1, the sample rate as a value from kRates, and mono as nMode 1. Each
// container offers only a leading part of kEncodings, so OfferEncodings trims the encoding list
// and its choice at load and whenever the container changes.
enum { kContainer = 1300, kEncoding = 1301, kSampleRate = 1302, kChannels = 1303, kOnTheFly = 1304 };

const std::vector<std::string> kContainers = {"WAV",
                                              "Apple/SGI AIFF",
                                              "Sun/Next au (big endian)",
                                              "Sun/Next au (little endian)",
                                              "Raw PCM (big endian)",
                                              "Raw PCM (little endian)"};
const std::vector<std::string> kEncodings = {"None (PCM)", "u-Law", "A-Law", "IMA ADPCM", "MS ADPCM"};
const std::vector<int> kRates = {44100, 22050, 11025};

// The encodings a container offers: WAV all, AU the first three, AIFF and raw only PCM.
size_t EncodingCount(int container) { return container == 0 ? 5 : container == 2 || container == 3 ? 3 : 1; }

class CWavSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CWavSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3057) {
    // Containers outside 0..5 load as WAV.
    Add(ComboField(kContainer, "Format", kContainers, "format")).value = e.nUser2 >= 0 && e.nUser2 < 6 ? e.nUser2 : 0;
    // Loaded unchecked; OfferEncodings at the end of the constructor clamps it to the container's
    // list.
    Add(ComboField(kEncoding, "Encoding", kEncodings, "encoding")).value = e.nUser1;
    Add(ComboField(kSampleRate, "Sample rate", FormatEach(kRates, "%d Hz"), "sample-rate")).value =
        IndexOfValue(kRates, e.nSampleRate);
    Add(ComboField(kChannels, "Channels", {"Stereo", "Mono"}, "channels")).value = e.nMode == 1 ? 1 : 0;
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding));
    OfferEncodings();
  }

  void Store() override {
    CEncoder& e = m_encoder;
    e.nUser2 = Value(kContainer);
    // No selection stores 0 (PCM).
    e.nUser1 = std::max(0, Value(kEncoding));
    e.nSampleRate = ValueAtIndex(kRates, Value(kSampleRate), e.nSampleRate);
    e.nMode = Value(kChannels) == 1 ? 1 : 0;
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }

 protected:
  void OnChanged(int id) override {
    if (id == kContainer) OfferEncodings();
  }

 private:
  void OfferEncodings() {
    const size_t n = EncodingCount(Value(kContainer));
    // Read before SetItems replaces the list.
    const int chosen = Value(kEncoding);
    SetItems(kEncoding, std::vector<std::string>(kEncodings.begin(), kEncodings.begin() + long(n)));
    // A choice the container lacks falls back to its last encoding.
    F(kEncoding).value = std::clamp(chosen, 0, int(n) - 1);
  }
};

// Registered under 3057, the dialog id passed to the base constructor.
EncoderPageRegistration reg{3057, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CWavSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

// Settings of the Ogg Vorbis encoder: the quality slider (recommended) or managed bit rates.
#include <algorithm>
#include <cstdlib>

#include <cmath>
#include <cstdio>

#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// The slider's caption: quality position / 100 and the approximate bit rate it gives.
std::string VorbisQualityText(int position) {
  // Builds the Ogg Vorbis page, where either the quality slider or the three managed bit rates are
  // enabled, and writes it back. nUser1 packs the use-quality flag from bit 16 up, and below it
  // the slider position (quality times 100) as a signed 16-bit value. The rates go through kRates,
  // where 0 is shown as Default. VorbisQualityText gives the slider caption, and Update keeps the
  // enabled fields and the caption current after every change.
  static const int kRateAt[] = {45, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};  // q = -1 .. 10
  const double q = position / 100.0;
  const double x = std::clamp(q, -1.0, 10.0) + 1.0;
  // Capping at 10 keeps step + 1 inside the table when x is 11 (quality 10), which yields 500.
  const int step = std::min(int(x), 10);
  // Interpolates linearly between neighbours: position 250 gives x 3.5, step 3, and 96 + 16 × 0.5
  // = 104 kbps.
  const double rate = kRateAt[step] + (kRateAt[step + 1] - kRateAt[step]) * (x - step);
  char text[40];
  std::snprintf(text, sizeof text, "%5.2f (~%3d kbps)", q, int(std::lround(rate)));
  return text;
}

enum { kChannels = 1300, kUseQuality = 1301, kQuality = 1302, kNominal = 1303, kMinimum = 1304, kMaximum = 1305,
       kOnTheFly = 1306 };
const std::vector<int> kModes = {0, 3};
const std::vector<int> kRates = {0, 32, 40, 48, 64, 80, 96, 128, 160, 196, 256, 350};

std::vector<std::string> RateItems() {
  std::vector<std::string> items = FormatEach(kRates, "%d kbps");
  // Rate 0 is shown as Default rather than 0 kbps.
  items[0] = "Default";
  return items;
}

class CVorbisSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CVorbisSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 3062) {
    Add(ComboField(kChannels, "Channels", {"Stereo", "Mono"}, "channels")).value = (e.nMode & 0xFFFF) == 3 ? 1 : 0;
    Add(CheckField(kUseQuality, "Use Quality setting (recommended)", "use-quality")).value = (e.nUser1 >> 16) != 0;
    Field& q = Add(Field{});
    q.id = kQuality;
    q.kind = FieldKind::Slider;
    q.label = "Quality";
    q.spinMin = -100;
    q.spinMax = 1000;
    q.key = "quality";
    // The cast restores the sign of the low 16 bits: 0xFFCE loads as -50, which is quality -0.5.
    q.value = std::clamp(int(int16_t(e.nUser1 & 0xFFFF)), -100, 1000);
    Add(ComboField(kNominal, "Nominal bitrate", RateItems(), "bitrate")).value = IndexOfValue(kRates, e.nBitRate);
    Add(ComboField(kMinimum, "Minimum bitrate", RateItems(), "min-bitrate")).value = IndexOfValue(kRates, e.nMinBitRate);
    Add(ComboField(kMaximum, "Maximum bitrate", RateItems(), "max-bitrate")).value = IndexOfValue(kRates, e.nMaxBitRate);
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding));
    // Sets the enabled fields and the slider caption for the loaded values.
    Update();
  }

  void Store() override {
    CEncoder& e = m_encoder;
    e.nMode = ValueAtIndex(kModes, Value(kChannels), e.nMode);
    // Rebuilds nUser1 from scratch, with the flag at bit 16 and the position in the low 16 bits:
    // -50 with quality on stores 0x1FFCE.
    e.nUser1 = (Value(kUseQuality) ? 1 << 16 : 0) | (Value(kQuality) & 0xFFFF);
    e.nBitRate = ValueAtIndex(kRates, Value(kNominal), e.nBitRate);
    e.nMinBitRate = ValueAtIndex(kRates, Value(kMinimum), e.nMinBitRate);
    e.nMaxBitRate = ValueAtIndex(kRates, Value(kMaximum), e.nMaxBitRate);
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }

 protected:
  // Runs for any field, so the caption follows each slider move.
  void OnChanged(int id) override { Update(); }

 private:
  void Update() {
    const bool quality = Value(kUseQuality) != 0;
    Enable(kQuality, quality);
    for (int id : {kNominal, kMinimum, kMaximum}) Enable(id, !quality);
    F(kQuality).text = VorbisQualityText(Value(kQuality));
  }
};

EncoderPageRegistration reg{3062, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CVorbisSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

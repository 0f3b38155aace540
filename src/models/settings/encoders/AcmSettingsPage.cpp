// Settings of the MP3 encoder over the codec manager: the driver, one of its formats, and the
// high-quality conversion.
#include <cstdlib>

#include "encoders/AcmCodec.h"
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

enum { kCodec = 1300, kFormat = 1301, kOnTheFly = 1302, kHighQuality = 1303, kNoCodec = 1304 };

// A format is stored from its bit rate on ("128 kBit/s, 44.100 kHz, Stereo"): the encoder reads the
// bit rate as the text's leading number and picks the first format whose name contains the text.
// A name that begins with the format's kind ("MPEG Layer-3, 128 kBit/s, ...") loses that part.
std::string StoredFormat(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return name;
  const size_t comma = name.find(", ");
  return comma == std::string::npos ? name : name.substr(comma + 2);
}

class CAcmSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CAcmSettingsPage(CEncoder& e) : CEncoderSettingsPage(e, 138) {
    const CAcmCodec& codec = AcmCodec();
    std::vector<std::string> names;
    int chosen = -1;
    for (size_t d = 0; d < codec.Drivers().size(); ++d) {
      const std::string name = codec.GetACMCodecName(d, kWaveFormatMpegLayer3);
      if (name.empty()) continue;
      if (chosen < 0 && !e.strUser1.empty() && name.find(e.strUser1) != std::string::npos) chosen = int(names.size());
      m_drivers.push_back(d);
      names.push_back(name);
    }
    if (chosen < 0 && !names.empty()) chosen = 0;
    Add(ComboField(kCodec, "MP3 codec", names, "codec")).value = chosen;
    Add(ComboField(kFormat, "Codec Bitrate Selection", {}, "format"));
    Add(OnTheFlyField(kOnTheFly, e.bOnTheFlyEncoding)).label = "On the fly MP3 Encoding";
    Add(CheckField(kHighQuality, "High Quality", "high-quality")).value = e.nUser1 == 1;
    Field& none = Add(LabelField(kNoCodec, "No MP3 codec is installed."));
    none.visible = names.empty();
    ListFormats(e.strUser2);
  }

  void Store() override {
    CEncoder& e = m_encoder;
    const int codec = Value(kCodec), format = Value(kFormat);
    if (codec >= 0 && codec < int(m_drivers.size())) e.strUser1 = Find(kCodec)->items[size_t(codec)];
    if (format >= 0 && format < int(Find(kFormat)->items.size())) {
      e.strUser2 = StoredFormat(Find(kFormat)->items[size_t(format)]);
      e.nBitRate = std::atoi(e.strUser2.c_str());
      e.nMode = e.strUser2.find("Mono") != std::string::npos ? 3 : 0;
    }
    e.nUser1 = Value(kHighQuality) != 0;
    e.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
  }

 protected:
  void OnChanged(int id) override {
    if (id == kCodec) ListFormats(m_encoder.strUser2);
  }

 private:
  // The formats of the chosen driver; the one containing `wanted` is selected, else the first.
  void ListFormats(const std::string& wanted) {
    std::vector<std::string> formats;
    int chosen = -1;
    const int codec = Value(kCodec);
    if (codec >= 0 && codec < int(m_drivers.size())) {
      const size_t driver = m_drivers[size_t(codec)];
      for (size_t f = 0; f < AcmCodec().Drivers()[driver].formats.size(); ++f) {
        const std::string name = AcmCodec().GetFormatName(driver, f, kWaveFormatMpegLayer3);
        if (name.empty()) continue;
        if (chosen < 0 && !wanted.empty() && name.find(wanted) != std::string::npos) chosen = int(formats.size());
        formats.push_back(name);
      }
    }
    if (chosen < 0 && !formats.empty()) chosen = 0;
    SetItems(kFormat, formats);
    F(kFormat).value = chosen;
  }

  std::vector<size_t> m_drivers;  // the codec manager's index of each listed driver
};

EncoderPageRegistration reg{138, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
                              return std::make_unique<CAcmSettingsPage>(e);
                            }};

}  // namespace
}  // namespace plym::settings

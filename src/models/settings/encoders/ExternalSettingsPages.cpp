// Settings of the encoders that run a command-line program: the generic external encoder and its
// AAC presets (one page), Musepack, Xing MP3 and VQF.
#include <algorithm>
#include <iterator>

#include "encoders/EncoderDos.h"
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {
namespace {

// Builds the settings pages of encoders that run an outside program, and copies their fields back
// into the CEncoder. CExternalPage adds the program path field, and AddStreamingFields and
// StoreStreamingFields handle the on-the-fly and WAV-header boxes. Each derived page adds its own
// fields in its constructor and writes them out in Store. The pages are built through Make and the
// registrations at the end, keyed by the same dialog id each page passes to its base constructor.
enum {
  kProgram = 1300,
  kParameters = 1301,
  kExtension = 1302,
  kBitRate = 1303,
  kHideWindow = 1304,
  kOnTheFly = 1305,
  kWavHeader = 1306,
  kParametersHelp = 1307,
};

// Bit rates offered to the %3 / %4 placeholders and to Xing's CBR mode.
const std::vector<int> kRates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// The program field, the on-the-fly box and the WAV-header box every external encoder shares.
class CExternalPage : public CEncoderSettingsPage {
 protected:
  // Loads strUser1 into the program field; StoreStreamingFields writes it back, and so does
  // CVqfPage::Store, which does not call StoreStreamingFields.
  CExternalPage(CEncoder& e, int dialogId, const char* programLabel) : CEncoderSettingsPage(e, dialogId) {
    Field& program = Add(TextField(kProgram, programLabel, "program"));
    program.text = e.strUser1;
    program.tooltip = "The program's path, or its name when it is on the search path";
  }
  // Null when the encoder is not a CEncoderDos: the WAV-header box then starts unchecked and its
  // value is never stored.
  CEncoderDos* Dos() { return dynamic_cast<CEncoderDos*>(&m_encoder); }

  // Call after the page's own fields. With false the WAV-header box is left out, and every later
  // use of it checks Find(kWavHeader) first.
  void AddStreamingFields(bool withHeaderBox) {
    Add(OnTheFlyField(kOnTheFly, m_encoder.bOnTheFlyEncoding));
    if (!withHeaderBox) return;
    Field& header = Add(CheckField(kWavHeader, "Send a WAV header before the samples", "stdin-wav-header"));
    header.value = Dos() && Dos()->bSendStdinWavHeader;
    header.tooltip = "For programs that read a WAV file from standard input";
    // Sets the header box's enabled state at load. It runs the most derived OnChanged, so
    // CXingPage's override gets kOnTheFly and hands it on to this class.
    OnChanged(kOnTheFly);
  }
  void StoreStreamingFields() {
    m_encoder.strUser1 = Text(kProgram);
    m_encoder.bOnTheFlyEncoding = Value(kOnTheFly) != 0;
    // Writes the header flag only when the page has the box and the encoder is a CEncoderDos.
    if (Find(kWavHeader) && Dos()) Dos()->bSendStdinWavHeader = Value(kWavHeader) != 0;
  }
  void OnChanged(int id) override {
    // The header box follows the on-the-fly box and is usable only while that box is checked.
    if (id == kOnTheFly && Find(kWavHeader)) Enable(kWavHeader, Value(kOnTheFly) != 0);
  }
};

// External Encoder and the two AAC presets: program, parameter string, extension, bit rate.
class CGenericExternalPage : public CExternalPage {
 public:
  explicit CGenericExternalPage(CEncoder& e) : CExternalPage(e, 141, "Encoder path") {
    Add(TextField(kParameters, "Parameter string", "parameters")).text = e.strUser2;
    Add(LabelField(kParametersHelp,
                   "%1 input (- for standard input), %2 output, %3 bit rate in bit/s, %4 in kbit/s, %a artist, "
                   "%b album, %t title, %tn track number, %tt number of tracks, %g genre, %y year"));
    Field& ext = Add(TextField(kExtension, "File Extension", "extension"));
    ext.text = e.strExtention;
    ext.enabled = e.GetID() == ENCODER_DOS;  // the presets write what their format is called
    // The combo value is a position in kRates, not a rate: for example, 128 kbit/s loads as index
    // 8.
    Add(ComboField(kBitRate, "Bitrate", FormatEach(kRates, "%d kbps"), "bitrate")).value = IndexOfValue(kRates, e.nBitRate);
    // Only bit 0 of nUser1 belongs to this box; Store keeps the other bits.
    Add(CheckField(kHideWindow, "Run without a console window (always so here)", "hide-window")).value = e.nUser1 & 1;
    AddStreamingFields(true);
  }

  std::optional<PageError> Validate() override {
    const std::string& ext = Text(kExtension);
    // Rejects an empty extension, one with a slash or backslash, and one made only of dots: "mp3"
    // passes, while "." and "a/b" fail. Other checks are left to CPageModel::Validate.
    if (ext.empty() || ext.find_first_of("/\\") != std::string::npos || ext.find_first_not_of('.') == std::string::npos)
      return PageError{kExtension, "The file extension must be a name without \"/\" or \"\\\"."};
    return CPageModel::Validate();
  }

  void Store() override {
    CEncoder& e = m_encoder;
    StoreStreamingFields();
    e.strUser2 = Text(kParameters);
    // Validate returns no value when the page is valid, so the extension is written only if every
    // check passes and the field is editable; a preset keeps its own extension.
    if (!Validate() && Find(kExtension)->enabled) e.strExtention = Text(kExtension);
    e.nBitRate = ValueAtIndex(kRates, Value(kBitRate), e.nBitRate);
    // Replaces bit 0 with the hide-window box and keeps the rest: nUser1 6 with the box checked
    // becomes 7.
    e.nUser1 = (e.nUser1 & ~1) | (Value(kHideWindow) != 0);
  }
};

// Musepack: the program and how it is fed; its parameters and extension are fixed.
class CMusepackPage : public CExternalPage {
 public:
  // Adds the parameter string and hide-window box, then the on-the-fly box without the WAV-header
  // box.
  explicit CMusepackPage(CEncoder& e) : CExternalPage(e, 169, "Path to Musepack encoder") {
    Add(TextField(kParameters, "Parameter string", "parameters")).text = e.strUser2;
    Add(CheckField(kHideWindow, "Run without a console window (always so here)", "hide-window")).value = e.nUser1 & 1;
    AddStreamingFields(false);
  }
  void Store() override {
    // The page has no kWavHeader field, so only the program and the on-the-fly flag are written
    // here.
    StoreStreamingFields();
    m_encoder.strUser2 = Text(kParameters);
    m_encoder.nUser1 = (m_encoder.nUser1 & ~1) | (Value(kHideWindow) != 0);
  }
};

// VQF: the program and the mode its script asks for (always file mode).
enum { kVqfMode = 1301, kVqfHide = 1304 };

class CVqfPage : public CExternalPage {
 public:
  // Selects the kVqfModes entry equal to strUser2, taking the last match if there are several and
  // the first entry if none matches. This page adds no on-the-fly field.
  explicit CVqfPage(CEncoder& e) : CExternalPage(e, 3050, "Path to VQF encoder") {
    std::vector<std::string> modes(std::begin(kVqfModes), std::end(kVqfModes));
    int index = -1;
    for (size_t i = 0; i < modes.size(); ++i)
      if (modes[i] == e.strUser2) index = int(i);
    Add(ComboField(kVqfMode, "VQF mode", modes, "mode")).value = index < 0 ? 0 : index;
    Add(CheckField(kVqfHide, "Run without a console window (always so here)", "hide-window")).value = e.nUser1 & 1;
  }
  // Writes the program directly because the page has no streaming fields. The mode is written only
  // for a valid index, so an empty selection keeps strUser2.
  void Store() override {
    m_encoder.strUser1 = Text(kProgram);
    if (Value(kVqfMode) >= 0 && Value(kVqfMode) < int(std::size(kVqfModes)))
      m_encoder.strUser2 = kVqfModes[Value(kVqfMode)];
    m_encoder.nUser1 = (m_encoder.nUser1 & ~1) | (Value(kVqfHide) != 0);
  }
};

// Xing: CBR at a bit rate or VBR at a scale, and the option bits of its command line.
enum {
  kXingCbr = 1310,
  kXingVbr = 1311,
  kXingRate = 1312,
  kXingScale = 1313,
  kXingOriginal = 1314,
  kXingCopyright = 1315,
  kXingOptions = 1316,  // 1316..1319: the nUser1 bits 1, 2, 4, 8
};
const char* const kXingOptionLabels[] = {"Down mix to mono", "Filter High Frequencies", "Force Simple Stereo",
                                         "Let encoder choose sample rate"};
const char* const kXingOptionKeys[] = {"downmix", "filter-high", "simple-stereo", "auto-rate"};

class CXingPage : public CExternalPage {
 public:
  explicit CXingPage(CEncoder& e) : CExternalPage(e, 3056, "Encoder path") {
    // Both buttons share radio group 1; any nMode other than 1 loads as CBR.
    Add(RadioField(kXingCbr, "CBR", 1, "cbr")).value = e.nMode != 1;
    Add(RadioField(kXingVbr, "VBR", 1, "vbr")).value = e.nMode == 1;
    Add(ComboField(kXingRate, "Bitrate", FormatEach(kRates, "%d kbps"), "bitrate")).value = IndexOfValue(kRates, e.nBitRate);
    Field& scale = Add(NumberField(kXingScale, "VBR Scale", 0, 100, "vbr-scale"));
    // Clamped on load and again in Store, so a stored scale outside 0..100 moves to the nearest
    // end.
    scale.value = std::clamp(e.nUser2, 0, 100);
    scale.validMin = 0;
    scale.validMax = 100;
    Add(CheckField(kXingOriginal, "Original", "original")).value = e.bOriginal != 0;
    Add(CheckField(kXingCopyright, "Copyright", "copyright")).value = e.bCopyRight != 0;
    // Check box kXingOptions + n mirrors bit n of nUser1, for n from 0 to 3.
    for (int bit = 0; bit < 4; ++bit)
      Add(CheckField(kXingOptions + bit, kXingOptionLabels[bit], kXingOptionKeys[bit])).value = (e.nUser1 >> bit) & 1;
    AddStreamingFields(true);
    // Enables the rate combo for CBR or the scale for VBR, to match the loaded mode.
    OnChanged(kXingVbr);
  }
  void Store() override {
    CEncoder& e = m_encoder;
    StoreStreamingFields();
    e.nMode = Value(kXingVbr) ? 1 : 0;
    e.nBitRate = ValueAtIndex(kRates, Value(kXingRate), e.nBitRate);
    e.nUser2 = std::clamp(Value(kXingScale), 0, 100);
    e.bOriginal = Value(kXingOriginal) != 0;
    e.bCopyRight = Value(kXingCopyright) != 0;
    // Keeps bits 4 and up: nUser1 0x35 with only the mono box checked gives 0x31.
    int bits = e.nUser1 & ~15;
    for (int bit = 0; bit < 4; ++bit) bits |= (Value(kXingOptions + bit) != 0) << bit;
    e.nUser1 = bits;
  }

 protected:
  void OnChanged(int id) override {
    // Calls the base first so the WAV-header box still follows the on-the-fly box.
    CExternalPage::OnChanged(id);
    if (id == kXingCbr || id == kXingVbr) {
      Enable(kXingRate, Value(kXingVbr) == 0);
      Enable(kXingScale, Value(kXingVbr) != 0);
    }
  }
};

// Adapts each page's constructor to the factory signature the registrations take.
template <class Page>
std::unique_ptr<CEncoderSettingsPage> Make(CEncoder& e) {
  return std::make_unique<Page>(e);
}

// Each registration's id equals the dialog id that page passes to its base constructor.
EncoderPageRegistration generic{141, Make<CGenericExternalPage>};
EncoderPageRegistration musepack{169, Make<CMusepackPage>};
EncoderPageRegistration vqf{3050, Make<CVqfPage>};
EncoderPageRegistration xing{3056, Make<CXingPage>};

}  // namespace
}  // namespace plym::settings

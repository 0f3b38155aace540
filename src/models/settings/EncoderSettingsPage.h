// The settings page of one encoder, embedded in the "Encoder" page. Each encoder family brings its
// page in one file under settings/encoders/ and registers it by the encoder's settings-page number
// (CEncoder::GetSettingsPage):
//
//   static EncoderPageRegistration reg{3070, [](CEncoder& e) -> std::unique_ptr<CEncoderSettingsPage> {
//     return std::make_unique<CFlacSettingsPage>(e);
//   }};
//
// A page reads the encoder object's settings when it is built and hands its values back to the
// object in Store(); the "Encoder" page then has the object save its settings section.
#pragma once
#include <memory>
#include <vector>

#include "encoders/Encode.h"
#include "models/settings/PageModel.h"

namespace plym::settings {

class CEncoderSettingsPage : public CPageModel {
 public:
  CEncoderSettingsPage(CEncoder& encoder, int dialogId);
  CEncoder& Encoder() { return m_encoder; }

  // "Plym Defaults": `lock` puts the page's fixed choices in and disables what they fix; false
  // enables it again. The whole page is shown disabled while locked.
  virtual void ApplyPlymDefaults(bool lock) { m_locked = lock; }
  bool Locked() const { return m_locked; }

 protected:
  CEncoder& m_encoder;
  bool m_locked = false;
};

using EncoderPageFactory = std::unique_ptr<CEncoderSettingsPage> (*)(CEncoder& encoder);

struct EncoderPageRegistration {
  EncoderPageRegistration(int pageNumber, EncoderPageFactory factory);
};

// The page of the encoder's settings-page number; an encoder without one gets a page that says so.
std::unique_ptr<CEncoderSettingsPage> CreateEncoderSettingsPage(CEncoder& encoder);
// The settings-page numbers that have a page.
std::vector<int> RegisteredEncoderPages();

// Lists whose entries stand for stored values (a mode list storing 0 and 3, a rate list).
int IndexOfValue(const std::vector<int>& values, int value);  // -1 when absent
// The entry holding `value`, else the nearest one (0 for an empty list).
int NearestIndex(const std::vector<int>& values, int value);
// The stored value of entry `index`, or `keep` when nothing is selected.
int ValueAtIndex(const std::vector<int>& values, int index, int keep);
// "%d kbps" / "%d Hz" entries of a value list.
std::vector<std::string> FormatEach(const std::vector<int>& values, const char* format);

// The "On the fly Encoding" check box most pages carry.
Field OnTheFlyField(int id, bool value);

}  // namespace plym::settings

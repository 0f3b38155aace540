// The "Encoder" settings page: the encoder of a rip with its own embedded settings page, the
// thread priority, RIFF-WAV output, keeping the ripped WAV file, and the "Plym Defaults" lock.
#pragma once
#include <memory>
#include <vector>

#include "encoders/Encode.h"
#include "models/settings/EncoderSettingsPage.h"

namespace plym::settings {

enum EncoderControl {
  kEncoderList = 1062,
  kThreadPriority = 1059,
  kRiffWav = 1106,
  kRetainWav = 1107,
  kPlymDefaults = 1378,
};

class CEncoderPageModel : public CPageModel {
 public:
  static constexpr int kDialog = 1538;
  CEncoderPageModel();
  std::optional<PageError> Validate() override;
  void Store() override;

  // The available encoders in list order, with their embedded pages.
  int EncoderCount() const { return int(m_encoders.size()); }
  CEncoder& EncoderAt(int index) { return *m_encoders[size_t(index)]; }
  CEncoderSettingsPage& PageAt(int index) { return *m_pages[size_t(index)]; }
  // The embedded page shown now (null when no encoder is available).
  CEncoderSettingsPage* CurrentPage();
  int CurrentEncoderId() const;

 protected:
  void OnCreate() override;
  void OnChanged(int id) override;

 private:
  void ShowEncoder(int index);
  void ApplyPlymDefaults(bool on);

  std::vector<std::unique_ptr<CEncoder>> m_encoders;
  std::vector<std::unique_ptr<CEncoderSettingsPage>> m_pages;
  int m_shown = -1;
};

}  // namespace plym::settings

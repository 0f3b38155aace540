/*
 * Builds the encoder page from each encoder id that creates an available object. It keeps three
 * parallel lists in the same order: the encoder objects, their embedded settings pages and the
 * combo entries, so the one index m_shown addresses all three. Picking another combo entry stores
 * every embedded page, saves the settings of the encoder being left and moves m_shown. The
 * defaults check box forces index 0, disables the list and related boxes, and writes its state to
 * the ini file at once. Store writes the general options, then the shown encoder's page and
 * settings, to the config.
 */
#include "models/settings/EncoderPage.h"

#include "core/Config.h"
#include "core/Language.h"

namespace plym::settings {

namespace {
constexpr const char kPlymDefaultKey[] = "PlymDefault";
}

// Ids that give no object or an unavailable one are skipped, so list indexes differ from encoder
// ids. selected is taken before push_back, so it equals the new entry's position: ids 0..3 with id
// 1 unavailable and EncoderType 2 give list [0,2,3] and selected 1.
CEncoderPageModel::CEncoderPageModel() : CPageModel(kDialog, GetString(3210)) {
  const CConfig& c = Config();
  std::vector<std::string> names;
  int selected = -1;
  for (int id = 0; id <= kLastEncoderId; ++id) {
    std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
    if (!encoder || !encoder->IsAvailable()) continue;
    if (id == c.EncoderType) selected = int(m_encoders.size());
    names.push_back(encoder->GetEncoderName());
    m_pages.push_back(CreateEncoderSettingsPage(*encoder));
    m_encoders.push_back(std::move(encoder));
  }
  Add(GroupField(1701, "Encoder"));
  Add(ComboField(kEncoderList, "Encoder", names, "encoder")).value = selected;
  Add(GroupField(1702, "Options", 1));
  Add(ComboField(kThreadPriority, "Thread Priority", {"Lowest", "Below Normal", "Normal", "Above Normal", "Highest"},
                 "priority"))
      .value = c.ThreadPriority >= -2 && c.ThreadPriority <= 2 ? c.ThreadPriority + 2 : -1;
  Add(CheckField(kRiffWav, "Convert to Riff WAV files", "riff-wav")).value = c.OutputRiffWavaFile != 0;
  Add(CheckField(kRetainWav, "Don't delete ripped WAV file after conversion", "keep-wav")).value =
      c.RetainWavFile != 0;
  Add(CheckField(kPlymDefaults, "Plym Defaults", "plym-defaults")).value =
      c.Ini().GetValue("General", kPlymDefaultKey, 0) != 0;
  // When the configured encoder is not available, the first available one is shown. -1 remains
  // only when none are available, and CurrentPage and CurrentEncoderId then report null and -1.
  m_shown = selected >= 0 ? selected : m_encoders.empty() ? -1 : 0;
  // RIFF WAV output is enabled only for an encoder that supports it.
  if (m_shown >= 0) Enable(kRiffWav, m_encoders[size_t(m_shown)]->GetRiffWavSupport());
}

void CEncoderPageModel::OnCreate() {
  for (auto& page : m_pages) page->Create();
  // Every embedded page is created here, not only the shown one, before the stored lock state is
  // applied again to the shown page.
  if (Value(kPlymDefaults)) ApplyPlymDefaults(true);
}

CEncoderSettingsPage* CEncoderPageModel::CurrentPage() {
  return m_shown >= 0 ? m_pages[size_t(m_shown)].get() : nullptr;
}

int CEncoderPageModel::CurrentEncoderId() const {
  return m_shown >= 0 ? m_encoders[size_t(m_shown)]->GetID() : -1;
}

void CEncoderPageModel::ShowEncoder(int index) {
  if (index < 0 || index >= int(m_encoders.size())) return;
  for (auto& page : m_pages) page->Store();
  // All pages were stored just above, so the encoder being left saves the values just edited; an
  // unchanged index saves nothing.
  if (m_shown >= 0 && m_shown != index) m_encoders[size_t(m_shown)]->SaveSettings();
  m_shown = index;
  // The combo is set directly, not through SetValue, so OnChanged does not run again.
  F(kEncoderList).value = index;
  Enable(kRiffWav, m_encoders[size_t(index)]->GetRiffWavSupport());
}

void CEncoderPageModel::OnChanged(int id) {
  if (id == kEncoderList) ShowEncoder(Value(kEncoderList));
  if (id == kPlymDefaults) ApplyPlymDefaults(Value(kPlymDefaults) != 0);
}

void CEncoderPageModel::ApplyPlymDefaults(bool on) {
  if (on) {
    F(kRiffWav).value = 0;
    // Turning the lock on clears RIFF WAV output and switches to the first encoder in list order
    // before that page gets its fixed choices.
    ShowEncoder(0);
  }
  if (CEncoderSettingsPage* page = CurrentPage()) page->ApplyPlymDefaults(on);
  Enable(kEncoderList, !on);
  Enable(kRetainWav, !on);
  // RIFF WAV stays disabled while locked or when the shown encoder lacks support.
  Enable(kRiffWav, !on && m_shown >= 0 && m_encoders[size_t(m_shown)]->GetRiffWavSupport());
  // The lock state reaches the ini file now rather than in Store. Turning it on also stores the
  // whole page at once.
  Config().Ini().SetValue("General", kPlymDefaultKey, on ? 1 : 0);
  if (on) Store();
}

std::optional<PageError> CEncoderPageModel::Validate() {
  if (CEncoderSettingsPage* page = CurrentPage())
    if (auto error = page->Validate()) return error;
  return CPageModel::Validate();
}

void CEncoderPageModel::Store() {
  CConfig& c = Config();
  c.OutputRiffWavaFile = Value(kRiffWav);
  c.RetainWavFile = Value(kRetainWav);
  // With nothing shown but encoders available, the first one is taken so that EncoderType gets a
  // real id.
  if (m_shown < 0 && !m_encoders.empty()) m_shown = 0;
  if (m_shown >= 0) {
    c.EncoderType = m_encoders[size_t(m_shown)]->GetID();
    m_pages[size_t(m_shown)]->Store();
    m_encoders[size_t(m_shown)]->SaveSettings();
  }
  // Combo index 0..4 maps back to -2..2; -1 (no entry) leaves ThreadPriority unchanged.
  if (Value(kThreadPriority) >= 0) c.ThreadPriority = Value(kThreadPriority) - 2;
}

}  // namespace plym::settings

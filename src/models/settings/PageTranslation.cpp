// The language object translates dialogs through ITranslatableDialog; here a page's fields are that
// dialog: captions as static texts numbered kCaptionIdOffset + N, combo boxes with their items.
#include <utility>

#include "core/Language.h"
#include "models/settings/PageModel.h"

namespace plym::settings {

// Presents a page to the language object as a dialog. Each field becomes one control, and a field
// with a label that is not its own text also gets a caption control. The language object's control
// indexes are positions in m_controls, and each entry holds the position of its field in m_fields.
class PageTranslation : public ITranslatableDialog {
 public:
  explicit PageTranslation(CPageModel& page) : m_page(page) {
    for (size_t i = 0; i < page.m_fields.size(); ++i) {
      const Field& f = page.m_fields[i];
      switch (f.kind) {
        // Number, Slider, Text, Password and Folder fields fall to the default branch below and
        // are reported as edit fields.
        case FieldKind::Group: m_controls.push_back({i, false, ControlKind::GroupBox}); break;
        case FieldKind::Label: m_controls.push_back({i, false, ControlKind::Label}); break;
        case FieldKind::Check: m_controls.push_back({i, false, ControlKind::CheckBox}); break;
        case FieldKind::Radio: m_controls.push_back({i, false, ControlKind::RadioButton}); break;
        case FieldKind::Button: m_controls.push_back({i, false, ControlKind::Button}); break;
        case FieldKind::Combo: m_controls.push_back({i, false, ControlKind::ComboBox}); break;
        case FieldKind::List: m_controls.push_back({i, false, ControlKind::ListView}); break;
        default: m_controls.push_back({i, false, ControlKind::EditField}); break;
      }
      // For example, a Combo labelled "Protocol" gives two controls: the combo itself and a Label
      // control whose text is "Protocol".
      if (!f.label.empty() && !IsOwnText(f.kind)) m_controls.push_back({i, true, ControlKind::Label});
    }
  }

  std::string Caption() const override { return m_page.m_title; }
  void SetCaption(const std::string& text) override { m_page.m_title = text; }
  int ControlCount() const override { return int(m_controls.size()); }
  int ControlId(int index) const override {
    const Control& c = m_controls[size_t(index)];
    const int id = FieldOf(c).id;
    // Caption controls are numbered apart from their field, e.g. field 1156 has caption 31156.
    return c.caption ? kCaptionIdOffset + id : id;
  }
  ControlKind Kind(int index) const override { return m_controls[size_t(index)].kind; }
  std::string Text(int index) const override {
    const Control& c = m_controls[size_t(index)];
    const Field& f = FieldOf(c);
    // Captions and own-text kinds hand out their label, except a Label field, whose shown text is
    // in `text`.
    if (c.caption || IsOwnText(f.kind)) return f.kind == FieldKind::Label ? f.text : f.label;
    std::string joined;
    // Other kinds hand out their items joined by newlines, e.g. {"Stereo", "Mono"} becomes
    // "Stereo\nMono"; an edit field has no items, so it hands out an empty string.
    for (size_t i = 0; i < f.items.size(); ++i) joined += (i ? "\n" : "") + f.items[i];
    return joined;
  }
  // Mirrors Text(): a Label's own control writes `text`, and every other control writes `label`.
  void SetText(int index, const std::string& text) override {
    const Control& c = m_controls[size_t(index)];
    Field& f = m_page.m_fields[c.field];
    (f.kind == FieldKind::Label && !c.caption ? f.text : f.label) = text;
  }
  void SetItems(int index, const std::vector<std::string>& items) override {
    Field& f = m_page.m_fields[m_controls[size_t(index)].field];
    // A translation with another number of entries would shift the stored indexes.
    if (items.size() == f.items.size()) f.items = items;
  }

 private:
  struct Control {
    size_t field;
    bool caption;
    ControlKind kind;
  };
  // Kinds whose own control shows their text, so they get no separate caption control.
  static bool IsOwnText(FieldKind k) {
    return k == FieldKind::Group || k == FieldKind::Label || k == FieldKind::Check || k == FieldKind::Radio ||
           k == FieldKind::Button;
  }
  const Field& FieldOf(const Control& c) const { return m_page.m_fields[c.field]; }

  CPageModel& m_page;
  std::vector<Control> m_controls;
};

// The adapter holds a reference to the page, so it lives only for this one translation.
void TranslatePage(CPageModel& page) {
  PageTranslation dialog(page);
  Language().TranslateDialog(dialog, page.DialogId());
}

}  // namespace plym::settings

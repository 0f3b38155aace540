/*
 * Holds the field list behind every settings page. Pages Add fields built by the factory functions
 * below and read them with Value and Text. SetValue, SetText and Click refuse unknown or disabled
 * fields, then call the OnChanged or OnClicked hook. Create runs translation and OnCreate at most
 * once. Validate checks visible number ranges and refuses typed folder paths that name a file.
 * Lookups search the vector by id, and the first field with an id wins.
 */
#include "models/settings/PageModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "core/Language.h"

namespace plym::settings {

namespace {
// A static empty string, so Text can return a reference for an unknown id.
const std::string kEmpty;

bool TakesText(FieldKind kind) {
  return kind == FieldKind::Text || kind == FieldKind::Password || kind == FieldKind::Folder;
}
}  // namespace

const Field* CPageModel::Find(int id) const {
  for (const Field& f : m_fields)
    if (f.id == id) return &f;
  return nullptr;
}

const Field* CPageModel::FindKey(const std::string& key) const {
  for (const Field& f : m_fields)
    if (!f.key.empty() && f.key == key) return &f;
  return nullptr;
}

int CPageModel::Value(int id) const {
  const Field* f = Find(id);
  // An unknown id reads as 0 instead of failing, unlike F.
  return f ? f->value : 0;
}

const std::string& CPageModel::Text(int id) const {
  const Field* f = Find(id);
  return f ? f->text : kEmpty;
}

Field& CPageModel::Add(Field field) {
  // The returned reference stays valid only until the next Add, since push_back may move the
  // vector's elements.
  m_fields.push_back(std::move(field));
  return m_fields.back();
}

Field& CPageModel::F(int id) {
  for (Field& f : m_fields)
    if (f.id == id) return f;
  // Page code calling F must name only fields it added, or this throws.
  throw std::logic_error("settings page " + std::to_string(m_dialogId) + " has no control " + std::to_string(id));
}

void CPageModel::SetItems(int id, std::vector<std::string> items) {
  Field& f = F(id);
  f.items = std::move(items);
  // A value past the new list becomes the last entry, or -1 for an empty list; values inside the
  // list are kept, so 5 with 3 new items becomes 2.
  if (f.value >= int(f.items.size())) f.value = f.items.empty() ? -1 : int(f.items.size()) - 1;
}

void CPageModel::Create() {
  // A second call does nothing, so translation and OnCreate run once however often Create is
  // called.
  if (m_created) return;
  m_created = true;
  TranslatePage(*this);
  OnCreate();
}

bool CPageModel::SetValue(int id, int value) {
  // The const lookup comes first so a missing id returns false instead of reaching F's throw.
  const Field* found = Find(id);
  if (!found || !found->enabled) return false;
  Field& f = F(id);
  switch (f.kind) {
    case FieldKind::Check:
      f.value = value ? 1 : 0;
      break;
    case FieldKind::Radio:
      if (!value) return false;  // a radio button is cleared by choosing another one
      for (Field& other : m_fields)
        if (other.kind == FieldKind::Radio && other.radioGroup == f.radioGroup) other.value = 0;
      f.value = 1;
      break;
    case FieldKind::Combo:
    case FieldKind::List:
      // -1 clears the selection; any other value must index an item.
      if (value < -1 || value >= int(f.items.size())) return false;
      f.value = value;
      break;
    case FieldKind::Number:
      // Number fields take any value here; only Validate enforces their range.
      f.value = value;
      break;
    case FieldKind::Slider:
      // A slider clamps to its spin range: 150 with 0..100 gives 100.
      f.value = std::clamp(value, f.spinMin, f.spinMax);
      break;
    default:
      return false;
  }
  // OnChanged runs only after the change was accepted.
  OnChanged(id);
  return true;
}

bool CPageModel::SetText(int id, const std::string& text) {
  const Field* found = Find(id);
  if (!found || !found->enabled || !TakesText(found->kind)) return false;
  F(id).text = text;
  OnChanged(id);
  return true;
}

PageAction CPageModel::Click(int id) {
  const Field* f = Find(id);
  if (!f || !f->enabled || f->kind != FieldKind::Button) return {};
  return OnClicked(id);
}

std::optional<PageError> CPageModel::Validate() {
  for (const Field& f : m_fields) {
    // Hidden number fields are skipped, and the first failing field in Add order is returned.
    if (f.kind == FieldKind::Number && f.visible && (f.value < f.validMin || f.value > f.validMax))
      return PageError{f.id, RangeMessage(f.validMin, f.validMax)};
    // A typed folder: one that is missing is made when it is used, but a file cannot be one.
    struct stat st {};
    // A path that stat cannot find passes, so only an existing non-directory is refused, and only
    // for a visible enabled folder field.
    if (f.kind == FieldKind::Folder && f.visible && f.enabled && !f.text.empty() &&
        stat(f.text.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return PageError{f.id, "\"" + f.text + "\" is a file, not a folder."};
  }
  return std::nullopt;
}

std::string RangeMessage(int min, int max) { return FormatString(61715, min, max); }

Field CheckField(int id, std::string label, std::string key) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Check;
  f.label = std::move(label);
  f.key = std::move(key);
  return f;
}

Field ComboField(int id, std::string label, std::vector<std::string> items, std::string key) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Combo;
  f.label = std::move(label);
  f.items = std::move(items);
  f.key = std::move(key);
  return f;
}

Field NumberField(int id, std::string label, int spinMin, int spinMax, std::string key) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Number;
  f.label = std::move(label);
  f.spinMin = spinMin;
  f.spinMax = spinMax;
  f.key = std::move(key);
  return f;
}

Field TextField(int id, std::string label, std::string key) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Text;
  f.label = std::move(label);
  f.key = std::move(key);
  return f;
}

Field FolderField(int id, std::string label, std::string key) {
  Field f = TextField(id, std::move(label), std::move(key));
  f.kind = FieldKind::Folder;
  // Each folder field gets the same tooltip string.
  f.tooltip = GetString(3216);
  return f;
}

Field ButtonField(int id, std::string label) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Button;
  f.label = std::move(label);
  return f;
}

Field GroupField(int id, std::string title, int column) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Group;
  f.label = std::move(title);
  f.column = column;
  return f;
}

Field LabelField(int id, std::string text) {
  Field f;
  f.id = id;
  f.kind = FieldKind::Label;
  f.text = std::move(text);
  return f;
}

Field RadioField(int id, std::string label, int group, std::string key) {
  // A radio field is built as a check field, then given its kind and group.
  Field f = CheckField(id, std::move(label), std::move(key));
  f.kind = FieldKind::Radio;
  f.radioGroup = group;
  return f;
}

}  // namespace plym::settings

/*
 * Serves numbered texts from a language file, falling back to the built-in English table, and uses
 * the same tables to translate dialogs and menus as they are shown. SetLanguageFromDirs builds a
 * fresh LanguageTables outside any lock and swaps it in under the exclusive side of m_mutex, while
 * lookups and translations read under the shared side. Texts that fall back are appended to a
 * report file guarded by the separate m_reportMutex, and callers report only after giving up
 * m_mutex. A translated format string is used only when its printf conversions match the built-in
 * text's.
 */
#include "core/Language.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "core/TextUtil.h"

namespace {

// The conversion specifications of a printf format, each whole ("%-5.2f", "%lu"). False for a format
// that must never be used: %n (it writes to memory), positional arguments, a width or precision of
// more than three digits (one conversion could ask for gigabytes), or a '%' with no conversion.
bool ConversionSpecs(const std::string& f, std::vector<std::string>& specs) {
  specs.clear();
  // Each '%' starts a spec. A "%%" is skipped without adding one. "%-5.2f" walks flags "-", width
  // 5, ".", precision 2 and conversion 'f', and is kept whole.
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    const size_t start = i++;
    if (i < f.size() && f[i] == '%') continue;
    while (i < f.size() && std::strchr("-+ #0'", f[i])) ++i;
    // A '*' width or precision takes an argument. It stays in the spec text, so both formats must
    // use it in the same place.
    for (int part = 0; part < 2; ++part) {  // width, then precision
      if (part == 1) {
        if (i >= f.size() || f[i] != '.') break;
        ++i;
      }
      if (i < f.size() && f[i] == '*') {
        ++i;
        continue;
      }
      size_t digits = 0;
      for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) ++digits;
      // "%999s" passes but "%1000s" makes the whole format unusable.
      if (digits > 3) return false;
      // Digits followed by '$' mark a positional argument such as "%1$s".
      if (i < f.size() && f[i] == '$') return false;
    }
    while (i < f.size() && std::strchr("hlLqjzt", f[i])) ++i;
    // A conversion letter outside this set, 'n' included, or a '%' at the end rejects the whole
    // format.
    if (i >= f.size() || !std::strchr("diouxXeEfFgGaAcsp", f[i])) return false;
    specs.push_back(f.substr(start, i - start + 1));
  }
  return true;
}
std::string VFormat(const std::string& fmt, va_list ap) {
  // vsnprintf consumes a va_list, so the measuring pass uses a copy and the writing pass gets the
  // original. The buffer has room for the terminator, which is then cut off.
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt.c_str(), copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt.c_str(), ap);
  out.resize(size_t(n));
  return out;
}

bool FileHoldsLineContaining(const std::string& path, const std::string& text) {
  std::string content;
  if (!plym::ReadWholeFile(path, content)) return false;  // never blocks on a FIFO
  for (size_t start = 0; start < content.size();) {
    // With no LF left, find gives npos and min clamps it to the end, so a last line without a line
    // end is still searched.
    size_t end = std::min(content.find('\n', start), content.size());
    if (std::string_view(content).substr(start, end - start).find(text) != std::string_view::npos) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool SameFormatArguments(const std::string& a, const std::string& b) {
  std::vector<std::string> specsA, specsB;
  // Two identical formats still compare false when either holds a forbidden conversion.
  return ConversionSpecs(a, specsA) && ConversionSpecs(b, specsB) && specsA == specsB;
}

std::vector<std::string> ListLanguages(const std::vector<std::string>& langDirs) {
  std::set<std::string> names;  // byte order
  const size_t extLen = std::strlen(kLanguageFileExtension);
  for (const std::string& dir : langDirs) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // A name equal to the bare extension, or a directory with it, is not a language.
      if (n.size() > extLen && n.compare(n.size() - extLen, extLen, kLanguageFileExtension) == 0 &&
          !plym::IsDirectory(dir + "/" + n))
        names.insert(n.substr(0, n.size() - extLen));
    }
    closedir(d);
  }
  return {names.begin(), names.end()};
}

void CLanguage::SetLanguage(const std::string& appPath, const std::string& name) {
  // The user's lang folder comes first, then each resource folder once. The loading loop takes the
  // first folder that has the file.
  std::vector<std::string> dirs{appPath + "/lang"};
  for (const std::string& r : plym::ResourceDirs())
    if (std::find(dirs.begin(), dirs.end(), r + "/lang") == dirs.end()) dirs.push_back(r + "/lang");
  bool report = Config().Ini().GetValue("Debug", "ReportMissingLangIDs", 0) != 0;
  SetMissingReport(report ? plym::GetSystemTempDir() + "/missing.txt" : "");
  SetLanguageFromDirs(dirs, name);
}

void CLanguage::SetLanguageFromDirs(const std::vector<std::string>& langDirs, const std::string& name) {
  std::vector<std::string> available = ListLanguages(langDirs);
  // The name as it is spelled, else without regard to case; a name no file has falls back to
  // English (a shipped "English" file when there is one, else the built-in texts).
  auto find = [&available](const std::string& wanted) -> std::string {
    for (const std::string& a : available)
      if (a == wanted) return a;
    for (const std::string& a : available)
      if (plym::EqualsNoCase(a, wanted)) return a;
    return {};
  };
  // An unknown name falls to the default by the same lookup. With no default file either, the name
  // is kept, no file loads, the tables stay empty and every text comes from the built-in table.
  std::string chosen = find(name);
  if (chosen.empty()) chosen = find(kDefaultLanguage);
  if (chosen.empty()) chosen = kDefaultLanguage;
  LanguageTables tables;
  for (const std::string& dir : langDirs)
    if (LoadLanguageFile(dir + "/" + chosen + kLanguageFileExtension, tables)) break;
  std::unique_lock lock(m_mutex);
  m_dirs = langDirs;
  m_available = std::move(available);
  m_name = chosen;
  m_tables = std::move(tables);
}

const std::string* CLanguage::Lookup(LangEntryKind kind, uint32_t key) const {
  return m_tables.Find(kind, key);
}

std::string CLanguage::GetString(int id) {
  {
    std::shared_lock lock(m_mutex);
    // The text is copied while the shared lock is held, because the pointer points into m_tables,
    // which a later SetLanguage replaces.
    if (const std::string* s = Lookup(LangEntryKind::String, uint32_t(id))) return *s;
  }
  const char* builtin = BuiltinString(id);
  std::string text = builtin ? builtin : "";
  // Only non-empty built-in texts are reported. A number with neither a translation nor a built-in
  // text gives "".
  if (!text.empty()) ReportMissing(LangEntryKind::String, uint32_t(id), text);
  return text;
}

std::string CLanguage::GetFormatString(int id) {
  std::string text = GetString(id);
  const char* builtin = BuiltinString(id);
  // When there is no built-in text, the comparison is against "". A translation without
  // conversions is then kept, and one with conversions gives "".
  if (!SameFormatArguments(text, builtin ? builtin : "")) return builtin ? builtin : "";
  return text;
}

std::string CLanguage::GetLanguageName() const {
  std::shared_lock lock(m_mutex);
  return m_name;
}

int CLanguage::GetLanguageCount() const {
  std::shared_lock lock(m_mutex);
  return int(m_available.size());
}

std::string CLanguage::GetLanguageName(int index) const {
  std::shared_lock lock(m_mutex);
  return index >= 0 && size_t(index) < m_available.size() ? m_available[size_t(index)] : "";
}

std::string CLanguage::GetLocaleName() const {
  std::shared_lock lock(m_mutex);
  const std::string* s = Lookup(LangEntryKind::String, 99);
  return s ? *s : "";
}

LanguageTables CLanguage::Tables() const {
  std::shared_lock lock(m_mutex);
  return m_tables;
}

void CLanguage::SetMissingReport(const std::string& path) {
  std::lock_guard lock(m_reportMutex);
  m_reportPath = path;
}

std::string CLanguage::MissingReportPath() const {
  std::lock_guard lock(m_reportMutex);
  return m_reportPath;
}

void CLanguage::ReportMissing(LangEntryKind kind, uint32_t key, const std::string& text) {
  std::lock_guard lock(m_reportMutex);
  if (m_reportPath.empty()) return;
  std::string line = FormatLanguageEntry(kind, key, text);
  if (FileHoldsLineContaining(m_reportPath, line)) return;
  // The report lives in a shared folder: never follow a link planted there, never block on a FIFO.
  // A report that cannot be written is simply lost.
  plym::AppendToFile(m_reportPath, line + '\n', 0644);
}

void CLanguage::TranslateDialog(ITranslatableDialog& dialog, int dialogId) {
  // The dialog number sits in the high 16 bits. The caption uses the base itself, and controls
  // numbered 100 or more add their number. Dialog 3, control 120 gives key 196728, while control
  // 42 uses global string 42.
  const uint32_t base = uint32_t(dialogId) << 16;
  std::shared_lock lock(m_mutex);
  // Missing texts are collected and reported after the shared lock is released.
  std::vector<std::pair<LangEntryKind, std::pair<uint32_t, std::string>>> missing;
  if (const std::string* caption = Lookup(LangEntryKind::Dialog, base))
    dialog.SetCaption(*caption);
  else if (std::string c = dialog.Caption(); !c.empty())
    missing.push_back({LangEntryKind::Dialog, {base, c}});

  for (int i = 0; i < dialog.ControlCount(); ++i) {
    int id = dialog.ControlId(i);
    ControlKind kind = dialog.Kind(i);
    // Controls without a number, and edit fields, list views and spin buttons, are left as they
    // are.
    if (id <= 0 || kind == ControlKind::EditField || kind == ControlKind::ListView || kind == ControlKind::SpinButton)
      continue;
    LangEntryKind entryKind = id >= 100 ? LangEntryKind::Dialog : LangEntryKind::String;
    uint32_t key = id >= 100 ? base + uint32_t(id) : uint32_t(id);
    const std::string* text = Lookup(entryKind, key);
    if (!text) {
      if (std::string builtin = dialog.Text(i); !builtin.empty()) missing.push_back({entryKind, {key, builtin}});
      continue;
    }
    if (kind == ControlKind::ComboBox) {
      std::vector<std::string> items;
      size_t start = 0;
      // A combo box text is one item per LF. Because the loop runs while start <= size, a trailing
      // LF adds an empty last item and an empty text gives one empty item.
      while (start <= text->size()) {
        size_t lf = text->find('\n', start);
        if (lf == std::string::npos) lf = text->size();
        items.push_back(text->substr(start, lf - start));
        start = lf + 1;
      }
      dialog.SetItems(i, items);
    } else {
      dialog.SetText(i, *text);
    }
  }
  lock.unlock();
  for (auto& [kind, entry] : missing) ReportMissing(kind, entry.first, entry.second);
}

void CLanguage::TranslateMenu(ITranslatableMenu& menu, int menuId) {
  std::string titles;
  {
    std::shared_lock lock(m_mutex);
    if (const std::string* t = Lookup(LangEntryKind::Menu, uint32_t(menuId))) titles = *t;
  }
  // Top-level titles: "#title0#title1#..."; the title at position p lies between the p-th and the
  // (p+1)-th '#'.
  std::vector<std::string> parts;
  // "#File#Edit#" gives "File" and "Edit". Text after the last '#' is dropped, so "#File#Edit"
  // gives only "File".
  if (!titles.empty() && titles[0] == '#') {
    size_t start = 1;
    while (start <= titles.size()) {
      size_t hash = titles.find('#', start);
      if (hash == std::string::npos) break;
      parts.push_back(titles.substr(start, hash - start));
      start = hash + 1;
    }
  }
  bool anyMissing = false;
  // The built-in titles are rebuilt in the file's "#...#" layout, so the reported line has the
  // form the entry takes.
  std::string builtinTitles = "#";
  for (int p = 0; p < menu.ItemCount(); ++p) {
    if (menu.ItemKind(p) == MenuItemKind::Separator) {
      builtinTitles += "#";  // keeps the positions of the titles after it
      continue;
    }
    std::string builtin = menu.Text(p);
    builtinTitles += builtin + "#";
    // An empty title in the file keeps the built-in one.
    if (size_t(p) < parts.size() && !parts[size_t(p)].empty())
      menu.SetText(p, parts[size_t(p)]);
    else if (!builtin.empty())
      anyMissing = true;
  }
  if (anyMissing) ReportMissing(LangEntryKind::Menu, uint32_t(menuId), builtinTitles);

  // Submenu keys count up from menuId << 16 in walk order across every submenu, through the shared
  // reference. A submenu added early shifts the keys of all later ones.
  uint32_t submenuKey = uint32_t(menuId) << 16;
  for (int p = 0; p < menu.ItemCount(); ++p)
    if (menu.ItemKind(p) == MenuItemKind::Submenu)
      if (ITranslatableMenu* sub = menu.Submenu(p)) TranslateMenuItems(*sub, submenuKey);
}

void CLanguage::TranslateMenuItems(ITranslatableMenu& menu, uint32_t& submenuKey) {
  for (int i = 0; i < menu.ItemCount(); ++i) {
    MenuItemKind kind = menu.ItemKind(i);
    if (kind == MenuItemKind::Separator) continue;
    // Commands are keyed by their command number. Submenus take the next counter value, and
    // separators take none.
    uint32_t key = kind == MenuItemKind::Command ? uint32_t(menu.CommandId(i)) : submenuKey++;
    const std::string* text;
    {
      std::shared_lock lock(m_mutex);
      text = Lookup(LangEntryKind::Menu, key);
      // SetText runs inside the lock because the text points into m_tables.
      if (text) menu.SetText(i, *text);
    }
    if (!text)
      if (std::string builtin = menu.Text(i); !builtin.empty()) ReportMissing(LangEntryKind::Menu, key, builtin);
    if (kind == MenuItemKind::Submenu)
      if (ITranslatableMenu* sub = menu.Submenu(i)) TranslateMenuItems(*sub, submenuKey);
  }
}

std::vector<LanguageMenuItem> CLanguage::MenuItems() const {
  // ::GetString runs before the shared lock is taken here, so when this object is the process-wide
  // one its lock is not taken twice.
  std::vector<LanguageMenuItem> items{{kLanguageMenuCheckUpdates, ::GetString(3232), false}};
  std::shared_lock lock(m_mutex);
  for (size_t i = 0; i < m_available.size(); ++i)
    items.push_back({kLanguageMenuFirst + int(i), m_available[i], m_available[i] == m_name});
  return items;
}

std::string CLanguage::LanguageOfCommand(int command) const {
  std::shared_lock lock(m_mutex);
  int i = command - kLanguageMenuFirst;
  return i >= 0 && size_t(i) < m_available.size() ? m_available[size_t(i)] : "";
}

std::string CLanguage::UpdateLocation() const {
  std::shared_lock lock(m_mutex);
  // After SetLanguage the first folder is the user's <appPath>/lang.
  return m_dirs.empty() ? std::string() : "file://" + m_dirs.front() + "/";
}

bool ChooseLanguageCommand(int command) {
  std::string name = Language().LanguageOfCommand(command);
  if (name.empty()) return false;
  CConfig& config = Config();
  Language().SetLanguage(config.GetAppPath(), name);
  // This stores the name the object settled on after its fallbacks.
  config.Language = Language().GetLanguageName();
  config.Save();
  return true;
}

void ApplyLanguageLocale(const std::string& localeName) {
  if (localeName.empty()) return;
  // The previous name is copied because the string setlocale returns can be overwritten by the
  // next call.
  std::string previous = setlocale(LC_ALL, nullptr) ? setlocale(LC_ALL, nullptr) : "C";
  bool ok = false;
  // For "de_DE" this tries "de_DE", then "de_DE.UTF-8", and accepts a locale only if its codeset
  // is UTF-8.
  for (const std::string& name : {localeName, localeName + ".UTF-8"}) {
    if (setlocale(LC_ALL, name.c_str()) && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
      ok = true;
      break;
    }
  }
  if (!ok) setlocale(LC_ALL, previous.c_str());
  // Numbers keep the '.' decimal point whatever locale was chosen.
  setlocale(LC_NUMERIC, "C");
}

namespace {
// This is the fallback when no instance is set. The atomic pointer lets other threads see a
// replacement, and the object it points to must outlive its use.
CLanguage g_builtinLanguage;
std::atomic<CLanguage*> g_language{nullptr};
}  // namespace

CLanguage& Language() {
  CLanguage* l = g_language.load();
  return l ? *l : g_builtinLanguage;
}

void SetLanguageInstance(CLanguage* language) { g_language.store(language); }

std::string GetString(int id) { return Language().GetString(id); }

std::string FormatString(int id, ...) {
  // The format comes through GetFormatString, so the arguments are never applied to a translation
  // whose conversions differ from the built-in text's.
  std::string fmt = Language().GetFormatString(id);
  va_list ap;
  va_start(ap, id);
  std::string out = VFormat(fmt, ap);
  va_end(ap);
  return out;
}

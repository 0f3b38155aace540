// Numbered texts: the built-in English string table and the language file that replaces entries,
// plus the translation of dialogs and menus as they are shown.
#pragma once
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/LanguageFile.h"
#include "core/TranslatableUi.h"

// The built-in English text of a string number, or null when the table has none.
const char* BuiltinString(int id);

// Every number of the built-in string table, ascending.
std::vector<int> BuiltinStringIds();

// The text of a string number in the current language (built-in English as fallback).
std::string GetString(int id);

// printf-style formatting of a numbered text: FormatString(3001, arg...). The one way to use a
// translated text as a format: a translation is used only when its conversions equal the built-in
// text's, flags, width and precision included (see SameFormatArguments); otherwise the built-in
// text is.
std::string FormatString(int id, ...);

inline constexpr const char* kDefaultLanguage = "english";
inline constexpr int kLanguageMenuCheckUpdates = 39051;  // string 3232
inline constexpr int kLanguageMenuFirst = 39052;         // one command per available language

struct LanguageMenuItem {
  int command = 0;
  std::string text;
  bool checked = false;  // the current language
};

class CLanguage {
 public:
  // Lists the available languages of the user's folder (<appPath>/lang, appPath being the data
  // folder of core/Paths.h) and of the program's own lang/ folders, clears the
  // tables, takes `name` when it is available (without regard to case; else "english") and loads its
  // file. The missing-text report follows "ReportMissingLangIDs" in section "Debug" of the settings.
  void SetLanguage(const std::string& appPath, const std::string& name);
  // The same over explicit language folders (first folder wins for a name found twice).
  void SetLanguageFromDirs(const std::vector<std::string>& langDirs, const std::string& name);

  // The language file's text, or null. Lookups that fall back report the missing text.
  std::string GetString(int id);
  // For FormatString: the translation only when its conversions match the built-in text's.
  std::string GetFormatString(int id);

  std::string GetLanguageName() const;
  int GetLanguageCount() const;
  std::string GetLanguageName(int index) const;
  std::string GetLocaleName() const;  // string 99 of the file, empty when none
  LanguageTables Tables() const;      // a copy

  void TranslateDialog(ITranslatableDialog& dialog, int dialogId);
  void TranslateMenu(ITranslatableMenu& menu, int menuId);

  // The "&Language" submenu: 39051 first, then one item per available language.
  std::vector<LanguageMenuItem> MenuItems() const;
  // The language of a menu command, or "" for 39051 and unknown commands.
  std::string LanguageOfCommand(int command) const;
  // What 39051 opens: the folder new language files go into, as a file:// URL.
  std::string UpdateLocation() const;

  // The missing-text report: on when `path` is non-empty.
  void SetMissingReport(const std::string& path);
  std::string MissingReportPath() const;

 private:
  const std::string* Lookup(LangEntryKind kind, uint32_t key) const;
  void ReportMissing(LangEntryKind kind, uint32_t key, const std::string& text);
  void TranslateMenuItems(ITranslatableMenu& menu, uint32_t& submenuKey);

  mutable std::shared_mutex m_mutex;
  std::vector<std::string> m_dirs;  // tables and names: read from any thread
  std::string m_name = kDefaultLanguage;
  std::vector<std::string> m_available;
  LanguageTables m_tables;
  mutable std::mutex m_reportMutex;
  std::string m_reportPath;
};

// The process-wide language object. Tests may replace it.
CLanguage& Language();
void SetLanguageInstance(CLanguage* language);  // null restores the built-in instance

// Every "*.mivu.lang" of the folders, extension removed, sorted by byte order, without repeats.
std::vector<std::string> ListLanguages(const std::vector<std::string>& langDirs);

// True when two printf formats are interchangeable: the same conversion specifications in the same
// order, character for character, and neither holds %n, a positional argument, a width or
// precision above three digits or a dangling '%'.
bool SameFormatArguments(const std::string& a, const std::string& b);

// A language command of the Language menu (39052 onward): loads that language, stores it in
// "Language" and saves the settings. The front end then re-translates its views and rebuilds the
// menu. False for 39051 (the front end opens CLanguage::UpdateLocation) and unknown commands.
bool ChooseLanguageCommand(int command);

// Makes the locale named by a language file's string 99 the process's, when the system has it in
// UTF-8; numbers stay in the "C" form. For the application's start-up, before threads start.
void ApplyLanguageLocale(const std::string& localeName);

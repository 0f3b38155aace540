// Language files ("<name>.mivu.lang"): numbered replacements for the program's texts.
//
// Lines (up to 1023 characters; CR and LF dropped; "\t", "\n", "\r" become tab, LF, CR):
//   CODEPAGE=<n>   LANGUAGE=<n>   SUBLANG=<n>   REVISION=... ,v <version> ...
//   #0BB8# "text"          string entry (hex string number)
//   #M8030# "text"         menu entry (hex menu item number)
//   #D0BE00414# "text"     dialog entry (hex dialog number * 65536 + control number)
// The text is everything between the first and the second double quote. Other lines are ignored.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class LangEntryKind { String, Menu, Dialog };

struct LanguageTables {
  using Table = std::vector<std::pair<uint32_t, std::string>>;  // file order
  Table strings, menus, dialogs;
  int codePage = 1252;
  int language = 9;
  int subLanguage = 1;
  std::string revision;

  Table& Of(LangEntryKind kind) {
    return kind == LangEntryKind::String ? strings : kind == LangEntryKind::Menu ? menus : dialogs;
  }
  const Table& Of(LangEntryKind kind) const { return const_cast<LanguageTables*>(this)->Of(kind); }
  // The first entry with that key, or null.
  const std::string* Find(LangEntryKind kind, uint32_t key) const;
};

inline constexpr const char* kLanguageFileExtension = ".mivu.lang";
inline constexpr size_t kMaxLanguageLineLength = 1023;

// Parses a whole file's text into `tables` (appending). A text that is not valid UTF-8 is taken as
// the file's declared code page (Windows-era files) and converted.
void ParseLanguageText(const std::string& text, LanguageTables& tables);
// Reads and parses a file; false (tables untouched) when it cannot be read.
bool LoadLanguageFile(const std::string& path, LanguageTables& tables);

// "\t", "\n", "\r" to tab, LF, CR, and back.
std::string UnescapeLangText(const std::string& text);
std::string EscapeLangText(const std::string& text);

// One entry line in file form, for the missing-text report: #%04X# "%s", #M%04X# "%s", #D%08X# "%s".
std::string FormatLanguageEntry(LangEntryKind kind, uint32_t key, const std::string& text);

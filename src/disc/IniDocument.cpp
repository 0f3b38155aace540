/*
 * Keeps an INI file as an ordered list of sections of raw lines, so a rewrite keeps what it does
 * not parse. Load and Save take the lock named by kLockName and then the object's mutex. Update
 * holds that named lock across its load, the caller's change and the save, so no other holder of
 * the lock writes in between. Lookups match section and key names without regard to case. SetValue
 * edits lines in place or appends them, and ToText turns the sections back into the file's text.
 */
#include "disc/IniDocument.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/NamedLock.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "core/TextUtil.h"

namespace {

constexpr const char* kLockName = "MIVU_CPI";
constexpr size_t kMaxLine = 1023;

// A header starts with '[' and, after trimming, ends with ']' with at least one character between:
// "[Disc]  " is a header, while "[]" and "[Disc" stay ordinary lines.
bool IsHeader(const std::string& line) {
  if (line.size() < 2 || line[0] != '[') return false;
  std::string t = plym::Trim(line);  // the line starts with '[', so only the right end changes
  return t.size() > 2 && t.back() == ']';
}

}  // namespace

bool CIniDocument::Load(const std::string& path) {
  plym::NamedLock lock(kLockName);
  return LoadUnlocked(path);
}

bool CIniDocument::LoadUnlocked(const std::string& path, plym::Links links) {
  std::lock_guard guard(m_mutex);
  m_sections.clear();
  std::string text;
  m_error.clear();
  // A link is read as its target, but never replaced by a copy of it: Update refuses it.
  if (!plym::ReadWholeFile(path, text, plym::kMaxTextFileBytes, &m_error, links)) return !plym::PathTaken(path);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    // Lines are split on '\n' and a trailing '\r' is dropped, so CRLF files read the same and are
    // written back with '\n' alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsHeader(line)) {
      m_sections.push_back({line, {}});
    } else if (!line.empty()) {
      if (m_sections.empty()) m_sections.push_back({"", {}});
      m_sections.back().lines.push_back(line);
    }
  }
  return true;
}

std::string CIniDocument::ToText() const {
  std::string text;
  bool first = true;
  for (const Section& section : m_sections) {
    // A section with neither header nor lines is skipped, so an empty document gives empty text.
    if (section.header.empty() && section.lines.empty()) continue;
    if (!first) text += "\n";
    first = false;
    if (!section.header.empty()) text += section.header + "\n";
    for (auto& l : section.lines) text += l + "\n";
  }
  return text;
}

bool CIniDocument::Save(const std::string& path) const {
  plym::NamedLock lock(kLockName);
  return SaveUnlocked(path);
}

bool CIniDocument::SaveUnlocked(const std::string& path) const {
  std::lock_guard guard(m_mutex);
  return plym::WriteFileAtomically(path, ToText(), 0644, m_error);
}

std::string CIniDocument::LastError() const {
  std::lock_guard guard(m_mutex);
  return m_error;
}

bool CIniDocument::Update(const std::string& path, const std::function<void(CIniDocument&)>& change) {
  plym::NamedLock lock(kLockName);
  if (!LoadUnlocked(path, plym::Links::Refuse)) return false;
  // change runs without m_mutex held, because the GetValue and SetValue it calls take it and
  // std::mutex is not recursive.
  change(*this);
  return SaveUnlocked(path);
}

int CIniDocument::FindSection(const std::string& name) const {
  // Both sides are trimmed and compared without case, so "disc" finds a header "[Disc]  ".
  std::string wanted = plym::Trim("[" + name + "]");
  for (size_t i = 0; i < m_sections.size(); ++i)
    if (!m_sections[i].header.empty() && plym::EqualsNoCase(plym::Trim(m_sections[i].header), wanted)) return int(i);
  return -1;
}

int CIniDocument::FindKey(const Section& section, const std::string& key) {
  std::string prefix = key + "=";
  for (size_t i = 0; i < section.lines.size(); ++i)
    if (strncasecmp(section.lines[i].c_str(), prefix.c_str(), prefix.size()) == 0) return int(i);
  return -1;
}

std::string CIniDocument::GetValue(const std::string& section, const std::string& key,
                                   const std::string& def) const {
  std::lock_guard guard(m_mutex);
  int s = FindSection(section);
  if (s < 0) return def;
  int k = FindKey(m_sections[s], key);
  // The value starts after "key=" and the line is cut at kMaxLine characters in all: for key
  // "title" the value begins at offset 6 and reads at most 1017 characters.
  return k < 0 ? def : m_sections[s].lines[k].substr(key.size() + 1, kMaxLine - key.size() - 1);
}

int CIniDocument::GetValue(const std::string& section, const std::string& key, int def) const {
  // The "\x01" default marks an absent section or key, so an empty stored value still goes to
  // AtoiLike rather than giving def.
  std::string v = GetValue(section, key, std::string("\x01"));
  return v == "\x01" ? def : AtoiLike(v);
}

void CIniDocument::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard guard(m_mutex);
  int s = FindSection(section);
  if (s < 0) {
    // A missing section is appended at the end, with the name as given.
    m_sections.push_back({"[" + section + "]", {}});
    s = int(m_sections.size()) - 1;
  }
  std::string line = key + "=" + plym::CleanText(value);  // one line, whatever the value holds
  int k = FindKey(m_sections[s], key);
  // Only the first line with the key is replaced, and later lines with the same key stay. A new
  // key goes to the end of its section.
  if (k < 0)
    m_sections[s].lines.push_back(line);
  else
    m_sections[s].lines[k] = line;
}

void CIniDocument::SetValue(const std::string& section, const std::string& key, int value) {
  SetValue(section, key, std::to_string(value));
}

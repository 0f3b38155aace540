#include "core/IniFile.h"

#include <cstdlib>
#include <strings.h>
#include <unistd.h>

#include "core/AtomicFile.h"

namespace {

constexpr size_t kMaxValue = 1023;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool IsHeader(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  if (name) *name = Trim(t.substr(1, close - 1));
  return true;
}

// Splits "key=value"; false for lines without '=' (kept but never matched).
bool SplitKey(const std::string& line, std::string& key, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return !key.empty() && key[0] != ';';
}

}  // namespace

int AtoiLike(const std::string& text) { return std::atoi(text.c_str()); }

CIniFile::CIniFile(std::string path) { SetFileName(path); }

CIniFile::CIniFile(const CIniFile& other) {
  std::lock_guard lock(other.m_mutex);
  m_path = other.m_path;
  m_lines = other.m_lines;
  m_dirty = other.m_dirty;
}

CIniFile& CIniFile::operator=(const CIniFile& other) {
  if (this == &other) return *this;
  std::scoped_lock lock(m_mutex, other.m_mutex);
  m_path = other.m_path;
  m_lines = other.m_lines;
  m_dirty = other.m_dirty;
  return *this;
}

void CIniFile::SetFileName(const std::string& path) {
  {
    std::lock_guard lock(m_mutex);
    m_path = path;
  }
  Reload();
}

void CIniFile::Reload() {
  std::lock_guard lock(m_mutex);
  m_lines.clear();
  m_dirty = false;
  std::string text;
  if (m_path.empty() || !plym::ReadWholeFile(m_path, text)) return;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
}

std::string CIniFile::ToText() const {
  std::lock_guard lock(m_mutex);
  std::string out;
  for (auto& l : m_lines) {
    out += l;
    out += '\n';
  }
  return out;
}

bool CIniFile::Flush() {
  std::string text = ToText();
  std::lock_guard lock(m_mutex);
  if (!m_dirty && access(m_path.c_str(), F_OK) == 0) return true;
  if (m_path.empty()) return false;
  if (!plym::WriteFileAtomically(m_path, text, 0600)) return false;
  m_dirty = false;
  return true;
}

int CIniFile::FindSection(const std::string& section) const {
  std::string name;
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (IsHeader(m_lines[i], &name) && strcasecmp(name.c_str(), section.c_str()) == 0) return int(i);
  return -1;
}

int CIniFile::FindKey(int header, const std::string& key) const {
  std::string k, v;
  for (size_t i = size_t(header) + 1; i < m_lines.size(); ++i) {
    if (IsHeader(m_lines[i], nullptr)) break;
    if (SplitKey(m_lines[i], k, v) && strcasecmp(k.c_str(), key.c_str()) == 0) return int(i);
  }
  return -1;
}

bool CIniFile::HasPendingChanges() const {
  std::lock_guard lock(m_mutex);
  return m_dirty;
}

bool CIniFile::HasKey(const std::string& section, const std::string& key) const {
  std::lock_guard lock(m_mutex);
  int h = FindSection(section);
  return h >= 0 && FindKey(h, key) >= 0;
}

std::string CIniFile::GetValue(const std::string& section, const std::string& key,
                               const std::string& def) const {
  std::lock_guard lock(m_mutex);
  int h = FindSection(section);
  if (h < 0) return def.substr(0, kMaxValue);
  int i = FindKey(h, key);
  if (i < 0) return def.substr(0, kMaxValue);
  std::string k, v;
  SplitKey(m_lines[size_t(i)], k, v);
  return v.substr(0, kMaxValue);
}

int CIniFile::GetValue(const std::string& section, const std::string& key, int def) const {
  std::string v = GetValue(section, key, std::string());
  if (v.empty()) return def;
  return AtoiLike(v);
}

void CIniFile::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard lock(m_mutex);
  // A line break in a value would end the line and start a new key: it becomes a blank.
  std::string line = key + "=" + value;
  for (size_t i = key.size() + 1; i < line.size(); ++i)
    if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
  int h = FindSection(section);
  if (h < 0) {
    if (!m_lines.empty() && !m_lines.back().empty()) m_lines.emplace_back();
    m_lines.push_back("[" + section + "]");
    m_lines.push_back(line);
    m_dirty = true;
    return;
  }
  int i = FindKey(h, key);
  if (i >= 0) {
    if (m_lines[size_t(i)] != line) {
      m_lines[size_t(i)] = line;
      m_dirty = true;
    }
    return;
  }
  // Append after the section's last non-blank line.
  size_t end = size_t(h) + 1;
  while (end < m_lines.size() && !IsHeader(m_lines[end], nullptr)) ++end;
  size_t at = end;
  while (at > size_t(h) + 1 && Trim(m_lines[at - 1]).empty()) --at;
  m_lines.insert(m_lines.begin() + long(at), line);
  m_dirty = true;
}

void CIniFile::SetValue(const std::string& section, const std::string& key, int value) {
  SetValue(section, key, std::to_string(value));
}

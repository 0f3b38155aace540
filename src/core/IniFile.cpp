#include "core/IniFile.h"

#include <cstdlib>
#include <strings.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/NamedLock.h"
#include "core/TextClean.h"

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

// Index of the section header line, or -1.
int FindSection(const std::vector<std::string>& lines, const std::string& section) {
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i)
    if (IsHeader(lines[i], &name) && strcasecmp(name.c_str(), section.c_str()) == 0) return int(i);
  return -1;
}

// Index of the key line within the section whose header is at `header`, or -1.
int FindKey(const std::vector<std::string>& lines, int header, const std::string& key) {
  std::string k, v;
  for (size_t i = size_t(header) + 1; i < lines.size(); ++i) {
    if (IsHeader(lines[i], nullptr)) break;
    if (SplitKey(lines[i], k, v) && strcasecmp(k.c_str(), key.c_str()) == 0) return int(i);
  }
  return -1;
}

// Puts "key=value" into the section (appended to it, or a new section at the end); true when the
// lines changed.
bool PutLine(std::vector<std::string>& lines, const std::string& section, const std::string& key,
             const std::string& line) {
  int h = FindSection(lines, section);
  if (h < 0) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
    lines.push_back(line);
    return true;
  }
  int i = FindKey(lines, h, key);
  if (i >= 0) {
    if (lines[size_t(i)] == line) return false;
    lines[size_t(i)] = line;
    return true;
  }
  // Append after the section's last non-blank line.
  size_t end = size_t(h) + 1;
  while (end < lines.size() && !IsHeader(lines[end], nullptr)) ++end;
  size_t at = end;
  while (at > size_t(h) + 1 && Trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + long(at), line);
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

}  // namespace

int AtoiLike(const std::string& text) { return std::atoi(text.c_str()); }

CIniFile::CIniFile(std::string path) { SetFileName(path); }

CIniFile::CIniFile(const CIniFile& other) {
  std::lock_guard lock(other.m_mutex);
  m_path = other.m_path;
  m_lines = other.m_lines;
  m_changes = other.m_changes;
  m_lastError = other.m_lastError;
}

CIniFile& CIniFile::operator=(const CIniFile& other) {
  if (this == &other) return *this;
  std::scoped_lock lock(m_mutex, other.m_mutex);
  m_path = other.m_path;
  m_lines = other.m_lines;
  m_changes = other.m_changes;
  m_lastError = other.m_lastError;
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
  m_changes.clear();
  std::string text;
  if (m_path.empty() || !plym::ReadWholeFile(m_path, text)) return;
  m_lines = SplitLines(text);
}

std::string CIniFile::ToText() const {
  std::lock_guard lock(m_mutex);
  return JoinLines(m_lines);
}

std::string CIniFile::LastError() const {
  std::lock_guard lock(m_mutex);
  return m_lastError;
}

bool CIniFile::Flush() {
  std::lock_guard lock(m_mutex);
  if (m_path.empty()) {
    m_lastError = "no file name";
    return false;
  }
  plym::NamedLock fileLock(plym::FileLockName(m_path));
  std::vector<std::string> lines;
  std::string text;
  if (plym::ReadWholeFile(m_path, text)) {
    if (m_changes.empty()) return true;
    lines = SplitLines(text);
  } else if (access(m_path.c_str(), F_OK) == 0) {
    // There but unreadable (a directory, no permission): writing would replace what we cannot see.
    m_lastError = "not a readable file";
    return false;
  } else {
    lines = m_lines;  // a new file gets the whole document
  }
  for (const Change& c : m_changes) PutLine(lines, c.section, c.key, c.line);
  if (!plym::WriteFileAtomically(m_path, JoinLines(lines), 0600, m_lastError)) return false;
  m_changes.clear();
  return true;
}

bool CIniFile::HasPendingChanges() const {
  std::lock_guard lock(m_mutex);
  return !m_changes.empty();
}

bool CIniFile::HasKey(const std::string& section, const std::string& key) const {
  std::lock_guard lock(m_mutex);
  int h = FindSection(m_lines, section);
  return h >= 0 && FindKey(m_lines, h, key) >= 0;
}

std::string CIniFile::GetValue(const std::string& section, const std::string& key,
                               const std::string& def) const {
  std::lock_guard lock(m_mutex);
  int h = FindSection(m_lines, section);
  if (h < 0) return std::string(plym::Utf8Prefix(def, kMaxValue));
  int i = FindKey(m_lines, h, key);
  if (i < 0) return std::string(plym::Utf8Prefix(def, kMaxValue));
  std::string k, v;
  SplitKey(m_lines[size_t(i)], k, v);
  return std::string(plym::Utf8Prefix(v, kMaxValue));  // never half a character
}

int CIniFile::GetValue(const std::string& section, const std::string& key, int def) const {
  std::string v = GetValue(section, key, std::string());
  if (v.empty()) return def;
  return AtoiLike(v);
}

void CIniFile::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard lock(m_mutex);
  // One line whatever the value holds: a line break would end it and start a key of its own.
  std::string line = key + "=" + plym::CleanText(value);
  if (!PutLine(m_lines, section, key, line)) return;
  for (Change& c : m_changes)
    if (strcasecmp(c.section.c_str(), section.c_str()) == 0 && strcasecmp(c.key.c_str(), key.c_str()) == 0) {
      c.line = line;
      return;
    }
  m_changes.push_back({section, key, line});
}

void CIniFile::SetValue(const std::string& section, const std::string& key, int value) {
  SetValue(section, key, std::to_string(value));
}

#include "core/IniFile.h"

#include <cstdlib>
#include <string_view>
#include <strings.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/NamedLock.h"
#include "core/TextClean.h"

namespace {

constexpr size_t kMaxValue = 1023;
// Only this much of a line decides whether it is a section header or a key line: no real name is
// longer, and a lookup never reads a long line through.
constexpr size_t kMaxNameScan = 64u << 10;

std::string_view TrimView(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The line without its line end: LF and every CR before it (CR CR LF is one line end).
std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view Ending(std::string_view line) { return line.substr(Content(line).size()); }

bool IsHeader(std::string_view line, std::string_view* name) {
  std::string_view head = Content(line).substr(0, kMaxNameScan);
  size_t b = head.find_first_not_of(" \t");
  if (b == std::string_view::npos || head[b] != '[' || head.size() < b + 2) return false;
  size_t close = head.find(']', b);
  if (close == std::string_view::npos) return false;
  if (name) *name = TrimView(head.substr(b + 1, close - b - 1));
  return true;
}

// The key of a "key=value" line; false for lines without '=' and comments (kept but never matched).
bool KeyOf(std::string_view line, std::string_view& key) {
  std::string_view head = Content(line).substr(0, kMaxNameScan);
  size_t eq = head.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimView(head.substr(0, eq));
  return !key.empty() && key[0] != ';';
}

std::string_view ValueOf(std::string_view line) {
  std::string_view content = Content(line);
  return TrimView(content.substr(content.find('=') + 1));
}

bool SameName(std::string_view a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Index of the section header line, or -1.
int FindSection(const std::vector<std::string>& lines, const std::string& section) {
  std::string_view name;
  for (size_t i = 0; i < lines.size(); ++i)
    if (IsHeader(lines[i], &name) && SameName(name, section)) return int(i);
  return -1;
}

// Index of the key line within the section whose header is at `header`, or -1.
int FindKey(const std::vector<std::string>& lines, int header, const std::string& key) {
  std::string_view k;
  for (size_t i = size_t(header) + 1; i < lines.size(); ++i) {
    if (IsHeader(lines[i], nullptr)) break;
    if (KeyOf(lines[i], k) && SameName(k, key)) return int(i);
  }
  return -1;
}

// The line end new lines get: the file's first one (CR LF or LF), LF for a file without any.
std::string NewLineEnding(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (!l.empty() && l.back() == '\n') return l.size() >= 2 && l[l.size() - 2] == '\r' ? "\r\n" : "\n";
  return "\n";
}

// Inserts a new line (with the file's line end) at `at`; a line before it that ends the file
// without a line end gets one first.
void InsertLine(std::vector<std::string>& lines, size_t at, const std::string& content) {
  const std::string ending = NewLineEnding(lines);
  if (at > 0 && Ending(lines[at - 1]).empty()) lines[at - 1] += ending;
  lines.insert(lines.begin() + long(at), content + ending);
}

bool IsBlank(std::string_view line) { return TrimView(Content(line)).empty(); }

// Puts "key=value" into the section (appended to it, or a new section at the end); true when the
// lines changed. A replaced line keeps its own line end.
bool PutLine(std::vector<std::string>& lines, const std::string& section, const std::string& key,
             const std::string& content) {
  int h = FindSection(lines, section);
  if (h < 0) {
    if (!lines.empty() && !IsBlank(lines.back())) InsertLine(lines, lines.size(), "");
    InsertLine(lines, lines.size(), "[" + section + "]");
    InsertLine(lines, lines.size(), content);
    return true;
  }
  int i = FindKey(lines, h, key);
  if (i >= 0) {
    std::string& old = lines[size_t(i)];
    if (Content(old) == content) return false;
    old = content + std::string(Ending(old));
    return true;
  }
  // Append after the section's last non-blank line.
  size_t end = size_t(h) + 1;
  while (end < lines.size() && !IsHeader(lines[end], nullptr)) ++end;
  size_t at = end;
  while (at > size_t(h) + 1 && IsBlank(lines[at - 1])) --at;
  InsertLine(lines, at, content);
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& l : lines) size += l.size();
  std::string out;
  out.reserve(size);
  for (const std::string& l : lines) out += l;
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
  std::string path, text, error;
  bool read = false;
  {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
    m_changes.clear();
    path = m_path;
    read = !path.empty() && plym::ReadWholeFile(path, text, plym::kMaxTextFileBytes, &error);
    if (read) m_lines = SplitLines(text);
  }
  // A FIFO, a folder or a huge file in its place gives the defaults, and the user is told why.
  if (!read && !path.empty()) plym::ReportFileProblem(path, error, false);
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
  std::string text, error;
  if (plym::ReadWholeFile(m_path, text, plym::kMaxTextFileBytes, &error)) {
    if (m_changes.empty()) return true;
    lines = SplitLines(text);
  } else if (access(m_path.c_str(), F_OK) == 0) {
    // There but unreadable (a directory, a FIFO, no permission): writing would replace what we
    // cannot see.
    m_lastError = error;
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
  return std::string(plym::Utf8Prefix(ValueOf(m_lines[size_t(i)]), kMaxValue));  // never half a character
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

// An in-memory INI document of sections of raw key=value lines, used for CDPlayer.ini. Reads and
// writes are bracketed by the system-wide lock "MIVU_CPI", which other programs sharing the file
// take as well.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/AtomicFile.h"

class CIniDocument {
 public:
  // A missing file gives an empty document. False only when the file exists but cannot be read.
  // Everything is kept for the rewrite: lines before the first section, lines that are not
  // key=value, and long lines whole (a value reads at most 1023 characters of its line).
  bool Load(const std::string& path);
  // False when the file could not be written.
  bool Save(const std::string& path) const;
  // Load, change, Save as one step under the lock, so that two processes saving different discs
  // both keep their section. False when the file could not be read or written; a link there is
  // neither written through nor replaced.
  bool Update(const std::string& path, const std::function<void(CIniDocument&)>& change);

  std::string GetValue(const std::string& section, const std::string& key, const std::string& def) const;
  int GetValue(const std::string& section, const std::string& key, int def) const;
  void SetValue(const std::string& section, const std::string& key, const std::string& value);
  void SetValue(const std::string& section, const std::string& key, int value);

  bool HasSection(const std::string& section) const { return FindSection(section) >= 0; }
  // Why the last Load, Save or Update failed.
  std::string LastError() const;
  std::string ToText() const;

 private:
  struct Section {
    std::string header;
    std::vector<std::string> lines;
  };
  bool LoadUnlocked(const std::string& path, plym::Links links = plym::Links::Follow);
  bool SaveUnlocked(const std::string& path) const;
  int FindSection(const std::string& name) const;
  static int FindKey(const Section& section, const std::string& key);

  std::vector<Section> m_sections;  // a first section with an empty header holds the lines before any header
  mutable std::mutex m_mutex;
  mutable std::string m_error;  // under m_mutex
};

// INI file accessor with private-profile semantics.
//
// Sections and keys are matched without regard to case and the first match wins. Lines the
// accessor does not understand are kept as they are. Values are read up to 1023 characters.
// The file is held in memory: reads see the last Load/Reload, writes change memory and `Flush`
// writes the whole file at once (atomically, mode 0600).
#pragma once
#include <mutex>
#include <string>
#include <vector>

class CIniFile {
 public:
  CIniFile() = default;
  explicit CIniFile(std::string path);
  // Copies the document (the settings sheet keeps one to put back on Cancel).
  CIniFile(const CIniFile& other);
  CIniFile& operator=(const CIniFile& other);

  void SetFileName(const std::string& path);  // also reloads
  const std::string& GetFileName() const { return m_path; }

  // Reads the file again, dropping unflushed changes (a missing file gives an empty document).
  void Reload();
  // Writes the document if it changed since the last Load/Flush. False on a write failure.
  bool Flush();

  std::string GetValue(const std::string& section, const std::string& key, const std::string& def) const;
  int GetValue(const std::string& section, const std::string& key, int def) const;
  void SetValue(const std::string& section, const std::string& key, const std::string& value);
  void SetValue(const std::string& section, const std::string& key, int value);
  void SetValue(const std::string& section, const std::string& key, const char* value) {
    SetValue(section, key, std::string(value));
  }
  // True when SetValue changed the document since the last Load/Flush.
  bool HasPendingChanges() const;
  bool HasKey(const std::string& section, const std::string& key) const;

  // The document as text (what Flush writes).
  std::string ToText() const;

 private:
  // Index of the section header line, or -1.
  int FindSection(const std::string& section) const;
  // Index of the key line within the section starting at header index, or -1.
  int FindKey(int header, const std::string& key) const;

  std::string m_path;
  std::vector<std::string> m_lines;
  bool m_dirty = false;
  mutable std::mutex m_mutex;
};

// Decimal conversion with C atoi semantics ("abc" -> 0, "12x" -> 12).
int AtoiLike(const std::string& text);

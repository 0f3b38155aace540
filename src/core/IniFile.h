// INI file accessor with private-profile semantics.
//
// Sections and keys are matched without regard to case and the first match wins. Lines the
// accessor does not understand are kept as they are, byte for byte with their line ends (CR LF,
// LF, even CR CR LF), however long; a changed key line keeps its line end, new lines take the
// file's. Values are read up to 1023 characters. Only the first 64 KiB of a line decide what it is,
// so a lookup costs the same whatever the length of the lines (a settings file with a 10 MB line
// loads at once).
// The file is held in memory: reads see the last Load/Reload, writes change memory and `Flush`
// writes the file at once (atomically, mode 0600).
//
// Several processes share the file (the GUI, plym-cli commands, a second instance). `Flush` is a
// read-modify-write under the file's lock: it reads the file as it is now, applies just the keys
// this object changed since its last Load/Flush, and writes that. A key this process did not change
// is never written back with an old value, so no process loses another's change.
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
  // Writes this object's changes since the last Load/Flush into the file (creating it with the
  // document when it does not exist). False on a write failure; LastError() then says why, and the
  // changes stay pending for the next Flush.
  bool Flush();
  std::string LastError() const;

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
  struct Change {
    std::string section, key, line;
  };

  std::string m_path;
  std::vector<std::string> m_lines;  // the file as loaded (line ends included), with this object's changes applied
  std::vector<Change> m_changes;     // what Flush applies to the file as it is then
  std::string m_lastError;
  mutable std::mutex m_mutex;
};

// Decimal conversion with C atoi semantics ("abc" -> 0, "12x" -> 12).
int AtoiLike(const std::string& text);

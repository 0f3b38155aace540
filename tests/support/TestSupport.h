// Shared helpers for the tests: temporary folders, a private program directory, running programs.
#pragma once
#include <string>
#include <vector>

#include "core/Paths.h"

namespace plym::test {

// A fresh directory removed (with its contents) when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Portable mode on a fresh temporary folder for the test's lifetime.
class ScopedAppHome {
 public:
  ScopedAppHome();
  ~ScopedAppHome();
  const std::string& path() const { return m_dir.path(); }
  std::string operator/(const std::string& name) const { return m_dir / name; }

 private:
  ScopedTempDir m_dir;
  plym::AppFolders m_previous;
};

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program (argument vector, no shell) and collects its output. `input` goes to its stdin.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "");

// The build's bin folder (executables and modules) and the source tree.
std::string BinDir();
std::string SourceDir();
// True when a program is on PATH.
bool HaveProgram(const std::string& name);

// True once the process has ended (a zombie counts as ended), waiting up to two seconds: a killed
// process takes a moment to go.
bool ProcessGone(int pid);

std::string ReadFile(const std::string& path);
// The names in a folder ("." and ".." left out), sorted; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& dir);
// Every entry below a folder, sub-folders included, as paths relative to it, sorted; empty when
// the folder does not exist.
std::vector<std::string> FilesBelow(const std::string& dir);
void WriteFile(const std::string& path, const std::string& content);

// The MusicBrainz disc ID as its published description computes it, hashed by the sha1sum and
// base64 programs: first and last track number, the lead-out and the offsets of tracks first..last
// (all in disc time).
std::string ReferenceMusicBrainzId(int first, int last, int leadOut, const std::vector<int>& offsets);

}  // namespace plym::test

// System-wide named locks ("MIVULOG", "MIVU_CPI", "MIVUPLRI") as flock on a lock file in
// $XDG_RUNTIME_DIR/plym/ (fallback /tmp/plym-<uid>/).
#pragma once
#include <string>

namespace plym {

// The lock file path for a name (folder created on demand).
std::string NamedLockPath(const std::string& name);

// The lock name that guards one file's read-modify-write: the same for every spelling of its path
// (relative or absolute, through symbolic links to its folder), so every process that changes the
// file agrees on it.
std::string FileLockName(const std::string& path);

// Holds the named lock for its lifetime, waiting as long as it takes. If the lock file cannot be
// opened the guard holds nothing (tracing and INI access still work, just unguarded).
class NamedLock {
 public:
  explicit NamedLock(const std::string& name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  int m_fd = -1;
};

// Tries to take the lock without waiting; the returned descriptor (>= 0) holds it until closed.
// Returns -1 when another holder has it. Used for the single-instance check.
int TryHoldNamedLock(const std::string& name);

}  // namespace plym

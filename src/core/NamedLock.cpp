/*
 * Provides cross-process exclusion through flock on one lock file per name. NamedLock waits for
 * the lock and holds it until destruction, while TryHoldNamedLock tries once and hands the
 * descriptor to its caller. FileLockName hashes a resolved file path into a fixed-length name.
 */
#include "core/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/Paths.h"

namespace plym {

std::string NamedLockPath(const std::string& name) {
  std::string dir;
  // The runtime folder is used only when the variable is non-empty and names a directory; the
  // fallback includes the user id, so users never share lock files.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && IsDirectory(run))
    dir = std::string(run) + "/plym";
  else
    dir = "/tmp/plym-" + std::to_string(getuid());
  CreateDirectories(dir);
  return dir + "/" + name + ".lock";
}

std::string FileLockName(const std::string& path) {
  // The folder resolved (it exists when the file is written), the file name as given.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (char* real = realpath(dir.c_str(), nullptr)) {
    dir = real;
    std::free(real);
  }
  const std::string full = dir + "/" + base;
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : full) hash = (hash ^ c) * 1099511628211ULL;
  char name[32];
  std::snprintf(name, sizeof name, "file-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

NamedLock::NamedLock(const std::string& name) {
  m_fd = open(NamedLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd >= 0) {
    // Only an interrupted wait is retried.
    while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

NamedLock::~NamedLock() {
  if (m_fd >= 0) close(m_fd);  // closing releases the flock
}

int TryHoldNamedLock(const std::string& name) {
  int fd = open(NamedLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace plym

#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plym {

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
  std::string error;
  return WriteFileAtomically(path, content, mode, error);
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode, std::string& error) {
  std::string tmp = path + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  fchmod(fd, mode);
  const char* p = content.data();
  size_t left = content.size();
  int failure = 0;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;  // EFBIG under a file-size limit (SIGXFSZ ignored), ENOSPC on a full disk
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!failure && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && !failure) failure = errno;
  if (!failure && rename(tmp.c_str(), path.c_str()) != 0) failure = errno;
  if (!failure) return true;
  unlink(tmp.c_str());
  error = std::strerror(failure);
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& content, size_t maxBytes) {
  // Non-blocking open: a FIFO planted in place of the file must not hang the program.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
    close(fd);
    return false;
  }
  std::string text;
  text.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + size_t(n) > maxBytes) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  close(fd);
  content = std::move(text);
  return true;
}

}  // namespace plym

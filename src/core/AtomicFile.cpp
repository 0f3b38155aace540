/*
 * File access that bounds what it reads and only hands out descriptors and streams of regular
 * files. Each open goes through KeepRegular, which checks the opened descriptor's type and size,
 * closes it on refusal and leaves a reason text for the caller. The stream openers wrap those
 * descriptors with fdopen. Whole-file saves go to a temporary file beside the target, are synced
 * and then renamed over it, so the name holds either the old or the new content. Reasons become
 * user messages through FileProblemText and ReportFileProblem.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Language.h"
#include "core/UserInterface.h"

namespace plym {

namespace {

constexpr const char* kLinkRefused = "is a symbolic link; it is not written through";

// A null error pointer means the caller does not want the reason.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

// Maps the file type in a stat mode to the reason shown after the path; any type not listed gets
// the generic text.
std::string NotRegularReason(unsigned mode) {
  if (S_ISDIR(mode)) return "is a directory, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

namespace {

std::string SizeText(size_t bytes) {
  // At one MiB and above, whole MiB rounded down, so 3,500,000 bytes shows as "3 MiB"; below that,
  // the exact byte count.
  if (bytes >= (1u << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The descriptor of a regular file, back in blocking mode; -1 (closed) with the reason otherwise.
int KeepRegular(int fd, size_t maxBytes, std::string* error) {
  // fstat on the open descriptor checks the very file that was opened, even if the name is
  // replaced in the meantime.
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    SetError(error, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    SetError(error, NotRegularReason(st.st_mode));
  } else if (uint64_t(st.st_size) > maxBytes) {
    SetError(error, "is larger than " + SizeText(maxBytes) + ", too large to be one of our files");
  } else {
    int flags = fcntl(fd, F_GETFL);
    // From here on, the descriptor is read and written with ordinary blocking calls.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  // Each refusal closes the descriptor, so callers only ever see -1 and never own a refused file.
  close(fd);
  return -1;
}

bool WriteAll(int fd, const char* p, size_t n, int& failure) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    // A write interrupted by a signal is retried. Partial writes move the pointer on and loop
    // until everything is written.
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as EIO, so the loop cannot spin without progress.
    if (w <= 0) {
      failure = w < 0 ? errno : EIO;  // EFBIG under a file-size limit, ENOSPC on a full disk
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
  // The reason is discarded.
  std::string error;
  return WriteFileAtomically(path, content, mode, error);
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode, std::string& error) {
  // A directory there would only fail at the rename, after the data went to disk.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = NotRegularReason(st.st_mode);
    return false;
  }
  // The temporary file sits beside the target, so the rename stays within one file system and
  // replaces the name in a single step.
  std::string tmp = path + ".tmpXXXXXX";
  // mkstemp fills in the X's and creates the file exclusively, so no existing file is reused.
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp alone creates the file readable and writable by its owner only, hence the requested
  // mode is set here.
  fchmod(fd, mode);
  int failure = 0;
  WriteAll(fd, content.data(), content.size(), failure);
  // The data reaches the disk before the rename, so after a crash the name points to either the
  // old file or the complete new one. Each later step is skipped once a failure has been recorded.
  if (!failure && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && !failure) failure = errno;
  // rename() replaces whatever the name is (a link included) and never writes through it.
  if (!failure && rename(tmp.c_str(), path.c_str()) != 0) failure = errno;
  if (!failure) return true;
  // Any failure removes the temporary file and leaves the target untouched.
  unlink(tmp.c_str());
  error = std::strerror(failure);
  return false;
}

int OpenForReading(const std::string& path, size_t maxBytes, std::string* error, Links links) {
  // Non-blocking open: a FIFO planted in place of the file must not hang the program.
  const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow);
  if (fd < 0) {
    SetError(error, noFollow && errno == ELOOP ? "is a symbolic link; it is not followed" : std::strerror(errno));
    return -1;
  }
  return KeepRegular(fd, maxBytes, error);
}

namespace {

int OpenForWritingWith(const std::string& path, int how, unsigned mode, std::string* error, size_t maxBytes) {
  // Writing never follows a link in the last path part, and O_NONBLOCK keeps a FIFO without a
  // reader from hanging the open.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | how | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    struct stat st {};
    // Failures are sorted in this order: a link first, then another non-regular type, then the
    // plain system error.
    if (errno == ELOOP || (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
      SetError(error, kLinkRefused);
    else if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      SetError(error, NotRegularReason(st.st_mode));  // a FIFO without a reader gives ENXIO
    else
      SetError(error, std::strerror(errno));
    return -1;
  }
  return KeepRegular(fd, maxBytes, error);
}

FILE* Stream(int fd, const char* how, std::string* error) {
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor; on failure the descriptor is closed here.
  FILE* f = fdopen(fd, how);
  if (!f) {
    SetError(error, std::strerror(errno));
    close(fd);
  }
  return f;
}

}  // namespace

int OpenForAppending(const std::string& path, unsigned mode, std::string* error, size_t maxBytes) {
  return OpenForWritingWith(path, O_APPEND, mode, error, maxBytes);
}

int OpenForWriting(const std::string& path, unsigned mode, std::string* error) {
  // SIZE_MAX sets no real limit; the open truncates the file anyway.
  return OpenForWritingWith(path, O_TRUNC, mode, error, SIZE_MAX);
}

FILE* OpenStreamForReading(const std::string& path, size_t maxBytes, std::string* error) {
  return Stream(OpenForReading(path, maxBytes, error), "rb", error);
}

FILE* OpenStreamForAppending(const std::string& path, unsigned mode, std::string* error) {
  return Stream(OpenForAppending(path, mode, error), "ab", error);
}

FILE* OpenStreamForWriting(const std::string& path, unsigned mode, std::string* error) {
  return Stream(OpenForWriting(path, mode, error), "wb", error);
}

bool ReadWholeFile(const std::string& path, std::string& content, size_t maxBytes, std::string* error,
                   Links links) {
  int fd = OpenForReading(path, maxBytes, error, links);
  if (fd < 0) return false;
  std::string text;
  struct stat st {};
  // The reservation is a guess from the size at open; the loop below still bounds what is taken.
  if (fstat(fd, &st) == 0) text.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The running total is checked after every read. With a 1 MiB limit, a file that passed the
    // check at exactly 1 MiB and then grew fails once the extra bytes arrive.
    if (n < 0 || text.size() + size_t(n) > maxBytes) {  // a file that grows while we read
      SetError(error, n < 0 ? std::strerror(errno) : "is larger than " + SizeText(maxBytes));
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  close(fd);
  // content changes only on success; on failure the caller's string is left as it was.
  content = std::move(text);
  return true;
}

bool AppendToFile(const std::string& path, const std::string& text, unsigned mode, std::string* error,
                  size_t maxBytes) {
  int fd = OpenForAppending(path, mode, error, maxBytes);
  if (fd < 0) return false;
  int failure = 0;
  // Appends are not synced, unlike whole-file saves; a failing close still counts as a failure.
  WriteAll(fd, text.data(), text.size(), failure);
  if (close(fd) != 0 && !failure) failure = errno;
  if (failure) SetError(error, std::strerror(failure));
  return failure == 0;
}

bool PathTaken(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling symbolic link counts as taken too.
  return lstat(path.c_str(), &st) == 0;
}

std::string FileProblemText(const std::string& path, const std::string& reason, bool writing) {
  // The message text depends on the direction, and a non-empty reason is added after ": ".
  return FormatString(writing ? 3403 : 3402, path.c_str()) + (reason.empty() ? "" : ": " + reason);
}

void ReportFileProblem(const std::string& path, const std::string& reason, bool writing) {
  // A read problem on a path that does not exist reports nothing, so a missing file stays silent;
  // a write problem is always reported.
  if (!writing && !PathTaken(path)) return;
  UI().ShowMessage(FileProblemText(path, reason, writing), MessageKind::Warning);
}

}  // namespace plym

/*
 * Serves a web reply from a kept copy when that copy is less than a day old and from the server
 * otherwise. It falls back to an older copy when the server gives no usable answer. The caller
 * decides whether a fetched reply gets kept.
 */
#include "metadata/CachedReply.h"

#include <sys/stat.h>

#include <ctime>

#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "metadata/HttpGet.h"

namespace {

constexpr time_t kFreshSeconds = 24 * 60 * 60;

// Age of a kept copy in seconds, or -1 when there is none.
long long AgeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // The age comes from the modification time; a time in the future gives a negative age, which
  // callers treat as no copy.
  return (long long)(std::time(nullptr) - st.st_mtime);
}

}  // namespace

bool ReadReplyCopy(const std::string& path, size_t cap, std::string& bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > cap) return false;
  return plym::ReadWholeFile(path, bytes);
}

CachedReply FetchWithCopy(const std::string& url, const std::string& copy, size_t maxBytes,
                          const std::atomic<bool>* cancel) {
  CachedReply result;
  const long long age = AgeOf(copy);
  if (age >= 0 && age < kFreshSeconds && ReadReplyCopy(copy, maxBytes, result.bytes)) {
    result.kind = CachedReply::Copy;
    result.note = " (kept copy)";
    return result;
  }
  HttpRequest request;
  request.url = url;
  request.maxBytes = maxBytes;
  request.cancel = cancel;
  HttpReply reply = HttpGet(request);
  // A 404 is a definite answer, so no older copy is used.
  if (reply.status == 404) {
    result.kind = CachedReply::NotFound;
    return result;
  }
  if (reply.status == 200) {
    result.kind = CachedReply::Fetched;
    result.bytes = std::move(reply.body);
    return result;
  }
  result.why = reply.status ? "the server answered " + std::to_string(reply.status) : reply.error;
  // Example: a copy 90000 seconds old and a 503 reply give StaleCopy with a note that names 503;
  // with no copy the kind stays Failed.
  if (age >= 0 && ReadReplyCopy(copy, maxBytes, result.bytes)) {
    result.kind = CachedReply::StaleCopy;
    result.note = " (kept copy; the server could not be asked: " + result.why + ")";
  }
  return result;
}

void KeepReplyCopy(const std::string& copy, const std::string& bytes) {
  const std::string dir = copy.substr(0, copy.rfind('/'));
  // The copy is written only when the folder exists or can be made; a failure leaves no copy and
  // is not reported.
  if (plym::CreateDirectories(dir)) plym::WriteFileAtomically(copy, bytes, 0644);
}

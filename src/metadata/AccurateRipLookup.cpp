#include "metadata/AccurateRipLookup.h"

#include <sys/stat.h>

#include <ctime>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "metadata/HttpGet.h"

namespace {

constexpr size_t kMaxDbarBytes = 1024 * 1024;          // a disc's reply holds a few hundred chunks at most
constexpr size_t kMaxOffsetListBytes = 4 * 1024 * 1024;
constexpr time_t kFreshSeconds = 24 * 60 * 60;

// Age of a kept copy in seconds, or -1 when there is none.
long long AgeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return (long long)(std::time(nullptr) - st.st_mtime);
}

std::string BaseUrl() {
  std::string base = Config().AccurateRipServer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

bool ReadCopy(const std::string& path, size_t cap, std::string& bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > cap) return false;
  return plym::ReadWholeFile(path, bytes);
}

void KeepCopy(const std::string& path, const std::string& bytes) {
  std::string dir = path.substr(0, path.rfind('/'));
  if (plym::CreateDirectories(dir)) plym::WriteFileAtomically(path, bytes, 0644);
}

}  // namespace

std::string AccurateRipCacheDir() { return plym::WithTrailingSlash(plym::GetCacheDir()) + "AccurateRip/"; }

AccurateRipLookupResult LookupAccurateRip(const AccurateRipDiscIds& ids, const std::atomic<bool>* cancel) {
  AccurateRipLookupResult result;
  const std::string relative = AccurateRipDbarPath(ids);
  const std::string copy = AccurateRipCacheDir() + relative;
  const long long age = AgeOf(copy);
  std::string bytes, note;
  if (age >= 0 && age < kFreshSeconds && ReadCopy(copy, kMaxDbarBytes, bytes)) {
    note = " (kept copy)";
  } else {
    HttpRequest request;
    request.url = BaseUrl() + "/" + relative;
    request.maxBytes = kMaxDbarBytes;
    request.cancel = cancel;
    HttpReply reply = HttpGet(request);
    if (reply.status == 404) {
      result.status = AccurateRipLookupResult::NotInDatabase;
      result.message = "disc not in the AccurateRip database";
      return result;
    }
    if (reply.status == 200) {
      bytes = std::move(reply.body);
    } else {
      std::string why = reply.status ? "the server answered " + std::to_string(reply.status) : reply.error;
      if (age < 0 || !ReadCopy(copy, kMaxDbarBytes, bytes)) {
        result.message = "AccurateRip database not reachable: " + why;
        return result;
      }
      note = " (kept copy; the server could not be asked: " + why + ")";
    }
  }
  std::string error;
  auto parsed = ParseDbar(bytes, error);
  if (!parsed) {
    result.message = "AccurateRip reply not usable: " + error;
    return result;
  }
  if (note.empty()) KeepCopy(copy, bytes);
  result.submissions = std::move(*parsed);
  result.status = AccurateRipLookupResult::Found;
  result.message = "found " + std::to_string(result.submissions.size()) + " submission" +
                   (result.submissions.size() == 1 ? "" : "s") + " in the AccurateRip database" + note;
  return result;
}

std::string TrackVerdictText(const AccurateRipLookupResult& lookup, const AccurateRipVerdict& verdict) {
  return lookup.status == AccurateRipLookupResult::Failed ? "not checked" : VerdictText(verdict);
}

std::vector<DriveOffset> DriveOffsetList(std::string& error, const std::atomic<bool>* cancel) {
  const std::string copy = AccurateRipCacheDir() + "DriveOffsets.bin";
  std::string bytes;
  if (!ReadCopy(copy, kMaxOffsetListBytes, bytes)) {
    HttpRequest request;
    request.url = BaseUrl() + "/DriveOffsets.bin";
    request.maxBytes = kMaxOffsetListBytes;
    request.cancel = cancel;
    HttpReply reply = HttpGet(request);
    if (reply.status != 200) {
      error = "drive offset list not reachable: " +
              (reply.status ? "the server answered " + std::to_string(reply.status) : reply.error);
      return {};
    }
    bytes = std::move(reply.body);
    auto list = ParseDriveOffsets(bytes, error);
    if (!list) return {};
    KeepCopy(copy, bytes);
    return *list;
  }
  auto list = ParseDriveOffsets(bytes, error);
  return list ? *list : std::vector<DriveOffset>{};
}

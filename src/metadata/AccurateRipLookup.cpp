/*
 * Fetches a disc's dBAR reply and the drive offset list from the configured AccurateRip server and
 * keeps copies of them under the cache folder. The dBAR reply goes through FetchWithCopy and is
 * kept only after ParseDbar accepts it. The drive offset list is read from its kept copy whenever
 * one exists and is fetched only when none does.
 */
#include "metadata/AccurateRipLookup.h"

#include "core/Config.h"
#include "core/Paths.h"
#include "metadata/CachedReply.h"
#include "metadata/HttpGet.h"

namespace {

constexpr size_t kMaxDbarBytes = 1024 * 1024;          // a disc's reply holds a few hundred chunks at most
constexpr size_t kMaxOffsetListBytes = 4 * 1024 * 1024;

// Trailing slashes are dropped so that joining with "/" gives exactly one.
std::string BaseUrl() {
  std::string base = Config().AccurateRipServer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string AccurateRipCacheDir() { return plym::WithTrailingSlash(plym::GetCacheDir()) + "AccurateRip/"; }

AccurateRipLookupResult LookupAccurateRip(const AccurateRipDiscIds& ids, const std::atomic<bool>* cancel) {
  AccurateRipLookupResult result;
  const std::string relative = AccurateRipDbarPath(ids);
  // The copy's path mirrors the server path, so each disc's reply has a file of its own.
  const std::string copy = AccurateRipCacheDir() + relative;
  CachedReply reply = FetchWithCopy(BaseUrl() + "/" + relative, copy, kMaxDbarBytes, cancel);
  if (reply.kind == CachedReply::NotFound) {
    result.status = AccurateRipLookupResult::NotInDatabase;
    result.message = "disc not in the AccurateRip database";
    return result;
  }
  // The status stays Failed, its default.
  if (reply.kind == CachedReply::Failed) {
    result.message = "AccurateRip database not reachable: " + reply.why;
    return result;
  }
  std::string error;
  auto parsed = ParseDbar(reply.bytes, error);
  if (!parsed) {
    result.message = "AccurateRip reply not usable: " + error;
    return result;
  }
  // Only a fresh download is written; a kept copy is already on disk, and a reply that does not
  // parse has already returned.
  if (reply.kind == CachedReply::Fetched) KeepReplyCopy(copy, reply.bytes);
  result.submissions = std::move(*parsed);
  result.status = AccurateRipLookupResult::Found;
  result.message = "found " + std::to_string(result.submissions.size()) + " submission" +
                   (result.submissions.size() == 1 ? "" : "s") + " in the AccurateRip database" + reply.note;
  return result;
}

std::string TrackVerdictText(const AccurateRipLookupResult& lookup, const AccurateRipVerdict& verdict) {
  return lookup.status == AccurateRipLookupResult::Failed ? "not checked" : VerdictText(verdict);
}

std::vector<DriveOffset> DriveOffsetList(std::string& error, const std::atomic<bool>* cancel) {
  const std::string copy = AccurateRipCacheDir() + "DriveOffsets.bin";
  std::string bytes;
  // A kept list is used whatever its age; if it does not parse, the result is empty with the error
  // set and the server is not asked.
  if (!ReadReplyCopy(copy, kMaxOffsetListBytes, bytes)) {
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
    KeepReplyCopy(copy, bytes);
    return *list;
  }
  auto list = ParseDriveOffsets(bytes, error);
  return list ? *list : std::vector<DriveOffset>{};
}

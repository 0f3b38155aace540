/*
 * Looks a TOC string up on the configured CTDB server through FetchWithCopy, which pairs the
 * request with a copy file in the CTDB cache folder. It parses the reply with ParseCtdbReply and
 * reports the outcome as a CtdbLookupResult with a message. A freshly fetched reply is written to
 * its copy only after it parses.
 */
#include "metadata/CtdbLookup.h"

#include "core/Config.h"
#include "metadata/AccurateRipLookup.h"
#include "metadata/CachedReply.h"

namespace {

// Replies over 2 MiB are refused.
constexpr size_t kMaxReplyBytes = 2 * 1024 * 1024;

}  // namespace

std::string CtdbCacheDir() {
  std::string dir = AccurateRipCacheDir();  // ".../AccurateRip/"
  // The trailing '/' is removed so that rfind finds the parent: ".../AccurateRip/" becomes
  // ".../CTDB/".
  dir.pop_back();
  return dir.substr(0, dir.rfind('/') + 1) + "CTDB/";
}

CtdbLookupResult LookupCtdb(const std::string& toc, const std::atomic<bool>* cancel) {
  CtdbLookupResult result;
  std::string base = Config().CTDBServer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The TOC string holds digits, ':' and '-' only: nothing to escape, and a safe file name once
  // the ':' are gone.
  std::string name = toc;
  // "150:20000:-30000" names the copy "150_20000_-30000.xml".
  for (char& c : name)
    if (c == ':') c = '_';
  const std::string copy = CtdbCacheDir() + name + ".xml";
  const CachedReply reply = FetchWithCopy(base + "/lookup2.php?version=3&ctdb=1&toc=" + toc, copy, kMaxReplyBytes, cancel);
  // The server's not-found answer and a reply without records both mean NotInDatabase; `status`
  // keeps its default Failed on the error paths below.
  if (reply.kind == CachedReply::NotFound) {
    result.status = CtdbLookupResult::NotInDatabase;
    result.message = "disc not in the CUETools database";
    return result;
  }
  if (reply.kind == CachedReply::Failed) {
    result.message = "CUETools database not reachable: " + reply.why;
    return result;
  }
  std::string error;
  auto parsed = ParseCtdbReply(reply.bytes, error);
  if (!parsed) {
    result.message = "CUETools database reply not usable: " + error;
    return result;
  }
  // Only a reply that parsed is kept, so an unusable download never replaces the copy.
  if (reply.kind == CachedReply::Fetched) KeepReplyCopy(copy, reply.bytes);
  result.entries = std::move(*parsed);
  if (result.entries.empty()) {
    result.status = CtdbLookupResult::NotInDatabase;
    result.message = "disc not in the CUETools database" + reply.note;
    return result;
  }
  result.status = CtdbLookupResult::Found;
  result.message = "found " + std::to_string(result.entries.size()) + " record" + (result.entries.size() == 1 ? "" : "s") +
                   " in the CUETools database" + reply.note;
  return result;
}

std::string CtdbVerdictTextOf(const CtdbLookupResult& lookup, const CtdbVerdict& verdict) {
  // NotInDatabase still goes through CtdbVerdictText, which gives "not present" for an empty
  // record list.
  return lookup.status == CtdbLookupResult::Failed ? "not checked" : CtdbVerdictText(verdict);
}

/*
 * Turns the album's table of contents into a MusicBrainz disc ID with libdiscid, asks the web
 * service's discid resource for that ID, and copies the first release's title, artist and track
 * names into the album. Lookup paces every request through one process-wide one-second gate and
 * retries a 503 once. Each path that returns false goes through Fail, which records an outcome and
 * a sentence for the user. Parsing runs through CopyAllResults on a copy of the album, so the
 * album changes only when CopyRelease reaches its end without a missing value or a JSON exception.
 */
#include "metadata/MusicBrainz.h"

#include <discid/discid.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/Config.h"
#include "core/Trace.h"
#include "disc/CDInfo.h"
#include "metadata/HttpGet.h"
#include "metadata/TcpConnection.h"

namespace {

using nlohmann::json;

constexpr const char* kMultipleArtists = "Multiple artists CD";
// The reply size limit handed to HttpGet as maxBytes, 4 MiB.
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
// HTTP 503 is the only status that Lookup asks about a second time; a 429 is not retried.
constexpr long kBusy = 503;
// Disc time between an Enhanced CD's last audio track's end and its data track: the first
// session's lead-out and the second session's lead-in and pregap.
constexpr int kDataSessionGap = 11400;

// The service asks clients for at most one request per second.
void WaitForRateLimit() {
  // These are static, so all lookups in the process share one gate. The lock is held while
  // sleeping, so two concurrent lookups are spaced a second apart rather than waking together.
  static std::mutex mutex;
  static std::chrono::steady_clock::time_point last{};
  std::lock_guard lock(mutex);
  auto next = last + std::chrono::seconds(1);
  auto now = std::chrono::steady_clock::now();
  // A default time point has a zero count, which marks that no request was made yet, so the first
  // call does not wait.
  if (last.time_since_epoch().count() != 0 && now < next) std::this_thread::sleep_until(next);
  // Read after the sleep, so the next second counts from when this request actually goes out.
  last = std::chrono::steady_clock::now();
}

// Empty when the key is absent or holds a non-string, so callers test for empty instead of
// catching exceptions.
std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Artist identifiers and the credited name of an artist-credit array; false when absent.
bool Credit(const json& owner, std::string& ids, std::string& name) {
  // Example: parts {artist id "a" name "A", joinphrase " & "} and {artist id "b" name "B"} give
  // ids "a;b;" and name "A & B". Any part without an artist object or an id fails the whole
  // credit.
  auto it = owner.find("artist-credit");
  if (it == owner.end() || !it->is_array() || it->empty()) return false;
  ids.clear();
  name.clear();
  for (const json& part : *it) {
    if (!part.is_object()) return false;
    auto artist = part.find("artist");
    if (artist == part.end() || !artist->is_object()) return false;
    const std::string id = Text(*artist, "id");
    if (id.empty()) return false;
    ids += id + ";";
    std::string credited = Text(part, "name");
    name += (credited.empty() ? Text(*artist, "name") : credited) + Text(part, "joinphrase");
  }
  return true;
}

// A track's credit: its own, else its recording's.
bool TrackCredit(const json& track, std::string& ids, std::string& name) {
  // Credit clears ids and name before walking the parts, so a half-filled own credit is replaced
  // when the recording's credit is used.
  if (Credit(track, ids, name)) return true;
  auto rec = track.find("recording");
  return rec != track.end() && rec->is_object() && Credit(*rec, ids, name);
}

}  // namespace

std::string MusicBrainzDiscId(const CDInfo& album) {
  const int entries = album.GetNumTracks();
  // Returns empty for no tracks or more than kMaxTracks. The offsets array below has 100 slots
  // indexed by track number, with slot 0 holding the lead-out.
  if (entries <= 0 || entries > kMaxTracks) return "";
  int lastIndex = entries - 1;
  while (lastIndex > 0 && (album.GetFlags(lastIndex) & kTocDataFlag)) --lastIndex;
  const int first = album.GetTrack(0), last = album.GetTrack(lastIndex);
  int offsets[100] = {};
  // With no data track dropped, the lead-out is the table's lead-out entry. Otherwise it is the
  // first dropped data track's start less kDataSessionGap. Both are moved into disc time by
  // kLeadInSectors.
  offsets[0] = lastIndex == entries - 1
                   ? int(album.GetTocEntry(entries).dwStartSector) + kLeadInSectors
                   : int(album.GetTocEntry(lastIndex + 1).dwStartSector) + kLeadInSectors - kDataSessionGap;
  for (int i = 0; i <= lastIndex; ++i) {
    const int track = album.GetTrack(i);
    // Track numbers must run on from the first without gaps and stay within 1..kMaxTracks; for
    // example, 1, 2, 4 gives an empty ID.
    if (track != first + i || track < 1 || track > kMaxTracks) return "";
    offsets[track] = int(album.GetTocEntry(i).dwStartSector) + kLeadInSectors;
  }
  DiscId* disc = discid_new();
  std::string id;
  // id stays empty when libdiscid cannot allocate or rejects the offsets.
  if (disc && discid_put(disc, first, last, offsets)) id = discid_get_id(disc);
  if (disc) discid_free(disc);
  return id;
}

bool CMusicBrainz::GenerateId(std::string& id) const {
  id = MusicBrainzDiscId(*m_album);
  // True only for a non-empty ID.
  return !id.empty();
}

// Returns false so that failure paths can be written as return Fail(...).
bool CMusicBrainz::Fail(MusicBrainzOutcome outcome, const std::string& problem) {
  m_outcome = outcome;
  m_problem = problem;
  return false;
}

bool CMusicBrainz::Lookup(CCancelToken* cancel) {
  // Reset first, so a reused object does not report a previous lookup's failure.
  m_outcome = MusicBrainzOutcome::Found;
  m_problem.clear();
  std::string id;
  GenerateId(id);
  std::string base = Config().MusicBrainzServer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  HttpRequest request;
  request.url = base + "/ws/2/discid/" + id + "?inc=recordings+artist-credits&fmt=json";
  request.accept = "application/json";
  request.maxBytes = kMaxReplyBytes;
  request.cancel = cancel ? cancel->Flag() : nullptr;
  // One deadline covers both attempts and is at least two seconds: a time-out of 10 gives 11
  // seconds, and 0 gives 2.
  request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(Config().CDBBTimeOut, 1) + 1);
  HttpReply reply;
  // Two attempts at most. Only a 503 leads to the second, which first waits out the rate gate.
  for (int attempt = 0; attempt < 2; ++attempt) {
    WaitForRateLimit();  // also the pause before asking a busy service again
    if (cancel && cancel->IsCancelled()) return Fail(MusicBrainzOutcome::Cancelled, "The MusicBrainz lookup was cancelled.");
    reply = HttpGet(request);
    if (reply.status != kBusy) break;
  }
  // Checked again after the request, so a cancelled request is reported as Cancelled whatever
  // status it came back with.
  if (cancel && cancel->IsCancelled()) return Fail(MusicBrainzOutcome::Cancelled, "The MusicBrainz lookup was cancelled.");
  switch (reply.status) {
    // Status 0 means no HTTP answer came; reply.error carries HttpGet's reason.
    case 0:
      return Fail(MusicBrainzOutcome::NoConnection, "MusicBrainz could not be asked: " + reply.error + ".");
    case 200:
      break;
    case 404:
      return Fail(MusicBrainzOutcome::NotFound, "The disc was not found in MusicBrainz.");
    case 429:
    case kBusy:
      return Fail(MusicBrainzOutcome::RateLimited, "MusicBrainz is busy (HTTP " + std::to_string(reply.status) +
                                                        ", also when asked again); try again later.");
    default:
      return Fail(MusicBrainzOutcome::BadReply, "MusicBrainz answered with HTTP status " + std::to_string(reply.status) + ".");
  }
  if (CopyAllResults(reply.body, id)) return true;
  // Parsed again, without exceptions, only to choose the failure. An empty releases array is
  // NotFound; unparsable text or a release lacking values is BadReply.
  const json parsed = json::parse(reply.body, nullptr, false);
  auto releases = parsed.is_object() ? parsed.find("releases") : parsed.end();
  if (parsed.is_object() && releases != parsed.end() && releases->is_array() && releases->empty())
    return Fail(MusicBrainzOutcome::NotFound, "The disc was not found in MusicBrainz.");
  return Fail(MusicBrainzOutcome::BadReply, parsed.is_discarded() ? "MusicBrainz sent a reply that is not JSON."
                                                                   : "MusicBrainz sent a release without the values it needs.");
}

bool CMusicBrainz::CopyAllResults(const std::string& text, const std::string& discId) {
  // Filled on a copy: a reply that lacks a value half-way leaves the album as it was.
  CDInfo filled = *m_album;
  // A second CMusicBrainz pointed at the copy does the filling; its outcome fields are not used.
  CMusicBrainz into(&filled);
  try {
    if (!into.CopyRelease(text, discId)) return false;
  } catch (const json::exception&) {  // a reply of an unexpected shape
    return false;
  }
  *m_album = filled;
  return true;
}

bool CMusicBrainz::CopyRelease(const std::string& text, const std::string& discId) {
  const json reply = json::parse(text, nullptr, false);
  if (!reply.is_object()) return false;
  auto releases = reply.find("releases");
  // Only the first release is used; any others in the array are ignored.
  if (releases == reply.end() || !releases->is_array() || releases->empty() || !(*releases)[0].is_object()) return false;
  const json& release = (*releases)[0];
  auto title = release.find("title");
  if (title == release.end() || !title->is_string()) return false;
  // The title is set before later checks can fail, which is why this runs on a copy.
  m_album->SetTitle(title->get<std::string>());

  // The medium that holds this disc, else the first.
  auto media = release.find("media");
  if (media == release.end() || !media->is_array() || media->empty()) return false;
  // Defaults to the first medium. A later medium whose discs list contains discId replaces it, and
  // the last such match wins.
  const json* medium = &(*media)[0];
  for (const json& m : *media) {
    auto discs = m.find("discs");
    if (discs == m.end() || !discs->is_array()) continue;
    for (const json& d : *discs)
      if (d.is_object() && Text(d, "id") == discId) medium = &m;
  }
  auto tracks = medium->find("tracks");
  if (tracks == medium->end() || !tracks->is_array()) return false;
  int count = int(tracks->size());
  auto declared = medium->find("track-count");
  // A declared track-count can shorten the list but is clamped to the array's length. A declared 0
  // or a negative count makes the check below fail.
  if (declared != medium->end() && declared->is_number_integer()) count = declared->get<int>();
  if (count > int(tracks->size())) count = int(tracks->size());

  std::string firstIds, firstName, ids, name;
  if (count < 1 || !TrackCredit((*tracks)[0], firstIds, firstName)) return false;
  bool multiple = false;
  // Stops at the first track whose artist identifiers differ from track one's; for example, "a;"
  // followed by "a;b;" sets multiple.
  for (int i = 1; i < count && !multiple; ++i) {
    if (!TrackCredit((*tracks)[size_t(i)], ids, name)) return false;
    multiple = ids != firstIds;
  }
  m_album->SetArtist(multiple ? kMultipleArtists : firstName);

  for (int j = 0; j < count; ++j) {
    const json& track = (*tracks)[size_t(j)];
    auto t = track.find("title");
    if (t == track.end() || !t->is_string()) return false;
    std::string trackName = t->get<std::string>();
    if (multiple) {
      if (!TrackCredit(track, ids, name)) return false;
      // Each title gets its track's credited name in front, e.g. "A & B - Song".
      trackName = name + " - " + trackName;
    }
    m_album->SetTrackName(trackName, j);
  }
  return true;
}

bool ReadFromMusicBrainz(CDInfo& album, CCancelToken* cancel, std::string* problem) {
  CMusicBrainz mb(&album);
  bool ok = mb.Lookup(cancel);
  // The failure sentence is copied out even on success, where it is empty.
  if (problem) *problem = mb.Problem();
  return ok;
}

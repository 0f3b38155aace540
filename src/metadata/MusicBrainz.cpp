#include "metadata/MusicBrainz.h"

#include <discid/discid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/Config.h"
#include "core/Language.h"
#include "core/TextClean.h"
#include "core/TableChoice.h"
#include "core/Trace.h"
#include "disc/CDInfo.h"
#include "metadata/HttpGet.h"
#include "metadata/TcpConnection.h"

namespace {

using nlohmann::json;

constexpr const char* kMultipleArtists = "Multiple artists CD";
// MusicBrainz's own artist for compilations ("Various Artists").
constexpr const char* kVariousArtistsId = "89ad4ac3-39f7-470e-963a-56509c546377";
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
constexpr long kBusy = 503;
// Disc time between an Enhanced CD's last audio track's end and its data track: the first
// session's lead-out and the second session's lead-in and pregap.
constexpr int kDataSessionGap = 11400;

// The service asks clients for at most one request per second.
void WaitForRateLimit() {
  static std::mutex mutex;
  static std::chrono::steady_clock::time_point last{};
  std::lock_guard lock(mutex);
  auto next = last + std::chrono::seconds(1);
  auto now = std::chrono::steady_clock::now();
  if (last.time_since_epoch().count() != 0 && now < next) std::this_thread::sleep_until(next);
  last = std::chrono::steady_clock::now();
}

std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const json* Object(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? &*it : nullptr;
}

const json* Array(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? &*it : nullptr;
}

// An artist credit: the identifiers of its artists and the credited name with its join phrases.
struct Credit {
  std::vector<std::string> ids;
  std::string name;
  bool operator==(const Credit& other) const { return ids == other.ids; }
};

// The artist-credit array of `owner`; false when absent or incomplete.
bool ReadCredit(const json& owner, Credit& credit) {
  const json* parts = Array(owner, "artist-credit");
  if (!parts || parts->empty()) return false;
  credit = Credit();
  for (const json& part : *parts) {
    if (!part.is_object()) return false;
    const json* artist = Object(part, "artist");
    if (!artist) return false;
    const std::string id = Text(*artist, "id");
    if (id.empty()) return false;
    credit.ids.push_back(id);
    std::string credited = Text(part, "name");
    credit.name += (credited.empty() ? Text(*artist, "name") : credited) + Text(part, "joinphrase");
  }
  return true;
}

// A track's credit: its own, else its recording's.
bool TrackCredit(const json& track, Credit& credit) {
  if (ReadCredit(track, credit)) return true;
  const json* rec = Object(track, "recording");
  return rec && ReadCredit(*rec, credit);
}

const json* Releases(const json& reply) {
  return reply.is_object() ? Array(reply, "releases") : nullptr;
}

// The media of a release that hold the disc, else its first medium.
std::vector<size_t> MediaHolding(const json& release, const std::string& discId) {
  std::vector<size_t> found;
  const json* media = Array(release, "media");
  if (!media || media->empty()) return found;
  for (size_t m = 0; m < media->size(); ++m) {
    const json* discs = (*media)[m].is_object() ? Array((*media)[m], "discs") : nullptr;
    if (!discs) continue;
    for (const json& d : *discs)
      if (d.is_object() && Text(d, "id") == discId) {
        found.push_back(m);
        break;
      }
  }
  if (found.empty()) found.push_back(0);
  return found;
}

// "Label / catalogue number" of the first label entry that has either.
void FirstLabel(const json& release, std::string& label, std::string& catalog) {
  const json* infos = Array(release, "label-info");
  if (!infos) return;
  for (const json& info : *infos) {
    if (!info.is_object()) continue;
    const json* l = Object(info, "label");
    label = l ? Text(*l, "name") : std::string();
    catalog = Text(info, "catalog-number");
    if (!label.empty() || !catalog.empty()) return;
  }
}

int Integer(const json& j, const char* key, int fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

}  // namespace

std::string MusicBrainzDiscId(const CDInfo& album) {
  const int entries = album.GetNumTracks();
  if (entries <= 0 || entries > kMaxTracks) return "";
  int lastIndex = entries - 1;
  while (lastIndex > 0 && (album.GetFlags(lastIndex) & kTocDataFlag)) --lastIndex;
  const int first = album.GetTrack(0), last = album.GetTrack(lastIndex);
  int offsets[100] = {};
  offsets[0] = lastIndex == entries - 1
                   ? int(album.GetTocEntry(entries).dwStartSector) + kLeadInSectors
                   : int(album.GetTocEntry(lastIndex + 1).dwStartSector) + kLeadInSectors - kDataSessionGap;
  for (int i = 0; i <= lastIndex; ++i) {
    const int track = album.GetTrack(i);
    if (track != first + i || track < 1 || track > kMaxTracks) return "";
    offsets[track] = int(album.GetTocEntry(i).dwStartSector) + kLeadInSectors;
  }
  DiscId* disc = discid_new();
  std::string id;
  if (disc && discid_put(disc, first, last, offsets)) id = discid_get_id(disc);
  if (disc) discid_free(disc);
  return id;
}

bool CMusicBrainz::GenerateId(std::string& id) const {
  id = MusicBrainzDiscId(*m_album);
  return !id.empty();
}

bool CMusicBrainz::Fail(MusicBrainzOutcome outcome, const std::string& problem) {
  m_outcome = outcome;
  m_problem = problem;
  return false;
}

bool CMusicBrainz::Lookup(CCancelToken* cancel) {
  m_outcome = MusicBrainzOutcome::Found;
  m_problem.clear();
  std::string id;
  GenerateId(id);
  std::string base = Config().MusicBrainzServer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  HttpRequest request;
  request.url = base + "/ws/2/discid/" + id + "?inc=recordings+artist-credits+labels+isrcs+release-groups&fmt=json";
  request.accept = "application/json";
  request.maxBytes = kMaxReplyBytes;
  request.cancel = cancel ? cancel->Flag() : nullptr;
  request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(Config().CDBBTimeOut, 1) + 1);
  HttpReply reply;
  for (int attempt = 0; attempt < 2; ++attempt) {
    WaitForRateLimit();  // also the pause before asking a busy service again
    if (cancel && cancel->IsCancelled()) return Fail(MusicBrainzOutcome::Cancelled, "The MusicBrainz lookup was cancelled.");
    reply = HttpGet(request);
    if (reply.status != kBusy) break;
  }
  if (cancel && cancel->IsCancelled()) return Fail(MusicBrainzOutcome::Cancelled, "The MusicBrainz lookup was cancelled.");
  switch (reply.status) {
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
  const json parsed = json::parse(reply.body, nullptr, false);
  if (parsed.is_discarded()) return Fail(MusicBrainzOutcome::BadReply, "MusicBrainz sent a reply that is not JSON.");
  const json* releases = Releases(parsed);
  if (releases && releases->empty()) return Fail(MusicBrainzOutcome::NotFound, "The disc was not found in MusicBrainz.");
  const std::vector<MusicBrainzCandidate> candidates = ListCandidates(reply.body, id);
  if (candidates.empty()) return Fail(MusicBrainzOutcome::BadReply, "MusicBrainz sent a release without the values it needs.");
  const int chosen = Choose(candidates);
  if (chosen == -2)
    return Fail(MusicBrainzOutcome::NotFound, "The release " + m_wantedRelease + " does not hold this disc in MusicBrainz.");
  if (chosen < 0) return Fail(MusicBrainzOutcome::Cancelled, "No MusicBrainz release was chosen.");
  if (CopyCandidate(reply.body, id, size_t(chosen))) return true;
  return Fail(MusicBrainzOutcome::BadReply, "MusicBrainz sent a release without the values it needs.");
}

int CMusicBrainz::Choose(const std::vector<MusicBrainzCandidate>& candidates) {
  if (!m_wantedRelease.empty()) {
    for (size_t i = 0; i < candidates.size(); ++i)
      if (candidates[i].releaseId == m_wantedRelease) return int(i);
    return -2;
  }
  if (candidates.size() == 1) return 0;
  std::vector<std::string> rows;
  for (const MusicBrainzCandidate& c : candidates) rows.push_back(CandidateRow(c));
  const int choice = plym::ChooseFromTable(GetString(3704), CandidateColumns(), rows);
  return choice < int(rows.size()) ? choice : -1;
}

std::vector<MusicBrainzCandidate> CMusicBrainz::ListCandidates(const std::string& text, const std::string& discId) {
  std::vector<MusicBrainzCandidate> out;
  try {
    const json reply = json::parse(text, nullptr, false);
    const json* releases = Releases(reply);
    if (!releases) return out;
    for (size_t r = 0; r < releases->size(); ++r) {
      const json& release = (*releases)[r];
      if (!release.is_object() || Text(release, "title").empty()) continue;
      const json* media = Array(release, "media");
      for (size_t m : MediaHolding(release, discId)) {
        const json& medium = (*media)[m];
        if (!medium.is_object()) continue;
        MusicBrainzCandidate c;
        c.release = r;
        c.medium = m;
        c.releaseId = plym::CleanText(Text(release, "id"));
        c.title = plym::CleanText(Text(release, "title"));
        Credit credit;
        if (ReadCredit(release, credit)) c.artist = plym::CleanText(credit.name);
        c.date = plym::CleanText(Text(release, "date"));
        c.country = plym::CleanText(Text(release, "country"));
        std::string label, catalog;
        FirstLabel(release, label, catalog);
        c.label = plym::CleanText(catalog.empty() ? label : label.empty() ? catalog : label + " / " + catalog);
        c.format = plym::CleanText(Text(medium, "format"));
        c.mediumPosition = Integer(medium, "position", int(m) + 1);
        c.mediumCount = int(media->size());
        out.push_back(c);
      }
    }
  } catch (const json::exception&) {  // a reply of an unexpected shape
    out.clear();
  }
  return out;
}

std::vector<std::string> CMusicBrainz::CandidateColumns() {
  return {GetString(3042), GetString(3705), GetString(3706), GetString(3707), GetString(3708), GetString(3709),
          GetString(3710)};
}

std::string CMusicBrainz::CandidateRow(const MusicBrainzCandidate& c) {
  const std::string medium =
      c.mediumCount > 0 ? FormatString(3711, c.mediumPosition, c.mediumCount) : std::string();
  std::string row;
  bool first = true;
  for (const std::string* cell : {&c.title, &c.artist, &c.date, &c.country, &c.label, &c.format, &medium}) {
    if (!first) row += '\t';
    first = false;
    for (char ch : *cell) row += ch == '\t' ? ' ' : ch;
  }
  return row;
}

bool CMusicBrainz::CopyAllResults(const std::string& text, const std::string& discId) {
  return CopyCandidate(text, discId, 0);
}

bool CMusicBrainz::CopyCandidate(const std::string& text, const std::string& discId, size_t index) {
  const std::vector<MusicBrainzCandidate> candidates = ListCandidates(text, discId);
  if (index >= candidates.size()) return false;
  const MusicBrainzCandidate& chosen = candidates[index];
  // Filled on a copy: a reply that lacks a value half-way leaves the album as it was.
  CDInfo filled = *m_album;
  try {
    const json reply = json::parse(text, nullptr, false);
    const json& release = (*Releases(reply))[chosen.release];
    const json& medium = (*Array(release, "media"))[chosen.medium];
    const json* tracks = Array(medium, "tracks");
    if (!tracks) return false;
    int count = Integer(medium, "track-count", int(tracks->size()));
    count = std::min({count, int(tracks->size()), kMaxTracks});
    if (count < 1) return false;

    std::vector<Credit> credits(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      if (!TrackCredit((*tracks)[size_t(i)], credits[size_t(i)])) return false;
    // The album artist is the release's credit; a release without one gets the one artist of its
    // tracks, or "Multiple artists CD".
    Credit album;
    if (!ReadCredit(release, album)) {
      album = credits[0];
      for (const Credit& c : credits)
        if (!(c == credits[0])) album = Credit{{}, kMultipleArtists};
    }
    filled.SetTitle(chosen.title);
    filled.SetArtist(album.name);
    // A compilation: credited to "Various Artists", or without a credit of its own and with tracks
    // of several artists.
    const bool compilation = album.ids.empty() ? album.name == kMultipleArtists
                                               : std::find(album.ids.begin(), album.ids.end(), kVariousArtistsId) !=
                                                     album.ids.end();

    CAlbumRelease facts;
    facts.releaseId = chosen.releaseId;
    if (const json* group = Object(release, "release-group")) facts.releaseGroupId = Text(*group, "id");
    facts.discId = discId;
    facts.artistIds = album.ids;
    facts.date = chosen.date;
    facts.country = chosen.country;
    FirstLabel(release, facts.label, facts.catalogNumber);
    facts.barcode = Text(release, "barcode");
    facts.format = chosen.format;
    facts.discNumber = chosen.mediumPosition;
    facts.discTotal = chosen.mediumCount;
    facts.compilation = compilation;
    if (const json* art = Object(release, "cover-art-archive")) {
      auto front = art->find("front");
      facts.frontCoverListed = front != art->end() && front->is_boolean() && front->get<bool>();
    }
    for (int j = 0; j < count; ++j) {
      const json& track = (*tracks)[size_t(j)];
      std::string title = Text(track, "title");
      const json* recording = Object(track, "recording");
      if (title.empty() && recording) title = Text(*recording, "title");
      if (title.empty()) return false;
      filled.SetTrackName(title, j);
      CTrackRelease t;
      const Credit& credit = credits[size_t(j)];
      if (!(credit == album)) t.artist = credit.name;  // a guest, or each artist of a compilation
      t.artistIds = credit.ids;
      t.trackId = Text(track, "id");
      if (recording) {
        t.recordingId = Text(*recording, "id");
        if (const json* isrcs = Array(*recording, "isrcs"); isrcs && !isrcs->empty() && (*isrcs)[0].is_string())
          t.isrc = (*isrcs)[0].get<std::string>();
      }
      filled.SetTrackRelease(t, j);
    }
    if (facts.date.size() >= 4) filled.SetYear(facts.date.substr(0, 4));
    filled.SetRelease(facts);
  } catch (const json::exception&) {  // a reply of an unexpected shape
    return false;
  }
  *m_album = filled;
  return true;
}

bool ReadFromMusicBrainz(CDInfo& album, CCancelToken* cancel, std::string* problem, const std::string& releaseId) {
  CMusicBrainz mb(&album);
  mb.SetWantedRelease(releaseId);
  bool ok = mb.Lookup(cancel);
  if (problem) *problem = mb.Problem();
  return ok;
}

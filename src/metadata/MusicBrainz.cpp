#include "metadata/MusicBrainz.h"

#include <curl/curl.h>
#include <discid/discid.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/Config.h"
#include "core/Trace.h"
#include "disc/CDInfo.h"
#include "metadata/TextEncodings.h"
#include "metadata/cddb.h"

namespace {

using nlohmann::json;

constexpr const char* kMultipleArtists = "Multiple artists CD";
constexpr const char* kUnknownDisc = "Unknown CD for MusicBrainz and FreeDB";
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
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

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * count > kMaxReplyBytes) return 0;  // ends the transfer
  body->append(data, size * count);
  return size * count;
}

// GET of `url`; the HTTP status, or 0 when no reply came.
long HttpGet(const std::string& url, std::string& body) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  const CConfig& c = Config();
  std::string version;
  for (char ch : c.GetVersion())
    if (ch != ' ') version += ch == ',' ? '.' : ch;
  const std::string agent = "PlymAudioCDRipper/" + version + " ( " + kProgramContact + " )";
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(c.CDBBTimeOut, 5)));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(c.CDBBTimeOut, 5)));
  if (c.CDBBUseProxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, c.CDDDProxyAddress.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(c.CDBBProxyPort));
    if (c.CDBBUseAuthentication && !c.ProxyUserName.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, c.ProxyUserName.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, c.GetProxyPassword().c_str());
    }
  }
  WaitForRateLimit();
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  PLYM_TRACE0(TraceModule::MusicBrainz, "GET %s: %s, status %ld\n", url.c_str(), curl_easy_strerror(rc), status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Artist identifiers and the credited name of an artist-credit array; false when absent.
bool Credit(const json& owner, std::string& ids, std::string& name) {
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
  if (Credit(track, ids, name)) return true;
  auto rec = track.find("recording");
  return rec != track.end() && rec->is_object() && Credit(*rec, ids, name);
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

bool CMusicBrainz::Lookup() {
  std::string id;
  GenerateId(id);
  std::string base = Config().MusicBrainzServer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string body;
  if (HttpGet(base + "/ws/2/discid/" + id + "?inc=recordings+artist-credits&fmt=json", body) != 200) return false;
  return CopyAllResults(body, id);
}

bool CMusicBrainz::CopyAllResults(const std::string& text, const std::string& discId) {
  try {
    return CopyRelease(text, discId);
  } catch (const json::exception&) {  // a reply of an unexpected shape
    return false;
  }
}

bool CMusicBrainz::CopyRelease(const std::string& text, const std::string& discId) {
  const json reply = json::parse(text, nullptr, false);
  if (!reply.is_object()) return false;
  auto releases = reply.find("releases");
  if (releases == reply.end() || !releases->is_array() || releases->empty() || !(*releases)[0].is_object()) return false;
  const json& release = (*releases)[0];
  auto title = release.find("title");
  if (title == release.end() || !title->is_string()) return false;
  m_album->SetTitle(title->get<std::string>());

  // The medium that holds this disc, else the first.
  auto media = release.find("media");
  if (media == release.end() || !media->is_array() || media->empty()) return false;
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
  if (declared != medium->end() && declared->is_number_integer()) count = declared->get<int>();
  if (count > int(tracks->size())) count = int(tracks->size());

  std::string firstIds, firstName, ids, name;
  if (count < 1 || !TrackCredit((*tracks)[0], firstIds, firstName)) return false;
  bool multiple = false;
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
      trackName = name + " - " + trackName;
    }
    m_album->SetTrackName(trackName, j);
  }
  return true;
}

bool ReadFromMusicBrainz(CDInfo& album) {
  CMusicBrainz mb(&album);
  bool ok = mb.Lookup();
  if (!ok) album.SetTitle(kUnknownDisc);
  return ok;
}

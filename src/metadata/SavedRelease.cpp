/*
 * Keeps a disc's MusicBrainz release details as a pretty-printed JSON file named after its disc
 * ID, under the local CDDB folder. SaveRelease writes the album fields, the release identifiers
 * and one object per track. ReadSavedRelease reads the same keys back, so the two key lists must
 * stay in step. The reading helpers return empty, 0 or false for a missing or wrongly typed key,
 * so a damaged field costs only that field. Both sides go through SavedReleasePath, so a table of
 * contents without a disc ID has no file.
 */
#include "metadata/SavedRelease.h"

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "disc/CDInfo.h"
#include "metadata/MusicBrainz.h"

namespace {

using nlohmann::json;

// Files larger than this are not read.
constexpr size_t kMaxSavedBytes = 1024 * 1024;

std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Non-string elements are skipped, so ["a", 1] gives just "a".
std::vector<std::string> Texts(const json& j, const char* key) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const json& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

int Integer(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
}

bool Flag(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// An empty disc ID becomes an empty path, which both callers treat as no file.
std::string SavedReleasePath(const CDInfo& info) {
  const std::string id = MusicBrainzDiscId(info);
  if (id.empty()) return "";
  return plym::WithTrailingSlash(Config().GetCDDBPath()) + "MusicBrainz/" + id + ".json";
}

bool SaveRelease(const CDInfo& info, std::string* error) {
  const std::string path = SavedReleasePath(info);
  if (path.empty()) {
    if (error) *error = "the disc has no MusicBrainz disc ID";
    return false;
  }
  const CAlbumRelease& r = info.GetRelease();
  json album = {{"title", info.GetTitle()},
                {"artist", info.GetArtist()},
                {"year", info.GetYear()},
                {"genre", info.GetGenre()},
                {"release", r.releaseId},
                {"release-group", r.releaseGroupId},
                {"disc-id", r.discId},
                {"artist-ids", r.artistIds},
                {"date", r.date},
                {"country", r.country},
                {"label", r.label},
                {"catalog-number", r.catalogNumber},
                {"barcode", r.barcode},
                {"format", r.format},
                {"disc-number", r.discNumber},
                {"disc-total", r.discTotal},
                {"compilation", r.compilation},
                {"front-cover-listed", r.frontCoverListed},
                {"cover", r.coverFile}};
  // Tracks are stored in record order; ReadSavedRelease matches them back by index.
  json tracks = json::array();
  for (int i = 0; i < info.GetNumTracks(); ++i) {
    const CTrackRelease t = info.GetTrackRelease(i);
    tracks.push_back({{"title", info.GetTrackName(i)},
                      {"artist", t.artist},
                      {"artist-ids", t.artistIds},
                      {"isrc", t.isrc},
                      {"recording", t.recordingId},
                      {"track", t.trackId}});
  }
  album["tracks"] = tracks;
  std::string why;
  const std::string dir = plym::SplitPath(path).dir;
  // Directories are created before the atomic write; why stays empty only when both steps succeed.
  if (!plym::CreateDirectories(dir)) why = "cannot create " + dir;
  else if (!plym::WriteFileAtomically(path, album.dump(2) + "\n", 0644, why)) why = path + ": " + why;
  if (!why.empty() && error) *error = why;
  return why.empty();
}

bool ReadSavedRelease(CDInfo& info, bool texts) {
  const std::string path = SavedReleasePath(info);
  std::string content;
  // A missing file, a read failure or a file over kMaxSavedBytes all give false.
  if (path.empty() || !plym::ReadWholeFile(path, content, kMaxSavedBytes)) return false;
  const json album = json::parse(content, nullptr, false);
  if (!album.is_object()) return false;
  try {
    CAlbumRelease r;
    r.releaseId = Text(album, "release");
    r.releaseGroupId = Text(album, "release-group");
    r.discId = Text(album, "disc-id");
    r.artistIds = Texts(album, "artist-ids");
    r.date = Text(album, "date");
    r.country = Text(album, "country");
    r.label = Text(album, "label");
    r.catalogNumber = Text(album, "catalog-number");
    r.barcode = Text(album, "barcode");
    r.format = Text(album, "format");
    r.discNumber = Integer(album, "disc-number");
    r.discTotal = Integer(album, "disc-total");
    r.compilation = Flag(album, "compilation");
    r.frontCoverListed = Flag(album, "front-cover-listed");
    r.coverFile = Text(album, "cover");
    // Title, artist and year are set even when the file holds none, and so become empty; the genre
    // is only replaced by a non-empty one.
    if (texts) {
      info.SetTitle(Text(album, "title"));
      info.SetArtist(Text(album, "artist"));
      info.SetYear(Text(album, "year"));
      if (const std::string genre = Text(album, "genre"); !genre.empty()) info.SetGenre(genre);
    }
    auto tracks = album.find("tracks");
    if (tracks != album.end() && tracks->is_array()) {
      // Saved tracks beyond the record's count are ignored, and a shorter list leaves the
      // remaining tracks as they were. A non-object entry is skipped without shifting the indices.
      for (size_t i = 0; i < tracks->size() && int(i) < info.GetNumTracks(); ++i) {
        const json& t = (*tracks)[i];
        if (!t.is_object()) continue;
        if (texts) info.SetTrackName(Text(t, "title"), int(i));
        CTrackRelease tr;
        tr.artist = Text(t, "artist");
        tr.artistIds = Texts(t, "artist-ids");
        tr.isrc = Text(t, "isrc");
        tr.recordingId = Text(t, "recording");
        tr.trackId = Text(t, "track");
        info.SetTrackRelease(tr, int(i));
      }
    }
    // The release is set last. An exception before this point leaves the release unchanged,
    // although names and track data may already be written.
    info.SetRelease(r);
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

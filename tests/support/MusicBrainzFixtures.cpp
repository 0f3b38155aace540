/*
 * Builds MusicBrainz and Cover Art Archive JSON replies for tests, plus a JPEG made by ffmpeg.
 * MusicBrainzDiscReply turns MbRelease descriptions into a disc-ID lookup reply. Each release
 * carries its media, disc IDs, tracks with recordings, label info and release group, with artist
 * credits from Credit and fresh IDs from Mbid. CoverArtArchiveReply lists a back and a front image
 * under one URL stem.
 */
#include "support/MusicBrainzFixtures.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace plym::test {

using nlohmann::json;

namespace {

// A one-entry artist credit whose name, sort name and artist name are all `name`. The
// various-artists ID gets type "Other", and any other ID gets "Group".
json Credit(const std::string& id, const std::string& name) {
  return json::array({{{"name", name},
                       {"joinphrase", ""},
                       {"artist",
                        {{"id", id},
                         {"name", name},
                         {"sort-name", name},
                         {"disambiguation", ""},
                         {"type", id == kVariousArtistsId ? "Other" : "Group"}}}}});
}

}  // namespace

std::string Mbid(int n) {
  char id[40];
  // A UUID-shaped string derived from n, with version digit 4 and variant digit 8. For example, n
  // = 1 gives "00001001-0001-4001-8001-000000001eef", where the last field is 1 * 7919 in hex.
  std::snprintf(id, sizeof id, "%08x-%04x-4%03x-8%03x-%012x", 0x1000 + n, n & 0xffff, n & 0xfff, n & 0xfff, n * 7919);
  return id;
}

std::string MusicBrainzDiscReply(const std::string& discId, const std::vector<MbRelease>& releases) {
  // The top-level disc always reports the same sectors and three offsets, whatever discId is. Each
  // medium's listed discs repeat these values.
  json out = {{"id", discId}, {"sectors", 42000}, {"offset-count", 3}, {"offsets", {150, 15150, 30150}}};
  json list = json::array();
  // Every recording, track and label takes the next serial. IDs are therefore distinct within one
  // reply but repeat across calls, since every call starts from 5000.
  int serial = 5000;
  for (const MbRelease& r : releases) {
    json media = json::array();
    for (size_t m = 0; m < r.media.size(); ++m) {
      const MbMedium& medium = r.media[m];
      json discs = json::array();
      for (const std::string& d : medium.discIds)
        discs.push_back({{"id", d}, {"sectors", 42000}, {"offset-count", 3}, {"offsets", {150, 15150, 30150}}});
      json tracks = json::array();
      for (size_t t = 0; t < medium.tracks.size(); ++t) {
        const MbTrack& track = medium.tracks[t];
        // A track without its own artist ID is credited to the release artist.
        const json credit = track.artistId.empty() ? Credit(r.artistId, r.artistName)
                                                   : Credit(track.artistId, track.artistName);
        json recording = {{"id", Mbid(++serial)},
                          {"title", track.title},
                          {"length", 200000},
                          {"video", false},
                          {"disambiguation", ""},
                          {"first-release-date", r.date},
                          {"artist-credit", credit},
                          {"isrcs", track.isrc.empty() ? json::array() : json::array({track.isrc})}};
        // Track position and number count from 1 within the medium.
        tracks.push_back({{"id", Mbid(++serial)},
                          {"position", t + 1},
                          {"number", std::to_string(t + 1)},
                          {"title", track.title},
                          {"length", 200000},
                          {"artist-credit", credit},
                          {"recording", recording}});
      }
      media.push_back({{"position", m + 1},
                       {"title", ""},
                       {"format", medium.format},
                       {"format-id", "9712d52a-4509-3d4b-a1a2-67c88c643e31"},
                       {"track-count", medium.tracks.size()},
                       {"track-offset", 0},
                       {"discs", discs},
                       {"tracks", tracks}});
    }
    json labels = json::array();
    // Label info is present only when a label or catalog number is set; either one may then be an
    // empty string.
    if (!r.label.empty() || !r.catalog.empty())
      labels.push_back({{"catalog-number", r.catalog},
                        {"label", {{"id", Mbid(++serial)}, {"name", r.label}, {"sort-name", r.label}}}});
    // Cover art counts one image only when frontCover is set. The release group is marked
    // "Compilation" only for the various-artists ID.
    list.push_back({{"id", r.id},
                    {"title", r.title},
                    {"status", "Official"},
                    {"status-id", "4e304316-386d-3409-af2e-78857eec5cfe"},
                    {"quality", "normal"},
                    {"packaging", "Jewel Case"},
                    {"disambiguation", ""},
                    {"date", r.date},
                    {"country", r.country},
                    {"barcode", r.barcode},
                    {"asin", nullptr},
                    {"text-representation", {{"language", "eng"}, {"script", "Latn"}}},
                    {"release-events", json::array({{{"date", r.date}, {"area", {{"iso-3166-1-codes", {r.country}}}}}})},
                    {"cover-art-archive",
                     {{"artwork", r.frontCover}, {"count", r.frontCover ? 1 : 0}, {"front", r.frontCover},
                      {"back", false}, {"darkened", false}}},
                    {"artist-credit", Credit(r.artistId, r.artistName)},
                    {"label-info", labels},
                    {"release-group",
                     {{"id", r.groupId},
                      {"title", r.title},
                      {"primary-type", "Album"},
                      {"secondary-types", r.artistId == kVariousArtistsId ? json::array({"Compilation"}) : json::array()},
                      {"first-release-date", r.date},
                      {"artist-credit", Credit(r.artistId, r.artistName)}}},
                    {"media", media}});
  }
  out["releases"] = list;
  return out.dump();
}

std::string CoverArtArchiveReply(const std::string& releaseId, const std::string& imageUrl) {
  json image = {{"approved", true},
                {"back", false},
                {"comment", ""},
                {"edit", 17000001},
                {"front", true},
                {"id", 17000001},
                {"image", imageUrl + ".jpg"},
                {"thumbnails",
                 {{"250", imageUrl + "-250.jpg"},
                  {"500", imageUrl + "-500.jpg"},
                  {"1200", imageUrl + "-1200.jpg"},
                  {"small", imageUrl + "-250.jpg"},
                  {"large", imageUrl + "-500.jpg"}}},
                {"types", {"Front"}}};
  // The back image copies the front's fields, thumbnails included, and then changes front, image
  // and types. It is listed before the front image.
  json back = image;
  back["front"] = false;
  back["image"] = imageUrl + "-back.jpg";
  back["types"] = {"Back"};
  return json{{"images", {back, image}}, {"release", "https://musicbrainz.org/release/" + releaseId}}.dump();
}

std::string MakeJpeg(int side) {
  // An empty string means no image: ffmpeg is absent here, or it fails below.
  if (!HaveProgram("ffmpeg")) return "";
  ScopedTempDir dir;
  const std::string path = dir / "cover.jpg";
  const std::string size = std::to_string(side) + "x" + std::to_string(side);
  // Renders one frame of ffmpeg's testsrc pattern at side x side, overwriting any existing file
  // because of -y. The file is read while dir is still in scope.
  RunResult r = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=1",
                            "-frames:v", "1", "-y", path});
  return r.exitCode == 0 ? ReadFile(path) : std::string();
}

}  // namespace plym::test

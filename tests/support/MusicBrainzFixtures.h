// Replies shaped as the MusicBrainz web service (version 2, JSON) and the Cover Art Archive send
// them, for the releases a test describes, and a small JPEG image made by ffmpeg.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace plym::test {

struct MbTrack {
  MbTrack(std::string t, std::string id = "", std::string name = "", std::string code = "")
      : title(std::move(t)), artistId(std::move(id)), artistName(std::move(name)), isrc(std::move(code)) {}
  std::string title;
  std::string artistId, artistName;  // empty: the release's artist
  std::string isrc;
};

struct MbMedium {
  std::string format = "CD";
  std::vector<std::string> discIds;  // disc IDs attached to the medium
  std::vector<MbTrack> tracks;
};

struct MbRelease {
  std::string id, title, artistId, artistName, date, country, barcode, label, catalog, groupId;
  bool frontCover = true;
  std::vector<MbMedium> media;
};

// MusicBrainz's own artist of compilations.
inline constexpr const char* kVariousArtistsId = "89ad4ac3-39f7-470e-963a-56509c546377";

// The reply to "/ws/2/discid/<discId>?inc=recordings+artist-credits+labels+isrcs+release-groups".
std::string MusicBrainzDiscReply(const std::string& discId, const std::vector<MbRelease>& releases);
// Deterministic identifiers of the MusicBrainz form ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx").
std::string Mbid(int n);
// The archive's list for a release whose front image (and its thumbnails) lie at `imageUrl`
// (+ "-250.jpg", "-500.jpg", "-1200.jpg" for the thumbnails, ".jpg" for the original).
std::string CoverArtArchiveReply(const std::string& releaseId, const std::string& imageUrl);
// A JPEG image of side x side pixels (made with ffmpeg); "" when ffmpeg is missing.
std::string MakeJpeg(int side);

}  // namespace plym::test

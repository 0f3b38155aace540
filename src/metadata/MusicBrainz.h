// MusicBrainz: the disc ID computed from the table of contents, and the lookup of the disc in the
// MusicBrainz web service (version 2, JSON) at the configured server.
#pragma once
#include <cstdint>
#include <string>

class CDInfo;

class CMusicBrainz {
 public:
  explicit CMusicBrainz(CDInfo* album) : m_album(album) {}

  // The 28-character disc ID of the album's table of contents. Always true.
  bool GenerateId(std::string& id) const;
  // Queries the service and copies the first release into the album; true when it was filled.
  bool Lookup();
  // Copies the first release of a disc ID reply (JSON text) into the album: title, artist (or
  // "Multiple artists CD"), track names. False when a needed value is missing.
  bool CopyAllResults(const std::string& json, const std::string& discId);

 private:
  bool CopyRelease(const std::string& json, const std::string& discId);
  CDInfo* m_album;
};

// The disc ID of an album's table of contents, by the published computation (libdiscid): the first
// track number as it is, the last audio track as the last track (data tracks after it are left
// out, and the lead-out of such an Enhanced CD is the data track's start less the 11400-sector
// session gap), offsets in disc time. Empty for a table of contents it cannot describe.
std::string MusicBrainzDiscId(const CDInfo& album);

// The view command: Lookup, and on failure the album title becomes "Unknown CD for MusicBrainz and
// FreeDB". Returns Lookup's result.
bool ReadFromMusicBrainz(CDInfo& album);

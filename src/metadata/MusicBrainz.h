// MusicBrainz: the disc ID computed from the table of contents, and the lookup of the disc in the
// MusicBrainz web service (version 2, JSON) at the configured server.
#pragma once
#include <cstdint>
#include <string>

class CDInfo;
class CCancelToken;

// What a lookup came to; the failures are told apart because the user acts differently on each.
enum class MusicBrainzOutcome { Found, NotFound, RateLimited, NoConnection, BadReply, Cancelled };

class CMusicBrainz {
 public:
  explicit CMusicBrainz(CDInfo* album) : m_album(album) {}

  // The 28-character disc ID of the album's table of contents. Always true.
  bool GenerateId(std::string& id) const;
  // Queries the service and copies the first release into the album; true when it was filled.
  // A busy service (503) is asked once more after the rate-limit pause. The whole lookup ends
  // within the configured time-out plus one second, or at once when `cancel` fires.
  bool Lookup(CCancelToken* cancel = nullptr);
  MusicBrainzOutcome Outcome() const { return m_outcome; }
  // Why Lookup failed, as a sentence for the user; empty after success.
  const std::string& Problem() const { return m_problem; }
  // Copies the first release of a disc ID reply (JSON text) into the album: title, artist (or
  // "Multiple artists CD"), track names. False when a needed value is missing; the album is then
  // left as it was.
  bool CopyAllResults(const std::string& json, const std::string& discId);

 private:
  bool CopyRelease(const std::string& json, const std::string& discId);
  bool Fail(MusicBrainzOutcome outcome, const std::string& problem);
  CDInfo* m_album;
  MusicBrainzOutcome m_outcome = MusicBrainzOutcome::NotFound;
  std::string m_problem;
};

// The disc ID of an album's table of contents, by the published computation (libdiscid): the first
// track number as it is, the last audio track as the last track (data tracks after it are left
// out, and the lead-out of such an Enhanced CD is the data track's start less the 11400-sector
// session gap), offsets in disc time. Empty for a table of contents it cannot describe.
std::string MusicBrainzDiscId(const CDInfo& album);

// The view command: Lookup; a failed lookup leaves the album as it was and `problem` (when given)
// says why. Returns Lookup's result.
bool ReadFromMusicBrainz(CDInfo& album, CCancelToken* cancel = nullptr, std::string* problem = nullptr);

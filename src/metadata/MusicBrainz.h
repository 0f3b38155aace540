// MusicBrainz: the disc ID computed from the table of contents, and the lookup of the disc in the
// MusicBrainz web service (version 2, JSON) at the configured server. Every release (and medium)
// that holds the disc ID is a candidate; the user chooses when there are several.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CDInfo;
class CCancelToken;

// What a lookup came to; the failures are told apart because the user acts differently on each.
enum class MusicBrainzOutcome { Found, NotFound, RateLimited, NoConnection, BadReply, Cancelled };

// One release medium that holds the disc, as the match choice shows it.
struct MusicBrainzCandidate {
  size_t release = 0, medium = 0;  // indexes into the reply's releases and that release's media
  std::string releaseId;
  std::string title, artist, date, country, label, format;
  int mediumPosition = 0, mediumCount = 0;
};

class CMusicBrainz {
 public:
  explicit CMusicBrainz(CDInfo* album) : m_album(album) {}

  // The 28-character disc ID of the album's table of contents. Always true.
  bool GenerateId(std::string& id) const;
  // Take this release (MBID) instead of asking when several hold the disc.
  void SetWantedRelease(const std::string& releaseId) { m_wantedRelease = releaseId; }
  // Queries the service and copies the chosen release into the album; true when it was filled.
  // Several candidates are offered through the user interface's match choice (cancel fails the
  // lookup). A busy service (503) is asked once more after the rate-limit pause. The whole lookup
  // ends within the configured time-out plus one second, or at once when `cancel` fires.
  bool Lookup(CCancelToken* cancel = nullptr);
  MusicBrainzOutcome Outcome() const { return m_outcome; }
  // Why Lookup failed, as a sentence for the user; empty after success.
  const std::string& Problem() const { return m_problem; }
  // Copies the first candidate of a disc ID reply (JSON text) into the album. False when a needed
  // value is missing; the album is then left as it was.
  bool CopyAllResults(const std::string& json, const std::string& discId);
  // The same for candidate `index` of ListCandidates.
  bool CopyCandidate(const std::string& json, const std::string& discId, size_t index);

  // The release media of a reply that hold the disc (a release none of whose media lists the disc
  // ID offers its first medium). Empty for a reply of another shape.
  static std::vector<MusicBrainzCandidate> ListCandidates(const std::string& json, const std::string& discId);
  // A candidate as a row of the match choice (cells separated by tabs), and the column titles.
  static std::string CandidateRow(const MusicBrainzCandidate& candidate);
  static std::vector<std::string> CandidateColumns();

 private:
  bool Fail(MusicBrainzOutcome outcome, const std::string& problem);
  // Which candidate to take: the wanted release, the only one, or the user's choice; -1 for none.
  int Choose(const std::vector<MusicBrainzCandidate>& candidates);
  CDInfo* m_album;
  std::string m_wantedRelease;
  MusicBrainzOutcome m_outcome = MusicBrainzOutcome::NotFound;
  std::string m_problem;
};

// The disc ID of an album's table of contents, by the published computation (libdiscid): the first
// track number as it is, the last audio track as the last track (data tracks after it are left
// out, and the lead-out of such an Enhanced CD is the data track's start less the 11400-sector
// session gap), offsets in disc time. Empty for a table of contents it cannot describe.
std::string MusicBrainzDiscId(const CDInfo& album);

// The view command: Lookup (of `releaseId` when not empty); a failed lookup leaves the album as it
// was and `problem` (when given) says why. Returns Lookup's result.
bool ReadFromMusicBrainz(CDInfo& album, CCancelToken* cancel = nullptr, std::string* problem = nullptr,
                         const std::string& releaseId = {});

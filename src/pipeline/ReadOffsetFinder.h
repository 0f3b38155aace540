// Finding a drive's read offset from a disc the AccurateRip database knows (a "key disc"): the
// first audio tracks are read once without offset correction, and the AccurateRip sums are computed
// at every shift within +/- 5 sectors: the frame-450 sums of the database's reply where it has them
// (a few sectors around each track's sector 450 are read), the whole-track v1 checksums otherwise.
// A shift whose sum equals the database's is a read offset; it is offered as certain once two
// tracks agree.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/JobSignals.h"

class CDInfo;
class CDreloLibrary;

struct ReadOffsetCandidate {
  int offset = 0;         // samples; the drive record's start and end offset
  int tracks = 0;         // tracks whose sums agree on it
  int confidence = 0;     // the database's confidence of the matching entries, summed over those tracks
  bool certain = false;   // two or more tracks agree
  bool wholeTrack = false;  // found with whole-track checksums (the reply had no frame-450 sums)
};

struct ReadOffsetReport {
  enum Status { Found, NotFound, NotInDatabase, Failed, Cancelled } status = Failed;
  std::vector<ReadOffsetCandidate> candidates;  // the best first: most tracks, then confidence
  int tracksCompared = 0;
  std::string message;  // what happened, for the user
};

// "+667 samples (certain: 3 tracks agree, confidence 25)" and the like.
std::string CandidateText(const ReadOffsetCandidate& c);

class CReadOffsetFinder {
 public:
  static constexpr int kRangeSectors = 5;
  static constexpr int kRange = kRangeSectors * 588;  // samples either way
  static constexpr int kTracks = 4;                   // audio tracks compared at most

  // `disc` holds the loaded disc's table of contents. The drive is the library's active drive.
  CReadOffsetFinder(CDreloLibrary& library, const CDInfo& disc) : m_lib(library), m_disc(disc) {}

  // Looks the disc up, reads and compares. The drive record is used without its offsets while
  // reading and is put back afterwards. `progress` (optional) hears each step and its percentage.
  // Signals().Abort() cancels at any step.
  ReadOffsetReport Run(const std::function<void(const std::string& step, int percent)>& progress = {});
  JobSignals& Signals() { return m_signals; }

 private:
  // The audio of sectors first..last as stereo words, read with no offset correction; sectors
  // outside the disc are silence. False (with `error`) on a read failure or cancel.
  bool ReadRaw(int32_t first, int32_t last, std::vector<uint32_t>& words, std::string& error,
               const std::function<void(int)>& percent);

  CDreloLibrary& m_lib;
  const CDInfo& m_disc;
  JobSignals m_signals;
};

// Stores `offset` as the active drive's start and end offset (in the library's record; the caller
// writes the settings file). False when the drive has no record.
bool StoreReadOffset(CDreloLibrary& library, int offset);

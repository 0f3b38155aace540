// Checking a rip against the CUETools database: the disc's CRC put together from its tracks' CRCs,
// the lookup, and the verdicts for the disc and for each track.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "pipeline/TrackChecksums.h"

class CDInfo;

struct CtdbTrackInput {
  int trackNumber = 0;
  TrackChecksumValues sums;  // of the whole track, read from the disc or from a file
};

struct CtdbRipCheck {
  std::string verdict;               // "verified (confidence N)", "differs", "not present" or "not checked"
  std::string summary;               // the verdict with what the lookup said, for the summary lines
  std::vector<std::string> tracks;   // per input: the track's verdict ("" when it cannot be told)
  bool wholeDisc = false;            // every audio track was there: the verdict is the disc CRC's
  uint32_t discCrc = 0;              // when wholeDisc
};

// The disc's CRC from the tracks' CRCs, in the order of the disc's audio tracks; false when a track
// is missing or not whole.
bool CtdbDiscCrc(const CDInfo& disc, const std::vector<CtdbTrackInput>& tracks, uint32_t& crc);

CtdbRipCheck CheckAgainstCtdb(const CDInfo& disc, const std::vector<CtdbTrackInput>& tracks,
                              const std::atomic<bool>* cancel = nullptr);

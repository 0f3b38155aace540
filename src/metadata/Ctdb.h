// The CUETools database (CTDB): the disc's TOC string for a lookup, the parsed lookup reply, and
// the verdicts for a rip's CRCs.
//
// Definitions: the TOC string lists every track's start as a sector address (data tracks with a
// leading "-") and then the lead-out, ':'-separated. The database's CRC is the standard CRC-32
// over the audio from the first audio track's start, less its first 10 sectors (5880 samples) and
// the last 10 sectors plus the remainder that makes the covered stretch a whole number of 10-sector
// rows; each track's CRC covers its part of that stretch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metadata/AccurateRip.h"

class CDInfo;

inline constexpr uint64_t kCtdbStrideFrames = 5880;  // stereo samples in one row (10 sectors)

std::string CtdbTocString(const std::vector<AccurateRipTocTrack>& tracks, uint32_t leadOut);
std::string CtdbTocString(const CDInfo& album);

// Stereo samples the database's CRCs leave out at the end of the disc's last audio track:
// 10 sectors plus the disc's audio length modulo 10 sectors.
inline uint64_t CtdbTailFrames(uint64_t discAudioFrames) {
  return kCtdbStrideFrames + discAudioFrames % kCtdbStrideFrames;
}

// One pressing's record in the reply.
struct CtdbEntry {
  std::string id;
  uint32_t crc = 0;             // of the whole disc's covered audio
  int confidence = 0;           // submissions
  std::vector<uint32_t> trackCrcs;  // empty on old records
  std::string toc;              // the record's own TOC string, when given
};

// Parses the XML reply of a lookup. nullopt, with the reason, for a reply that is not a complete
// "ctdb" document or whose records carry malformed values. A document without records is an empty
// list (the disc is not in the database).
std::optional<std::vector<CtdbEntry>> ParseCtdbReply(const std::string& xml, std::string& error);

enum class CtdbResult { NotPresent, Verified, Differs };
struct CtdbVerdict {
  CtdbResult result = CtdbResult::NotPresent;
  int confidence = 0;  // summed over the matching records
};
// The disc's verdict from its CRC.
CtdbVerdict CtdbDiscVerdict(const std::vector<CtdbEntry>& entries, uint32_t discCrc);
// A track's verdict (0-based among the audio tracks) from its CRC; records without track CRCs, or
// with a different number of them, do not count.
CtdbVerdict CtdbTrackVerdict(const std::vector<CtdbEntry>& entries, int index, int audioTracks, uint32_t crc);
// "verified (confidence N)", "differs" or "not present".
std::string CtdbVerdictText(const CtdbVerdict& verdict);

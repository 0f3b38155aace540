// The rip log: one text file per disc rip in the output folder, telling how each track was read
// (program, drive, reading mode, offsets, table of contents, peak levels, checksums, AccurateRip
// and CUETools database verdicts, errors) so the user can show that a rip is right.
#pragma once
#include <string>
#include <vector>

class CDInfo;
struct TrackOutcome;

struct RipLogFacts {
  std::string program;      // name and version
  std::string date;
  std::string drive;        // the drive's name (an image drive's path)
  std::string readingMode;  // the drive settings that shape the read
  std::string offsetHint;   // what the AccurateRip drive offset list says about the drive
  std::string accurateRip;  // what the database lookup said
  std::string accurateRipDisc;  // the disc's dBAR file name
  std::string ctdb;         // the CUETools database's verdict and what its lookup said
  bool completed = true;
};

std::string FormatRipLog(const RipLogFacts& facts, const CDInfo& disc, const std::vector<TrackOutcome>& outcomes);

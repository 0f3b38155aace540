// Turning the album record's tracks into the tasks of a ripping job: whole tracks, or one section
// of the disc with its CUE sheet.
#pragma once
#include <string>
#include <vector>

#include "pipeline/TrackTask.h"

class CDInfo;

struct CdJobOptions {
  bool compressed = true;   // through "EncoderType", else to WAV
  std::vector<int> tracks;  // track numbers to rip; empty = every audio track
  int trackOffset = 0;      // added to the numbers in names and tags
};

// Appends one task per selected audio track, in disc order. Returns the number of tasks made, or
// -1 (with `error` set) when the configured encoder is not available.
int BuildCdJobTasks(const CDInfo& info, const CdJobOptions& options, CTrackTaskList& list, std::string* error = nullptr);

// A section of the disc: from a position in one track to a position in another (offsets in
// sectors from each track's start; clamped to the track).
struct SectionSpec {
  int fromTrack = 1;
  int fromOffset = 0;
  int toTrack = 1;
  int toOffset = -1;  // -1: the end of the track
  std::string name;   // file name of the section (without extension)
  std::string format;  // when set: the section is named by this file-name format, `name` as its title
  bool compressed = true;
  int trackOffset = 0;
};

// Writes the section's CUE sheet into "MP3OutputDir" and appends its task. Returns 1, or -1 with
// `error` set for an invalid section or a missing encoder.
int BuildSectionTask(CDInfo& info, const SectionSpec& section, CTrackTaskList& list, std::string* error = nullptr);

// "TRACK[:MM:SS:FF]" -> track and sector offset; false when malformed.
bool ParseTrackPosition(const std::string& text, int& track, int& offsetSectors, bool& hasOffset);

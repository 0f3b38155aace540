// Disc images in the layouts other programs write (one file per track with the gaps in the previous
// file, hidden audio before track one, generated gaps, sound files, an enhanced CD, cdrdao toc
// files), each with the disc it stands for, worked out independently of any sheet reader: the
// tests compare what the CD library makes of the sheet with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plym::image {

enum class SheetLayout {
  FilePerTrackGapsInPrevious,  // WAVE file per track, each INDEX 00 at the end of the previous file
  HiddenTrackOne,              // one bin; audio before track one's INDEX 01; a gap in the file
  PregapPostgap,               // one bin; PREGAP and POSTGAP generated as silence
  FlacPerTrack,                // FLAC files, one per track, names differing in case from the sheet
  EnhancedCd,                  // audio tracks, then a data track in a second session (REM SESSION)
  EnhancedCdGivenGaps,         // the same with REM LEAD-OUT, REM LEAD-IN and the data track's INDEX 00
  DataFirst,                   // one session: a data track, then audio tracks (no session marks)
  TocFile,                     // cdrdao toc: raw big-endian, #offset, a WAVE file, SILENCE, PREGAP, START
  TocEnhanced,                 // cdrdao toc: START before a track's data; a data track after its gap
};

struct SheetImage {
  std::string sheet;            // the .cue or .toc written
  std::vector<int32_t> starts;  // each track's start sector, then the lead-out
  std::vector<int32_t> ends;    // per track: the sector after its last (a track's audio ends before a
                                // following data track's pregap or session gap), else the next start
  std::vector<bool> data;       // per track: a data track
  std::vector<uint8_t> disc;    // the disc's audio bytes from sector 0 to the lead-out (data: zeros)
  std::vector<std::string> titles;  // CD-Text per track
};

// Writes the image into `dir` (existing). Throws nothing; an unwritable folder leaves files missing.
SheetImage WriteSheetImage(SheetLayout layout, const std::string& dir);

// Deterministic noise: every sample differs from its neighbours, so a shifted or swapped read shows.
std::vector<uint8_t> NoiseBytes(size_t bytes, uint32_t seed);

}  // namespace plym::image

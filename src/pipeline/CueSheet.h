// The CUE sheet written beside a section extracted from the disc.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CueTrack {
  std::string title;
  std::string artist;  // after the artist/title split
  int startSector = 0;
};

struct CueSheetInput {
  std::string name;  // the section's name (file name without extension)
  std::string genre, year, category, albumArtist, albumTitle, version;
  uint32_t discId = 0, volumeId = 0;
  bool compressed = false;
  std::string extension;  // the encoder's extension for a compressed section
  bool splitTrackName = false;
  int sectionStart = 0;
  std::vector<CueTrack> tracks;  // from the section's first to its last track
};

// The sheet's text.
std::string CueSheetText(const CueSheetInput& in);
// Writes "MP3OutputDir" + name + ".cue" anew; false when it cannot be written.
bool WriteCueSheet(const CueSheetInput& in, const std::string& outputDir);

// Writes cue/bin disc images of any table of contents: music-like audio, silence, deterministic
// noise or data tracks, with CD-Text (album, artist, every track) in the cue sheet. The build uses
// it for the demo disc; tests use it for images of the TOCs they need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plym::image {

inline constexpr int kSectorBytes = 2352;
inline constexpr int kSamplesPerSector = 588;  // stereo frames

enum class TrackContent { Music, Silence, Noise, Data };

struct ImageTrack {
  int sectors = 75;
  TrackContent content = TrackContent::Music;
  double level = 0.8;     // peak level of music, 0..1
  std::string title;      // CD-Text; empty writes none
  std::string performer;
};

struct DiscLayout {
  std::string title;      // album CD-Text
  std::string performer;
  std::vector<ImageTrack> tracks;
  uint32_t seed = 1;      // varies melodies and noise
};

// The demo disc: five tracks, about three minutes, one of them quiet.
DiscLayout DemoDiscLayout();

// A random table of contents of `tracks` tracks (lengths in sectors between the bounds), noise audio.
DiscLayout RandomLayout(uint32_t seed, int tracks, int minSectors, int maxSectors);

// The samples (or data sector bytes) of one track, as they go into the bin file.
std::vector<uint8_t> RenderTrack(const DiscLayout& layout, size_t index);

// Writes `cuePath` and the bin file beside it (same name, ".bin"). False with a reason on failure.
bool WriteCueImage(const DiscLayout& layout, const std::string& cuePath, std::string* error = nullptr);

// Start sector of each track in the image, and the lead-out as the last element.
std::vector<int32_t> TrackStarts(const DiscLayout& layout);

}  // namespace plym::image

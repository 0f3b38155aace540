// A "key disc" for read-offset tests: the library double's noise audio (see ScriptAudio.h) as the
// disc holds it, its frame-450 sums from their definition, and dBAR replies built from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DreloScriptAudio.h"

namespace plym::test {

// The disc's audio of sectors first .. first + sectors - 1 as 16-bit little-endian stereo bytes.
inline std::string ScriptNoiseAudio(int32_t firstSector, int32_t sectors) {
  std::string pcm;
  pcm.reserve(size_t(sectors) * 2352);
  for (int64_t w = int64_t(firstSector) * 1176; w < int64_t(firstSector + sectors) * 1176; ++w) {
    const uint16_t v = ScriptNoiseWord(uint32_t(w));
    pcm += char(v & 0xFF);
    pcm += char(v >> 8);
  }
  return pcm;
}

// The frame-450 sum of a track: sum over j = 0..587 of (j + 1) * sample 450 * 588 + j of the track.
inline uint32_t ReferenceFrame450(const std::string& trackPcm) {
  uint32_t sum = 0;
  for (uint32_t j = 0; j < 588; ++j) {
    const auto* p = reinterpret_cast<const uint8_t*>(trackPcm.data()) + 4 * (450 * 588 + j);
    const uint32_t sample = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    sum += (j + 1) * sample;
  }
  return sum;
}

struct DbarTrack {
  uint8_t confidence;
  uint32_t crc, frame450;
};

// One chunk of a dBAR reply.
inline std::string DbarChunk(uint32_t id1, uint32_t id2, uint32_t cddbId, const std::vector<DbarTrack>& tracks) {
  std::string b;
  auto put = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  b += char(tracks.size());
  put(id1);
  put(id2);
  put(cddbId);
  for (const DbarTrack& t : tracks) {
    b += char(t.confidence);
    put(t.crc);
    put(t.frame450);
  }
  return b;
}

}  // namespace plym::test

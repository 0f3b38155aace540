// Music-like audio for demo and test discs: a chord progression, a bass line and a melody.
#pragma once
#include <cstdint>
#include <vector>

namespace plym::image {

// Fills `pcm` (16-bit little-endian stereo, 44100 Hz) so that its peak is about `level` of full scale.
void SynthesizeMusic(std::vector<uint8_t>& pcm, double level, uint32_t seed);

}  // namespace plym::image

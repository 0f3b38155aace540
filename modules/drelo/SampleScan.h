// Per-chunk work on the samples a read delivers, written so the compiler vectorises it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace drelo {

// The largest magnitude of the 16-bit little-endian samples in `bytes` bytes (32768 for -32768).
int32_t PeakOfSamples(const uint8_t* data, size_t bytes);

// Swaps left and right in each stereo frame.
void SwapChannels(uint8_t* data, size_t bytes);

}  // namespace drelo

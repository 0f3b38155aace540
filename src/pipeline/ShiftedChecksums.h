// AccurateRip-style weighted sums of the same audio at every shift within a range, in one pass:
// the sums a drive's read offset is found with. Samples are stereo frames as 32-bit words (left in
// the low half), as the checksums take them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// T(s) = sum over m = first..last of m * X[base + s + m - 1] (mod 2^32), for every s in
// -range..+range; element s + range of the result. Samples outside `samples` count as silence.
// first = 1, last = 588 with `base` at the start of a track's sector 450 gives the frame-450
// sums; the track's own bounds give its whole v1 checksum.
std::vector<uint32_t> ShiftedWeightedSums(const std::vector<uint32_t>& samples, int64_t base, uint64_t first,
                                          uint64_t last, int range);

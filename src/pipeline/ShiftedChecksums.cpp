#include "pipeline/ShiftedChecksums.h"

std::vector<uint32_t> ShiftedWeightedSums(const std::vector<uint32_t>& samples, int64_t base, uint64_t first,
                                          uint64_t last, int range) {
  std::vector<uint32_t> sums;
  if (last < first || first == 0 || range < 0) return sums;
  const int64_t size = int64_t(samples.size());
  auto at = [&](int64_t i) { return i >= 0 && i < size ? samples[size_t(i)] : 0u; };
  // Direct sums at the first shift; every further shift follows from the one before:
  // T(s+1) = T(s) - U(s) - (first-1)·X[base+s+first-1] + last·X[base+s+last], with U the plain sum
  // of the window, which moves by one sample.
  const int64_t s0 = -range;
  uint32_t weighted = 0, plain = 0;
  for (uint64_t m = first; m <= last; ++m) {
    const uint32_t x = at(base + s0 + int64_t(m) - 1);
    weighted += uint32_t(m) * x;
    plain += x;
  }
  sums.reserve(size_t(2 * range + 1));
  sums.push_back(weighted);
  for (int64_t s = s0; s < range; ++s) {
    const uint32_t leaving = at(base + s + int64_t(first) - 1), entering = at(base + s + int64_t(last));
    weighted = weighted - plain - uint32_t(first - 1) * leaving + uint32_t(last) * entering;
    plain = plain - leaving + entering;
    sums.push_back(weighted);
  }
  return sums;
}

#include "pipeline/TrackChecksums.h"

#include <libdeflate.h>

#include <algorithm>

namespace {

// Index of the first null sample in [from, count), or count. Blocks without one are passed over
// with a branch-free test the compiler vectorises: music rarely has null samples outside silence.
size_t NextNull(const int16_t* s, size_t from, size_t count) {
  constexpr size_t kBlock = 32;
  size_t i = from;
  while (i + kBlock <= count) {
    int anyNull = 0;
    for (size_t k = 0; k < kBlock; ++k) anyNull |= s[i + k] == 0;
    if (anyNull) break;
    i += kBlock;
  }
  while (i < count && s[i] != 0) ++i;
  return i;
}

size_t NextNonNull(const int16_t* s, size_t from, size_t count) {
  while (from < count && s[from] == 0) ++from;
  return from;
}

}  // namespace

void CTrackChecksums::Begin(uint64_t totalFrames, bool firstTrack, bool lastTrack) {
  *this = CTrackChecksums();
  m_first = firstTrack ? kSkipFrames : 1;
  m_last = lastTrack ? (totalFrames > kSkipFrames ? totalFrames - kSkipFrames : 0) : totalFrames;
  m_crc = 0;
  m_crcNoNull = 0;
  m_ctdbCrc = 0;
}

void CTrackChecksums::Add(const int16_t* samples, size_t frames) {
  if (frames == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  m_crc = libdeflate_crc32(m_crc, bytes, frames * 4);
  // The CUETools window, when it is not the whole track (then it is m_crc).
  if (m_ctdbFrom > 0 || m_ctdbTo != UINT64_MAX) {
    const uint64_t at = m_position - 1, from = std::max(at, m_ctdbFrom), to = std::min(at + frames, m_ctdbTo);
    if (from < to) m_ctdbCrc = libdeflate_crc32(m_ctdbCrc, bytes + (from - at) * 4, (to - from) * 4);
  }

  // Runs of non-null samples go to the CRC in one call each.
  const size_t count = frames * 2;
  for (size_t i = NextNonNull(samples, 0, count); i < count;) {
    const size_t runEnd = NextNull(samples, i, count);
    m_crcNoNull = libdeflate_crc32(m_crcNoNull, bytes + i * 2, (runEnd - i) * 2);
    i = NextNonNull(samples, runEnd, count);
  }

  // Frames whose multiplier lies in [m_first, m_last] count. A track has fewer than 2^32 frames,
  // so the products are 32 x 32 bits, which vector units multiply directly.
  const uint64_t begin = m_position, end = m_position + frames;  // multipliers [begin, end)
  m_position = end;
  const uint64_t from = std::max(begin, m_first), to = std::min(end, m_last + 1);
  if (from >= to) return;
  const int16_t* s = samples + (from - begin) * 2;
  const size_t n = size_t(to - from);
  const uint32_t first = uint32_t(from);
  uint32_t low = 0, high = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t value = uint32_t(uint16_t(s[2 * k])) | (uint32_t(uint16_t(s[2 * k + 1])) << 16);
    const uint64_t product = uint64_t(value) * uint32_t(first + k);
    low += uint32_t(product);
    high += uint32_t(product >> 32);
  }
  m_sumLow += low;
  m_sumHigh += high;
}

TrackChecksumValues CTrackChecksums::Values() const {
  TrackChecksumValues v;
  v.accurateRipV1 = m_sumLow;
  v.accurateRipV2 = m_sumLow + m_sumHigh;
  v.crc32 = m_crc;
  v.crc32NoNull = m_crcNoNull;
  v.frames = m_position - 1;
  const bool whole = m_ctdbFrom == 0 && m_ctdbTo == UINT64_MAX;
  v.ctdbCrc = whole ? m_crc : m_ctdbCrc;
  v.ctdbFrames = whole ? v.frames : std::min(v.frames, m_ctdbTo) - std::min(std::min(v.frames, m_ctdbTo), m_ctdbFrom);
  return v;
}

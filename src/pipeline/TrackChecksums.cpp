#include "pipeline/TrackChecksums.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

void CTrackChecksums::Begin(uint64_t totalFrames, bool firstTrack, bool lastTrack) {
  *this = CTrackChecksums();
  m_first = firstTrack ? kSkipFrames : 1;
  m_last = lastTrack ? (totalFrames > kSkipFrames ? totalFrames - kSkipFrames : 0) : totalFrames;
  m_crc = uint32_t(crc32_z(0, nullptr, 0));
  m_crcNoNull = m_crc;
  m_ctdbCrc = m_crc;
}

void CTrackChecksums::Add(const int16_t* samples, size_t frames) {
  if (frames == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  m_crc = uint32_t(crc32_z(m_crc, bytes, frames * 4));
  // The CUETools window, when it is not the whole track (then it is m_crc).
  if (m_ctdbFrom > 0 || m_ctdbTo != UINT64_MAX) {
    const uint64_t at = m_position - 1, from = std::max(at, m_ctdbFrom), to = std::min(at + frames, m_ctdbTo);
    if (from < to) m_ctdbCrc = uint32_t(crc32_z(m_ctdbCrc, bytes + (from - at) * 4, (to - from) * 4));
  }

  // Runs of non-null samples go to the CRC in one call each.
  const size_t count = frames * 2;
  size_t i = 0;
  while (i < count) {
    while (i < count && samples[i] == 0) ++i;
    size_t runStart = i;
    while (i < count && samples[i] != 0) ++i;
    if (i > runStart) m_crcNoNull = uint32_t(crc32_z(m_crcNoNull, bytes + runStart * 2, (i - runStart) * 2));
  }

  // Frames whose multiplier lies in [m_first, m_last] count.
  const uint64_t begin = m_position, end = m_position + frames;  // multipliers [begin, end)
  m_position = end;
  const uint64_t from = std::max(begin, m_first), to = std::min(end, m_last + 1);
  if (from >= to) return;
  uint32_t low = m_sumLow, high = m_sumHigh;
  const int16_t* s = samples + (from - begin) * 2;
  for (uint64_t m = from; m < to; ++m, s += 2) {
    uint32_t value = uint32_t(uint16_t(s[0])) | (uint32_t(uint16_t(s[1])) << 16);
    uint64_t product = uint64_t(value) * m;
    low += uint32_t(product);
    high += uint32_t(product >> 32);
  }
  m_sumLow = low;
  m_sumHigh = high;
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

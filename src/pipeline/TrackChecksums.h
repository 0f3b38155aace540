// Checksums of one track's audio, computed while the samples go by (no second pass): the
// AccurateRip checksums in both versions, the CRC32 of the audio, the CRC32 without null samples
// that other rippers print in their logs, and the CRC32 of the part the CUETools database covers.
#pragma once
#include <cstddef>
#include <cstdint>

struct TrackChecksumValues {
  uint32_t accurateRipV1 = 0;
  uint32_t accurateRipV2 = 0;
  uint32_t crc32 = 0;
  uint32_t crc32NoNull = 0;  // 16-bit samples of value 0 left out
  uint64_t frames = 0;       // stereo samples seen
  uint32_t ctdbCrc = 0;      // CRC32 of the frames in the CUETools database's window
  uint64_t ctdbFrames = 0;   // frames in that window
};

class CTrackChecksums {
 public:
  // `totalFrames` is the track's length in stereo samples (needed up front: the last track's
  // checksum leaves out its last five sectors). AccurateRip leaves out the first five sectors less
  // one sample of the disc's first track and the last five sectors of its last track.
  void Begin(uint64_t totalFrames, bool firstTrack, bool lastTrack);
  // The CUETools database's window of the track: frames [from, to). Whole by default.
  void SetCtdbWindow(uint64_t from, uint64_t to) {
    m_ctdbFrom = from;
    m_ctdbTo = to;
  }
  // Interleaved 16-bit stereo samples, little-endian as on the disc, in track order.
  void Add(const int16_t* samples, size_t frames);
  TrackChecksumValues Values() const;

  static constexpr uint32_t kSkipFrames = 5 * 588;

 private:
  uint64_t m_first = 1;        // first multiplier that counts
  uint64_t m_last = 0;         // last multiplier that counts
  uint64_t m_position = 1;     // multiplier of the next frame
  uint32_t m_sumLow = 0;       // low halves of the products (v1)
  uint32_t m_sumHigh = 0;      // high halves (v2 = low + high)
  uint32_t m_crc = 0;
  uint32_t m_crcNoNull = 0;
  uint64_t m_ctdbFrom = 0, m_ctdbTo = UINT64_MAX;
  uint32_t m_ctdbCrc = 0;
};

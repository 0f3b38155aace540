// The codec manager as the encoders see it: the process-wide list of drivers offering an MP3
// format (enumerated once), and a conversion stream that stages PCM and converts it in the amounts
// the driver consumes.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encoders/AcmDrivers.h"

class CAcmCodec {
 public:
  // Fills the driver list (each driver with its formats of tag 85 or 624).
  void EnumDrivers();
  bool HasMp3Format() const { return m_bMp3FormatPresent; }
  const std::vector<CAcmDriverInfo>& Drivers() const { return m_drivers; }
  // The driver's long name when it has a format with the tag, else "".
  std::string GetACMCodecName(size_t driver, int formatTag) const;
  // The name of format `format` of driver `driver` when its tag matches, else "".
  std::string GetFormatName(size_t driver, size_t format, int formatTag) const;
  // "Codec details for driver index %d" and one line per text of the driver.
  std::string DisplayCodecInfo(size_t driver) const;

 private:
  std::vector<CAcmDriverInfo> m_drivers;
  bool m_bMp3FormatPresent = false;
};

// The process-wide codec object; its drivers are enumerated on first use.
CAcmCodec& AcmCodec();

// One PCM-to-MP3 conversion. PCM is staged and converted once at least as much is staged as the
// driver consumed the first time; a chunk smaller than that waits for the next or for the end.
class CAcmConversion {
 public:
  static constexpr uint32_t kStagingBytes = 18432;
  static constexpr uint32_t kOutputBytes = 9216;

  // 0 on success, 1 when no driver or format matches or the driver refuses the stream. The
  // first driver whose long name contains `codec` and its first format with the tag whose name
  // contains `format` are chosen.
  int InitStream(const std::string& codec, const std::string& format, int formatTag, int sampleRate, int channels,
                 bool highQuality);
  // Converts n 16-bit values (with `end`: and everything staged, then drains the driver) into
  // `out` (kOutputBytes); non-zero when the driver failed. At the end, call again with no samples
  // until nothing more is produced.
  int Convert(const int16_t* samples, uint32_t n, uint8_t* out, uint32_t& produced, bool end);
  const CAcmFormat& Format() const { return m_format; }
  const CAcmDriverInfo& Driver() const { return m_driver; }

 private:
  CAcmDriverInfo m_driver;
  CAcmFormat m_format;
  std::unique_ptr<CAcmDriverStream> m_stream;
  std::vector<uint8_t> m_staging;
  uint32_t m_staged = 0;
  uint32_t m_threshold = 0;  // what the first conversion consumed
  bool m_converted = false;
};

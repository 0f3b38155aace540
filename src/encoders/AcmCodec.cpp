/*
 * Builds the process-wide list of MP3-capable drivers once and runs one PCM-to-MP3 conversion over
 * a driver stream. AcmCodec enumerates drivers at 44.1 kHz stereo on its first call.
 * CAcmConversion::InitStream enumerates again for the stream's own rate and channels, picks a
 * driver and format by name, and opens a CAcmDriverStream. Convert then stages the caller's PCM in
 * m_staging, hands the stream as much as it will consume, and shifts the remainder forward for the
 * next call.
 */
#include "encoders/AcmCodec.h"

#include <cstring>

#include "core/Trace.h"
#include "core/UserInterface.h"

void CAcmCodec::EnumDrivers() {
  m_drivers.clear();
  m_bMp3FormatPresent = false;
  for (CAcmDriverInfo& driver : EnumerateAcmDrivers(44100, 2)) {
    // Each driver is kept, even with no MP3 format left, so indices into Drivers() follow the
    // enumeration order.
    CAcmDriverInfo kept = driver;
    kept.formats.clear();
    for (const CAcmFormat& f : driver.formats) {
      // Tags 85 and 624 pass and any other format is dropped. HasMp3Format turns true at the first
      // format that passes.
      if (f.nFormatTag != kWaveFormatMpegLayer3 && f.nFormatTag != kWaveFormatMpegLayer3Alt) continue;
      m_bMp3FormatPresent = true;
      PLYM_TRACE2(TraceModule::EncoderWinCodec, "Add encoder format to list\n");
      kept.formats.push_back(f);
    }
    m_drivers.push_back(std::move(kept));
  }
}

std::string CAcmCodec::GetACMCodecName(size_t driver, int formatTag) const {
  if (driver >= m_drivers.size()) return {};
  for (const CAcmFormat& f : m_drivers[driver].formats)
    if (f.nFormatTag == formatTag) return m_drivers[driver].strLongName;
  return {};
}

std::string CAcmCodec::GetFormatName(size_t driver, size_t format, int formatTag) const {
  if (driver >= m_drivers.size() || format >= m_drivers[driver].formats.size()) return {};
  const CAcmFormat& f = m_drivers[driver].formats[format];
  return f.nFormatTag == formatTag ? f.strName : std::string();
}

std::string CAcmCodec::DisplayCodecInfo(size_t driver) const {
  char head[64];
  std::snprintf(head, sizeof head, "Codec details for driver index %d\n", int(driver));
  std::string text = head;
  // An index past the list gives the heading line alone.
  if (driver >= m_drivers.size()) return text;
  const CAcmDriverInfo& d = m_drivers[driver];
  text += "   Short name: " + d.strShortName + "\n";
  text += "   Long name: " + d.strLongName + "\n";
  text += "   Formats: " + std::to_string(d.formats.size()) + "\n";
  return text;
}

CAcmCodec& AcmCodec() {
  static CAcmCodec codec;
  static std::once_flag enumerated;
  // The static is built once, and call_once runs EnumDrivers a single time even when threads call
  // in together; later calls return the filled object.
  std::call_once(enumerated, [] { codec.EnumDrivers(); });
  return codec;
}

int CAcmConversion::InitStream(const std::string& codec, const std::string& format, int formatTag, int sampleRate,
                               int channels, bool highQuality) {
  // State is cleared first, so after any failure below there is no stream and Convert returns 1.
  m_stream.reset();
  m_staged = m_threshold = 0;
  m_converted = false;
  // The list was made for 44.1 kHz stereo; the stream's own rate and channels decide the formats.
  const std::vector<CAcmDriverInfo> drivers = EnumerateAcmDrivers(sampleRate, channels);
  const CAcmDriverInfo* driver = nullptr;
  for (const CAcmDriverInfo& d : drivers) {
    bool hasTag = false;
    for (const CAcmFormat& f : d.formats) hasTag = hasTag || f.nFormatTag == formatTag;
    // The first driver offering the tag whose long name contains codec wins.
    if (hasTag && d.strLongName.find(codec) != std::string::npos) {
      driver = &d;
      break;
    }
  }
  if (!driver) return 1;
  const CAcmFormat* chosen = nullptr;
  for (const CAcmFormat& f : driver->formats) {
    if (f.nFormatTag == formatTag && f.strName.find(format) != std::string::npos) {
      chosen = &f;
      break;
    }
  }
  if (!chosen) {
    PLYM_TRACE0(TraceModule::EncoderWinCodec, "CAcmCodec::InitStream() Coul not find target format\n");
    return 1;
  }
  // driver and chosen point into the local list, so they must be copied out before that list goes
  // away at return.
  m_driver = *driver;
  m_format = *chosen;
  m_staging.assign(kStagingBytes, 0);
  m_stream = std::make_unique<CAcmDriverStream>();
  if (!m_stream->Open(m_driver, m_format, sampleRate, channels, highQuality)) {
    m_stream.reset();
    plym::UI().ShowMessage("Failed to open a stream to do PCM to MP3 conversion", plym::MessageKind::Error);
    return 1;
  }
  return 0;
}

int CAcmConversion::Convert(const int16_t* samples, uint32_t n, uint8_t* out, uint32_t& produced, bool end) {
  produced = 0;
  if (!m_stream) return 1;
  const uint32_t bytes = n * 2;
  // n counts 16-bit values, not frames. A chunk that does not fit beside what is staged is refused
  // whole: with 10000 bytes staged, 5000 values (10000 bytes) exceed the 8432 bytes free, and
  // nothing is staged.
  if (bytes > kStagingBytes - m_staged) return 1;  // more than a chunk the encoder allows
  if (bytes) std::memcpy(m_staging.data() + m_staged, samples, bytes);
  m_staged += bytes;
  bool ok = true;
  // m_threshold starts at 0, so the first call tries whatever is staged. After the first
  // consumption, a call needs as much staged as that took, for example 4608 bytes if the first
  // call consumed one stereo frame of 1152 samples.
  while (ok && m_staged > 0 && m_staged >= m_threshold) {
    uint32_t consumed = 0, made = 0;
    // Output is appended after what this call has already produced, and stays within kOutputBytes.
    ok = m_stream->Convert(m_staging.data(), m_staged, out + produced, kOutputBytes - produced, false, consumed, made);
    produced += made;
    if (consumed == 0) break;  // less than a block: it waits for more
    // The unconsumed bytes move to the front of m_staging, so the next chunk is appended after
    // them.
    std::memmove(m_staging.data(), m_staging.data() + consumed, m_staged - consumed);
    m_staged -= consumed;
    if (!m_converted) m_threshold = consumed;
    m_converted = true;
  }
  if (ok && end) {
    // Everything staged, then what the driver still holds; a caller repeats the end until nothing
    // more comes.
    uint32_t consumed = 0, made = 0;
    ok = m_stream->Convert(m_staging.data(), m_staged, out + produced, kOutputBytes - produced, true, consumed, made);
    produced += made;
    // With end the stream reports everything consumed, so nothing stays staged.
    m_staged = 0;
  }
  return ok ? 0 : 1;
}

// The codec manager's drivers on this platform: FFmpeg's MP3 encoders, each offered as a driver
// with one format per bit rate and channel mode it encodes from 16-bit PCM at 44.1 kHz, named as
// such drivers name them ("MPEG Layer-3, 128 kBit/s, 44.100 kHz, Stereo").
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kWaveFormatMpegLayer3 = 85;
inline constexpr int kWaveFormatMpegLayer3Alt = 624;

struct CAcmFormat {
  int nFormatIndex = 0;
  int nFormatTag = kWaveFormatMpegLayer3;
  int nSampleRate = 44100;
  int nChannels = 2;
  int nBitRate = 0;  // kbit/s
  std::string strName;
};

struct CAcmDriverInfo {
  std::string strShortName;  // the encoder's name ("libmp3lame")
  std::string strLongName;   // its description
  std::vector<CAcmFormat> formats;
};

// The drivers with their MP3 formats for 16-bit PCM of `channels` at `rate`.
std::vector<CAcmDriverInfo> EnumerateAcmDrivers(int rate = 44100, int channels = 2);

// One conversion stream of a driver: PCM in, the driver's format out.
class CAcmDriverStream {
 public:
  CAcmDriverStream();
  ~CAcmDriverStream();
  CAcmDriverStream(const CAcmDriverStream&) = delete;
  CAcmDriverStream& operator=(const CAcmDriverStream&) = delete;

  // False when the driver cannot convert PCM of this rate and channel count to the format.
  bool Open(const CAcmDriverInfo& driver, const CAcmFormat& format, int rate, int channels, bool highQuality);
  // Converts whole blocks of the source (all of it with `end`, which also drains the driver) into
  // at most `capacity` bytes. Reports the bytes consumed and produced; false on a driver error.
  bool Convert(const uint8_t* source, uint32_t length, uint8_t* target, uint32_t capacity, bool end,
               uint32_t& consumed, uint32_t& produced);
  // Bytes of PCM per block (one frame of the codec).
  uint32_t BlockBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// The VQF file as the TwinVQ encoder writes it: a header of big-endian sub-chunks made from the
// header record, the "DATA" marker, then the frames' quantisation indexes packed as bits, most
// significant first, with no alignment between frames.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "tvqenc.h"

// The header chunk and the "DATA" marker: identifier (12 bytes), the byte count of the sub-chunks
// (big-endian), "COMM" (channel mode, bit rate, sampling rate, security level), then "NAME", "COMT",
// "AUTH", "(c) ", "FILE" for the texts that are not empty and "DSIZ" when the data size is set.
std::string BuildVqfHeader(const TvqHeaderInfo& header);

// Bits written most significant first through a 1024-byte buffer.
class CVqfBitFile {
 public:
  CVqfBitFile() = default;
  ~CVqfBitFile();
  CVqfBitFile(const CVqfBitFile&) = delete;
  CVqfBitFile& operator=(const CVqfBitFile&) = delete;

  bool Open(const std::string& path);
  // Bytes before the bit stream (the header).
  bool WriteBytes(const std::string& bytes);
  // The low `width` bits of `value` (0 <= width <= 32).
  void PutBits(uint32_t value, int width);
  // Writes the partly filled buffer rounded up to whole bytes (the remaining low bits 0) and
  // closes the file; false when anything could not be written.
  bool Close();
  bool IsOpen() const { return m_fp != nullptr; }

 private:
  bool Flush(size_t bytes);

  FILE* m_fp = nullptr;
  uint8_t m_buffer[1024] = {};
  uint32_t m_bits = 0;  // bits filled in the buffer
  bool m_failed = false;
};

// Packs one frame's indexes in the file's order. The widths come from `conf` and `vectors`; a
// long-window frame first refreshes the vector widths through `update` (when given).
void PackVqfFrame(CVqfBitFile& out, const TvqIndex& index, const TvqConfInfo& conf, TvqVectorInfo& vectors,
                  int channels, TVQ_ENCUPDATEVECTORINFO update);

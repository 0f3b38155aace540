// The first MPEG audio frame header of a file (after an ID3 version 2 tag): bit rate, sample
// rate, channels and layer, and a count of the file's frames for the sample count.
#pragma once
#include <cstdint>
#include <string>

struct MpegHeaderInfo {
  int bitRate = 0;     // kbit/s
  int sampleRate = 0;  // Hz
  int channels = 0;
  int layer = 0;       // 1, 2 or 3
  int version = 0;     // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int64_t audioStart = 0;     // offset of the first frame
  int64_t samplesPerChannel = 0;  // over every frame that follows the first
};

// Decodes a 4-byte frame header; false when it is not a valid layer I/II/III header.
bool DecodeMpegFrameHeader(const uint8_t header[4], MpegHeaderInfo& info, int& frameBytes);

enum class MpegScan { Ok, CannotOpen, NoSync };
// Finds the first frame of `path` (after an ID3 version 2 tag) and counts the frames that follow.
MpegScan ScanMpegFile(const std::string& path, MpegHeaderInfo& info);

// Reads the header of `path`, which must hold MPEG audio of `expectedLayer`. On failure shows
// the reason (sync not found, or the layer does not match the extension) and returns false.
bool ReadMpegHeader(const std::string& path, int expectedLayer, MpegHeaderInfo& info);

/*
 * Finds and decodes the first MPEG audio frame of a file and counts the file's frames.
 * ScanMpegFile skips an ID3v2 tag and any zero padding after it. It then decodes the first header
 * with DecodeMpegFrameHeader and hops from frame to frame by each decoded size until a header
 * fails to decode. ReadMpegHeader wraps the scan, checks the layer against the caller's
 * expectation, and reports each failure through Complain.
 */
#include "pipeline/MPEGHeader.h"

#include <taglib/id3v2header.h>
#include <taglib/tbytevector.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {

// Bit rates (kbit/s) by [MPEG-1 ? 0 : 1][layer - 1][index]; indexes 0 (free) and 15 are invalid.
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// Indexed by [MPEG-1 ? 0 : 1][rate index]; MPEG-2.5 uses the second row, halved.
constexpr int kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

// Every failure goes both to the trace log and to an error message shown to the user.
void Complain(const std::string& text) {
  PLYM_TRACE0(TraceModule::MPEGHeader, "%s\n", text.c_str());
  plym::UI().ShowMessage(text, plym::MessageKind::Error);
}

void ComplainNoSync(const std::string& path) {
  char text[4096];
  std::snprintf(text, sizeof text, "Could not find MPEG sync header\r\nConversion of file %s has been aborted",
                path.c_str());
  Complain(text);
}

}  // namespace

bool DecodeMpegFrameHeader(const uint8_t h[4], MpegHeaderInfo& info, int& frameBytes) {
  // h[0] equal to 0xFF and h[1] above 0xDF require all 11 sync bits to be set.
  if (h[0] != 0xFF || h[1] <= 0xDF) return false;
  int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
  int bitIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  // Rejected are the reserved version code 1, layer code 0, bit-rate indexes 0 (free format) and
  // 15, and sample-rate index 3. Layer codes 3, 2 and 1 become layers 1, 2 and 3.
  if (versionBits == 1 || layerBits == 0 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return false;
  bool mpeg1 = versionBits == 3;
  info.version = mpeg1 ? 1 : versionBits == 2 ? 2 : 25;
  info.layer = 4 - layerBits;
  info.bitRate = kBitRates[mpeg1 ? 0 : 1][info.layer - 1][bitIndex];
  info.sampleRate = kSampleRates[mpeg1 ? 0 : 1][rateIndex];
  // MPEG-2.5 halves the MPEG-2 rate, e.g. the 22050 Hz entry becomes 11025 Hz.
  if (info.version == 25) info.sampleRate /= 2;
  // Only channel mode 3 is single channel; every other mode counts as 2.
  info.channels = (h[3] >> 6) == 3 ? 1 : 2;
  const int bps = info.bitRate * 1000;
  if (info.layer == 1)
    frameBytes = (12 * bps / info.sampleRate + padding) * 4;
  else if (info.layer == 3 && !mpeg1)
    frameBytes = 72 * bps / info.sampleRate + padding;
  else
    frameBytes = 144 * bps / info.sampleRate + padding;
  // Requiring more than 4 bytes guarantees that the frame walk in ScanMpegFile always moves
  // forward.
  return frameBytes > 4;
}

MpegScan ScanMpegFile(const std::string& path, MpegHeaderInfo& info) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MpegScan::CannotOpen;
  in.seekg(0, std::ios::end);
  const int64_t size = in.tellg();
  in.seekg(0);
  int64_t start = 0;
  char id3[10] = {};
  // completeTagSize covers the header, the body and any footer, so `start` lands just after the
  // tag. A file shorter than 10 bytes, or one not starting with "ID3", starts at 0.
  if (in.read(id3, 10) && std::string(id3, 3) == "ID3") {
    TagLib::ID3v2::Header header(TagLib::ByteVector(id3, 10));
    start = header.completeTagSize();
  }
  // Some taggers pad beyond the size they record.
  in.clear();
  // A short first read leaves failbit set and seekg would then do nothing, hence the clear above.
  in.seekg(start);
  while (in.get() == 0) ++start;
  // Reading zeros up to end of file sets the eof and fail bits; they are cleared before seeking
  // back to the first non-zero byte.
  in.clear();
  in.seekg(start);
  uint8_t h[4] = {};
  int frameBytes = 0;
  // Only the position right after the tag and the padding is tried, so any other bytes there give
  // NoSync.
  if (!in.read(reinterpret_cast<char*>(h), 4) || !DecodeMpegFrameHeader(h, info, frameBytes)) return MpegScan::NoSync;
  info.audioStart = start;
  // Walk the frames for the length; the walk ends at anything that is not a frame (a tag).
  const int samplesPerFrame = info.layer == 1 ? 384 : (info.layer == 3 && info.version != 1) ? 576 : 1152;
  int64_t frames = 0;
  // The walk starts at the first frame itself, so that frame is counted too. Each step uses the
  // size decoded from the frame just read, so changes of bit rate are followed. The walk stops at
  // the end of the file or at the first bytes that are no valid header.
  for (int64_t at = start; at + 4 <= size; at += frameBytes) {
    in.seekg(at);
    MpegHeaderInfo f;
    if (!in.read(reinterpret_cast<char*>(h), 4) || !DecodeMpegFrameHeader(h, f, frameBytes)) break;
    ++frames;
  }
  info.samplesPerChannel = frames * samplesPerFrame;
  return MpegScan::Ok;
}

bool ReadMpegHeader(const std::string& path, int expectedLayer, MpegHeaderInfo& info) {
  switch (ScanMpegFile(path, info)) {
    // Text 3167 of the language table, formatted with the path.
    case MpegScan::CannotOpen: Complain(FormatString(3167, path.c_str())); return false;
    case MpegScan::NoSync: ComplainNoSync(path); return false;
    case MpegScan::Ok: break;
  }
  // A layer other than `expectedLayer` is reported to the user as a mismatch with the file's
  // extension.
  if (info.layer != expectedLayer) {
    char text[4096];
    std::snprintf(text, sizeof text,
                  "Extention of file %s \r\ndoes not match MPEG Layer Tag, File conversion has been aborted",
                  path.c_str());
    Complain(text);
    return false;
  }
  return true;
}

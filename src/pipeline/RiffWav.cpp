/*
 * Wraps MPEG audio files in a RIFF WAVE container and takes the container off again. RiffWavHeader
 * assembles the RIFF, fmt, fact and data chunk headers around a format block chosen by layer.
 * WrapInRiffWav reads the whole MPEG file, derives the sample count and writes header plus data.
 * UnwrapRiffWav finds the data chunk and writes its bytes to a .mp3 beside the source.
 * AddRiffWavHeader and UnwrapRiffWav report failures through Show.
 */
#include "pipeline/RiffWav.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/AtomicFile.h"
#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "pipeline/FileNaming.h"
#include "pipeline/MPEGHeader.h"
#include "pipeline/TrackTask.h"

namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint32_t Get32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// The nominal frame length that the layer 3 block size is computed from.
double Layer3FrameLength(int sampleRate) {
  switch (sampleRate) {
    case 8000:
    case 16000: return 1152.0;
    case 32000: return 2304.0;
    case 44100:
    case 48000: return 2293.2;
    default: return sampleRate > 32000 ? 2293.2 : 1146.6;  // 11025, 22050 and the rest
  }
}

// Builds the fmt chunk body: 30 bytes for layer 3, 40 for layer 2 and 32 otherwise, each an
// 18-byte common part followed by the extra bytes its size field announces.
std::string FormatBlock(int layer, int bitRateKbps, int sampleRate, int channels) {
  std::string f;
  const uint32_t bps = uint32_t(bitRateKbps) * 1000;
  if (layer == kRiffWavLayer3) {
    Put16(f, 0x0055);
    Put16(f, uint32_t(channels));
    Put32(f, uint32_t(sampleRate));
    Put32(f, bps / 8);
    Put16(f, 1);   // block align
    Put16(f, 0);   // bits per sample
    Put16(f, 12);  // extra size
    Put16(f, 1);   // ID
    Put32(f, 2);   // flags
    // Example: 128 kbps at 44100 Hz gives 2293.2 / (705600 / 128000) = 2293.2 / 5.5125 = 416; a
    // zero bit rate gives 0.
    double blockSize = bitRateKbps > 0 ? Layer3FrameLength(sampleRate) / ((sampleRate * 16.0) / (bps * 1.0)) : 0.0;
    Put16(f, uint32_t(blockSize));
    Put16(f, bitRateKbps == 18 ? 4 : bitRateKbps == 20 ? 2 : 1);
    Put16(f, 1393);  // codec delay
  } else if (layer == kRiffWavLayer2) {
    Put16(f, 0x0050);
    Put16(f, uint32_t(channels));
    Put32(f, uint32_t(sampleRate));
    Put32(f, bps / 8);
    Put16(f, 1);
    Put16(f, 0);
    Put16(f, 22);
    Put16(f, 2);  // head layer
    Put32(f, bps);
    Put16(f, channels == 2 ? 1 : 8);  // head mode: stereo or single channel
    Put16(f, 0);                      // mode extension
    Put16(f, 0);                      // emphasis
    Put16(f, 20);                     // flags
    Put32(f, 0);                      // PTS low and high
    Put32(f, 0);
  } else {
    Put16(f, 0x0270);
    Put16(f, uint32_t(channels));
    Put32(f, uint32_t(sampleRate));
    Put32(f, 16500);
    Put16(f, 384);
    Put16(f, 0);
    Put16(f, 14);
    static const uint8_t extra[14] = {0x01, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0};
    f.append(reinterpret_cast<const char*>(extra), sizeof extra);
  }
  return f;
}

std::string WithExtension(const std::string& path, const char* extension) {
  return StripExtension(path) + extension;
}

void Show(const std::string& text) {
  PLYM_TRACE0(TraceModule::MPEGHeader, "%s\n", text.c_str());
  plym::UI().ShowMessage(text, plym::MessageKind::Error);
}

}  // namespace

std::string RiffWavHeader(int layer, int bitRateKbps, int sampleRate, int channels, uint32_t dataBytes,
                          uint32_t sampleCount) {
  const std::string format = FormatBlock(layer, bitRateKbps, sampleRate, channels);
  const uint32_t f = uint32_t(format.size());
  std::string h = "RIFF";
  // The RIFF size counts everything after its own field: WAVE, the fmt header, the 12-byte fact
  // chunk and the data header (32 bytes), plus the format block and the data. With a 30-byte layer
  // 3 block, the whole header is 70 bytes.
  Put32(h, f + dataBytes + 32);
  h += "WAVEfmt ";
  Put32(h, f);
  h += format;
  h += "fact";
  Put32(h, 4);
  Put32(h, sampleCount);
  h += "data";
  Put32(h, dataBytes);
  return h;
}

int RiffWavLayerOf(const std::string& path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  // The character two past the dot decides: "a.mp3" gives layer 3 and "a.mp2" layer 2. A name with
  // no dot, or with fewer than three characters after it, falls to the other kind.
  if (dot == std::string::npos || name.size() < dot + 4) return kRiffWavScx;
  char third = name[dot + 3];
  return third == '3' ? kRiffWavLayer3 : third == '2' ? kRiffWavLayer2 : kRiffWavScx;
}

uint32_t RiffWavSampleCount(int layer, int bitRateKbps, int sampleRate, int channels, uint64_t dataBytes,
                            int64_t layer3SamplesPerChannel) {
  // Layer 3 takes the count from the file scan, truncated to 32 bits; it is 0 when the scan
  // failed.
  if (layer == kRiffWavLayer3) return uint32_t(layer3SamplesPerChannel);
  if (bitRateKbps <= 0 || channels <= 0) return 0;
  // Otherwise the data is rounded down to whole 384-byte blocks and scaled. At 44100 Hz stereo,
  // 192 kbps and 1000 bytes: 768 * 7.35 = 5644.8, then 5644 / 2 / 2 = 1411.
  double t = double(sampleRate) * channels * 16 / (double(bitRateKbps) * 1000.0) * double(dataBytes / 384 * 384);
  return uint32_t(uint64_t(t) / 2 / uint64_t(channels));
}

int WrapInRiffWav(const std::string& mpegPath, int bitRateKbps, int sampleRate, int channels, int layer,
                  const std::string& target) {
  std::string data;
  if (!plym::ReadWholeFile(mpegPath, data, SIZE_MAX)) return 1;
  // The container's sizes are 32-bit.
  if (data.size() > 0xFFFFFFFFull - 128) return 1;
  int64_t layer3Samples = 0;
  if (layer == kRiffWavLayer3) {
    MpegHeaderInfo info;
    if (ScanMpegFile(mpegPath, info) == MpegScan::Ok) layer3Samples = info.samplesPerChannel;
  }
  uint32_t count = RiffWavSampleCount(layer, bitRateKbps, sampleRate, channels, data.size(), layer3Samples);
  std::string wrapped = RiffWavHeader(layer, bitRateKbps, sampleRate, channels, uint32_t(data.size()), count);
  wrapped += data;
  // Without a target, the .wav beside the source is written atomically. With a target, it is
  // written with stdio, and a short write or a failed close returns 1.
  if (target.empty()) return plym::WriteFileAtomically(WithExtension(mpegPath, ".wav"), wrapped) ? 0 : 1;
  FILE* f = std::fopen(target.c_str(), "wb");
  if (!f) return 1;
  const bool written = std::fwrite(wrapped.data(), 1, wrapped.size(), f) == wrapped.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}

int AddRiffWavHeader(const std::string& mpegPath) {
  MpegHeaderInfo info;
  int layer = RiffWavLayerOf(mpegPath);
  // Only names whose extension marks layer 2 or 3 are accepted, and their header supplies the bit
  // rate, sample rate and channels.
  if (layer == kRiffWavScx || !ReadMpegHeader(mpegPath, layer, info)) {
    Show("Invalid MP3 file");
    return 1;
  }
  if (WrapInRiffWav(mpegPath, info.bitRate, info.sampleRate, info.channels, layer) != 0) {
    Show(FormatString(3167, WithExtension(mpegPath, ".wav").c_str()));
    return 1;
  }
  return 0;
}

int UnwrapRiffWav(const std::string& wavPath) {
  std::string file;
  if (!plym::ReadWholeFile(wavPath, file, SIZE_MAX)) {
    Show(FormatString(3167, wavPath.c_str()));
    return 1;
  }
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) {
    Show(FormatString(3179, wavPath.c_str()));
    return 1;
  }
  if (file.size() < 20 || file.substr(12, 8).find("fmt") == std::string::npos) {
    Show(FormatString(3180, wavPath.c_str()));
    return 1;
  }
  // The format tag is read where it sits when fmt is the first chunk; only the two tags
  // FormatBlock writes for layer 3 and layer 2 pass.
  uint32_t tag = file.size() >= 22 ? uint32_t(uint8_t(file[20])) | uint32_t(uint8_t(file[21])) << 8 : 0;
  if (tag != 0x55 && tag != 0x50) {
    Show(FormatString(3179, wavPath.c_str()));
    return 1;
  }
  // The data chunk: found by walking the chunks, else by its name anywhere after the RIFF header.
  size_t data = std::string::npos;
  for (size_t at = 12; at + 8 <= file.size();) {
    if (file.compare(at, 4, "data") == 0) {
      data = at;
      break;
    }
    // Chunk sizes are padded to even: a 5-byte chunk at 12 moves on to 12 + 8 + 5 + 1 = 26. A size
    // that points backwards or past the end stops the walk.
    uint64_t next = uint64_t(at) + 8 + Get32(file, at + 4) + (Get32(file, at + 4) & 1);
    if (next <= at || next > file.size()) break;
    at = size_t(next);
  }
  if (data == std::string::npos) data = file.find("data", 8);
  if (data == std::string::npos || data + 8 > file.size()) {
    Show(GetString(3178));
    return 1;
  }
  size_t start = data + 8;
  size_t length = Get32(file, data + 4);
  // A chunk that claims more than the file holds (or nothing) runs to the end of the file.
  if (length == 0 || start + length > file.size()) length = file.size() - start;
  std::string target = WithExtension(wavPath, ".mp3");
  if (!plym::WriteFileAtomically(target, file.substr(start, length))) {
    Show(FormatString(3167, target.c_str()));
    return 1;
  }
  return 0;
}

int RiffWavCommandFile(bool add, const std::string& path, bool deleteOriginal, std::string* written) {
  int rc = add ? AddRiffWavHeader(path) : UnwrapRiffWav(path);
  if (rc != 0) return rc;
  std::string target = WithExtension(path, add ? ".wav" : ".mp3");
  if (written) *written = target;
  // Never the file just written.
  if (deleteOriginal && target != path) std::remove(path.c_str());
  return 0;
}

int MP3ToRiffWav(CTrackTask& task, int bitRateKbps, int sampleRate, int channels) {
  int layer = RiffWavLayerOf(task.m_strOutFile);
  if (WrapInRiffWav(task.m_strOutFile, bitRateKbps, sampleRate, channels, layer) != 0) return 1;
  std::string mpeg = task.m_strOutFile;
  // The task is pointed at the .wav only after wrapping succeeded; then the MPEG file is removed.
  task.m_strOutFile = ReplaceExtension(mpeg, "wav");
  std::remove(mpeg.c_str());
  return 0;
}

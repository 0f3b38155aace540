#include "pipeline/FlacJoin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The frame header's CRC-8 (x^8 + x^2 + x + 1) and the frame's CRC-16 (x^16 + x^15 + x^2 + 1),
// both most significant bit first with a zero start value.
struct CrcTables {
  uint8_t crc8[256];
  uint16_t crc16[256];
  CrcTables() {
    for (int i = 0; i < 256; ++i) {
      uint8_t c = uint8_t(i);
      for (int b = 0; b < 8; ++b) c = uint8_t((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
      crc8[i] = c;
      uint16_t d = uint16_t(i << 8);
      for (int b = 0; b < 8; ++b) d = uint16_t((d & 0x8000) ? (d << 1) ^ 0x8005 : d << 1);
      crc16[i] = d;
    }
  }
};
const CrcTables kCrc;

uint8_t Crc8(const uint8_t* data, size_t n) {
  uint8_t c = 0;
  for (size_t i = 0; i < n; ++i) c = kCrc.crc8[c ^ data[i]];
  return c;
}

uint16_t Crc16(uint16_t c, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) c = uint16_t((c << 8) ^ kCrc.crc16[(c >> 8) ^ data[i]]);
  return c;
}

// The number coded as in UTF-8 (extended to 31 bits), as frame headers carry it.
size_t CodeNumber(uint32_t v, uint8_t* out) {
  if (v < 0x80) {
    out[0] = uint8_t(v);
    return 1;
  }
  size_t n = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
  for (size_t i = n - 1; i > 0; --i, v >>= 6) out[i] = uint8_t(0x80 | (v & 0x3F));
  out[0] = uint8_t((0xFF00 >> n) | v);
  return n;
}

// Reads a coded number at `p` (at most `left` bytes); its length, or 0 when it is not one.
size_t ReadNumber(const uint8_t* p, size_t left, uint32_t* v) {
  if (left == 0) return 0;
  size_t n = 0;
  uint8_t first = p[0];
  if (first < 0x80) n = 1;
  else if ((first & 0xE0) == 0xC0) n = 2;
  else if ((first & 0xF0) == 0xE0) n = 3;
  else if ((first & 0xF8) == 0xF0) n = 4;
  else if ((first & 0xFC) == 0xF8) n = 5;
  else if ((first & 0xFE) == 0xFC) n = 6;
  else return 0;
  if (n > left) return 0;
  uint32_t value = n == 1 ? first : first & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  *v = value;
  return n;
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

void Put24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool RenumberFlacFrame(const uint8_t* frame, size_t bytes, uint32_t expected, uint32_t number,
                       std::vector<uint8_t>& renumbered, uint32_t* blockSize, std::string* error) {
  // Sync code with a fixed block size, then block size and rate codes, channels and sample size.
  if (bytes < 8 || frame[0] != 0xFF || frame[1] != 0xF8) return Fail(error, "no fixed-block-size frame");
  uint32_t old = 0;
  const size_t numberBytes = ReadNumber(frame + 4, bytes - 4, &old);
  if (numberBytes == 0 || old != expected)
    return Fail(error, "frame " + std::to_string(expected) + " is not where it was expected");
  size_t header = 4 + numberBytes;
  const int sizeCode = frame[2] >> 4, rateCode = frame[2] & 0x0F;
  const size_t sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
  const size_t rateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
  if (header + sizeBytes + rateBytes + 1 + 2 > bytes) return Fail(error, "a frame is cut short");
  uint32_t size = 0;
  if (sizeCode == 1) size = 192;
  else if (sizeCode >= 2 && sizeCode <= 5) size = 576u << (sizeCode - 2);
  else if (sizeCode == 6) size = frame[header] + 1u;
  else if (sizeCode == 7) size = ((uint32_t(frame[header]) << 8) | frame[header + 1]) + 1u;
  else if (sizeCode >= 8) size = 256u << (sizeCode - 8);
  else return Fail(error, "a frame has a reserved block size");
  header += sizeBytes + rateBytes;
  if (Crc8(frame, header) != frame[header]) return Fail(error, "a frame header's checksum does not match");
  *blockSize = size;

  // The new header: the same fields around the new number, and its checksum.
  uint8_t coded[6];
  const size_t codedBytes = CodeNumber(number, coded);
  const size_t newHeader = header - numberBytes + codedBytes;
  renumbered.resize(bytes - numberBytes + codedBytes);
  uint8_t* out = renumbered.data();
  std::memcpy(out, frame, 4);
  std::memcpy(out + 4, coded, codedBytes);
  std::memcpy(out + 4 + codedBytes, frame + 4 + numberBytes, header - 4 - numberBytes);
  out[newHeader] = Crc8(out, newHeader);

  // The body is copied as it is; one pass over it checks the old frame checksum and makes the new one.
  const uint8_t* body = frame + header + 1;
  const size_t bodyBytes = bytes - header - 1 - 2;
  uint16_t oldCrc = Crc16(0, frame, header + 1), newCrc = Crc16(0, out, newHeader + 1);
  for (size_t i = 0; i < bodyBytes; ++i) {
    oldCrc = uint16_t((oldCrc << 8) ^ kCrc.crc16[(oldCrc >> 8) ^ body[i]]);
    newCrc = uint16_t((newCrc << 8) ^ kCrc.crc16[(newCrc >> 8) ^ body[i]]);
  }
  if (oldCrc != ((uint16_t(frame[bytes - 2]) << 8) | frame[bytes - 1]))
    return Fail(error, "frame " + std::to_string(expected) + "'s checksum does not match");
  std::memcpy(out + newHeader + 1, body, bodyBytes);
  out[renumbered.size() - 2] = uint8_t(newCrc >> 8);
  out[renumbered.size() - 1] = uint8_t(newCrc);
  return true;
}

bool JoinFlacPieces(const std::string& header, const std::vector<FlacPiece>& pieces,
                    const std::array<uint8_t, 16>& md5, const std::string& out, std::string* error) {
  // The metadata blocks of the header stream, read whole before `out` (maybe the same file) is written.
  std::vector<uint8_t> meta;
  {
    File in(fopen(header.c_str(), "rb"));
    if (!in) return Fail(error, "cannot read " + header);
    meta.resize(4);
    if (fread(meta.data(), 1, 4, in.get()) != 4 || std::memcmp(meta.data(), "fLaC", 4) != 0)
      return Fail(error, header + " is no FLAC stream");
    for (bool last = false, first = true; !last; first = false) {
      uint8_t h[4];
      if (fread(h, 1, 4, in.get()) != 4) return Fail(error, header + " ends in its metadata");
      last = (h[0] & 0x80) != 0;
      const int type = h[0] & 0x7F;
      const size_t length = (size_t(h[1]) << 16) | (size_t(h[2]) << 8) | h[3];
      if (first != (type == 0) || (type == 0 && length != 34))
        return Fail(error, header + " does not start with its stream information");
      // Seek points would lead into the wrong frames.
      if (type == 3) return Fail(error, header + " has a seek table");
      const size_t at = meta.size();
      meta.insert(meta.end(), h, h + 4);
      meta.resize(at + 4 + length);
      if (fread(meta.data() + at + 4, 1, length, in.get()) != length)
        return Fail(error, header + " ends in its metadata");
    }
  }
  uint8_t* info = meta.data() + 8;  // the stream information's 34 bytes
  const uint32_t fixedBlock = (uint32_t(info[2]) << 8) | info[3];  // the largest block: the encoder's own size
  if (fixedBlock == 0) return Fail(error, header + " has no block size");

  File dest(fopen(out.c_str(), "wb"));
  if (!dest) return Fail(error, "cannot write " + out);
  if (fwrite(meta.data(), 1, meta.size(), dest.get()) != meta.size()) return Fail(error, "cannot write " + out);

  uint64_t samples = 0;
  uint32_t number = 0, minFrame = 0xFFFFFF, maxFrame = 0, lastBlock = 0;
  std::vector<uint8_t> frame, renumbered;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const FlacPiece& piece = pieces[p];
    File in(fopen(piece.file.c_str(), "rb"));
    if (!in) return Fail(error, "cannot read " + piece.file);
    const uint64_t before = samples;
    for (size_t f = 0; f < piece.frameBytes.size(); ++f, ++number) {
      const uint32_t bytes = piece.frameBytes[f];
      frame.resize(bytes);
      if (fread(frame.data(), 1, bytes, in.get()) != bytes) return Fail(error, piece.file + " is shorter than its frames");
      uint32_t block = 0;
      std::string why;
      if (!RenumberFlacFrame(frame.data(), bytes, uint32_t(f), number, renumbered, &block, &why))
        return Fail(error, piece.file + ": " + why);
      // Only the stream's very last frame may be shorter than the others: frame numbers count
      // whole blocks.
      if (lastBlock != 0 && lastBlock != fixedBlock) return Fail(error, piece.file + ": a short frame before the end");
      if (block > fixedBlock) return Fail(error, piece.file + ": a frame larger than the stream's block size");
      lastBlock = block;
      samples += block;
      minFrame = std::min(minFrame, uint32_t(renumbered.size()));
      maxFrame = std::max(maxFrame, uint32_t(renumbered.size()));
      if (fwrite(renumbered.data(), 1, renumbered.size(), dest.get()) != renumbered.size())
        return Fail(error, "cannot write " + out + " (disk full?)");
    }
    if (fgetc(in.get()) != EOF) return Fail(error, piece.file + " holds more than its frames");
    // Two frames taken for one pass the checksums (a frame's own checksum leaves none over), but
    // lose the second one's samples.
    if (samples - before != piece.samples)
      return Fail(error, piece.file + "'s frames hold " + std::to_string(samples - before) + " samples, not " +
                             std::to_string(piece.samples));
  }
  if (number == 0) minFrame = 0;
  if (samples >> 36) return Fail(error, "too many samples for one stream");

  // The stream information: frame sizes, sample count (36 bits after rate, channels and sample
  // size, which stay) and the MD5.
  Put24(info + 4, minFrame);
  Put24(info + 7, maxFrame);
  info[13] = uint8_t((info[13] & 0xF0) | (samples >> 32));
  info[14] = uint8_t(samples >> 24);
  info[15] = uint8_t(samples >> 16);
  info[16] = uint8_t(samples >> 8);
  info[17] = uint8_t(samples);
  std::memcpy(info + 18, md5.data(), 16);
  if (fseeko(dest.get(), 8, SEEK_SET) != 0 || fwrite(info, 1, 34, dest.get()) != 34)
    return Fail(error, "cannot write " + out);
  FILE* f = dest.release();
  if (fclose(f) != 0) return Fail(error, "cannot write " + out + " (disk full?)");
  return true;
}

/*
 * Encodes disc and track strings into a raw CD-Text block. AddStrings lays each pack type's
 * strings end to end as zero-terminated ISO-8859-1 bytes and cuts them into 12-byte pieces;
 * PackWriter wraps each piece with type, track, sequence and position bytes and a CRC, numbering
 * packs across all types in write order. EncodeCDTextPacks writes titles, then performers, then
 * three size-information packs, and prepends the 4-byte header.
 */
#include "disc/CDTextPacks.h"

#include <algorithm>

namespace {

constexpr size_t kMaxPacks = 2048;

struct PackWriter {
  std::vector<uint8_t> packs;  // without header
  uint8_t sequence = 0;

  void Add(uint8_t type, uint8_t track, uint8_t position, const uint8_t* text) {
    // Byte 3 holds only the position in its low four bits, so the block and double-byte bits stay
    // zero.
    uint8_t p[18] = {type, track, sequence++, uint8_t(std::min<int>(position, 15))};
    std::copy(text, text + kCDTextTextBytes, p + 4);
    uint16_t crc = CDTextPackCrc(p);
    p[16] = uint8_t(crc >> 8);
    p[17] = uint8_t(crc & 0xFF);
    packs.insert(packs.end(), p, p + 18);
  }
};

// Writes one pack type: the strings of the disc and every track back to back, zero-terminated,
// cut into 12-byte pieces. Returns the number of packs written.
int AddStrings(PackWriter& w, uint8_t type, const std::vector<std::string>& strings, int lastTrack) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> trackOf, positionOf;  // per byte: its string's track, chars before it in the string
  for (int t = 0; t <= lastTrack; ++t) {
    std::string s = t < int(strings.size()) ? Utf8ToLatin1(strings[size_t(t)]) : std::string();
    // The pass with i equal to s.size() adds the terminating zero, so a missing or empty string
    // still takes one byte.
    for (size_t i = 0; i <= s.size(); ++i) {
      bytes.push_back(i < s.size() ? uint8_t(s[i]) : 0);
      trackOf.push_back(uint8_t(t));
      positionOf.push_back(uint8_t(std::min<size_t>(i, 15)));
    }
  }
  int count = 0;
  // A pack's track and position are those of its first byte: a 13-character disc title gives the
  // second pack track 0, position 12.
  for (size_t off = 0; off < bytes.size(); off += kCDTextTextBytes) {
    uint8_t text[kCDTextTextBytes] = {};
    std::copy(bytes.begin() + long(off), bytes.begin() + long(std::min(bytes.size(), off + kCDTextTextBytes)), text);
    w.Add(type, trackOf[off], positionOf[off], text);
    ++count;
  }
  return count;
}

bool AnyText(const std::vector<std::string>& v) {
  return std::any_of(v.begin(), v.end(), [](const std::string& s) { return !s.empty(); });
}

}  // namespace

std::string Utf8ToLatin1(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    // Only two-byte sequences are decoded, C3 A9 giving 0xE9; longer sequences and stray
    // continuation bytes become one '?' and are skipped whole.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len == 2 && i + 1 < in.size()) {
      unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
      out.push_back(code <= 0xFF ? char(code) : '?');
    } else {
      out.push_back('?');
    }
    i += size_t(len);
  }
  return out;
}

uint16_t CDTextPackCrc(const uint8_t* pack16) {
  uint16_t crc = 0;
  for (int i = 0; i < 16; ++i) {
    crc ^= uint16_t(pack16[i]) << 8;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return uint16_t(~crc);
}

std::vector<uint8_t> EncodeCDTextPacks(const CDTextStrings& s) {
  if (!AnyText(s.titles) && !AnyText(s.performers)) return {};
  const int last = std::max(s.lastTrack, 0);
  PackWriter w;
  // Indexed by pack type minus 0x80; slot 15 counts the three size packs.
  int counts[16] = {};
  if (AnyText(s.titles)) counts[0] = AddStrings(w, kCDTextPackTitle, s.titles, last);
  if (AnyText(s.performers)) counts[1] = AddStrings(w, kCDTextPackPerformer, s.performers, last);

  // Size information: three packs whose 36 payload bytes describe the block.
  uint8_t info[36] = {};
  info[0] = 0x00;  // ISO-8859-1
  info[1] = uint8_t(s.firstTrack);
  info[2] = uint8_t(last);
  counts[15] = 3;
  for (int i = 0; i < 16; ++i) info[4 + i] = uint8_t(counts[i]);
  // w.sequence is the number of packs so far and the size packs take the next three numbers: after
  // 5 text packs they are 5 to 7, and this byte is 7.
  info[20] = uint8_t(w.sequence + 2);  // last sequence number of block 0
  info[28] = 0x09;                     // English
  for (int k = 0; k < 3; ++k) w.Add(kCDTextPackSizeInfo, uint8_t(k), 0, info + 12 * k);
  if (w.packs.size() / 18 > kMaxPacks) w.packs.resize(kMaxPacks * 18);

  std::vector<uint8_t> block(4);
  // Eight packs give 146 = 0x0092; bytes 2 and 3 stay zero.
  const size_t length = w.packs.size() + 2;  // the header's length counts itself minus 2 bytes
  block[0] = uint8_t(length >> 8);
  block[1] = uint8_t(length & 0xFF);
  block.insert(block.end(), w.packs.begin(), w.packs.end());
  return block;
}

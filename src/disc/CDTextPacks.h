// Builds a raw CD-Text block as a drive delivers it: a 4-byte header and 18-byte packs with CRCs,
// one language block (block 0) in ISO-8859-1. Disc images carry CD-Text as plain strings; the
// library turns them into this form so images and drives look the same to the reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The layout of a raw block.
inline constexpr int kCDTextHeaderBytes = 4;
inline constexpr int kCDTextPackBytes = 18;
inline constexpr int kCDTextTextBytes = 12;  // text bytes 4..15 of a pack
inline constexpr uint8_t kCDTextPackTitle = 0x80;
inline constexpr uint8_t kCDTextPackPerformer = 0x81;
inline constexpr uint8_t kCDTextPackSizeInfo = 0x8F;
// Character codes of the size-information pack.
inline constexpr uint8_t kCDTextLatin1 = 0x00;
inline constexpr uint8_t kCDTextAscii = 0x01;
inline constexpr uint8_t kCDTextMsJis = 0x80;

struct CDTextStrings {
  // Index 0 is the disc, index n track n. Texts are UTF-8; characters outside ISO-8859-1 become '?'.
  std::vector<std::string> titles;
  std::vector<std::string> performers;
  int firstTrack = 1;
  int lastTrack = 0;
};

// The block (header included); empty when there is no text at all.
std::vector<uint8_t> EncodeCDTextPacks(const CDTextStrings& strings);

// UTF-8 to ISO-8859-1; characters outside it become '?'.
std::string Utf8ToLatin1(const std::string& text);

// The CRC a pack carries in bytes 16-17 (CCITT polynomial, stored inverted, big-endian).
uint16_t CDTextPackCrc(const uint8_t* pack16);

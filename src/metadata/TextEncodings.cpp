/*
 * Turns bytes into text that can travel on the wire. Base64 packs each three bytes into four
 * six-bit alphabet indexes. Quoted-printable escapes bytes outside the plain range as =XX and
 * splits lines at LF. Dot-stuffing guards SMTP body lines.
 */
#include "metadata/TextEncodings.h"

#include <strings.h>

std::string Base64Encode(const std::string& bytes, const char* alphabet, char pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned b0 = static_cast<unsigned char>(bytes[i]);
    unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    // Missing bytes count as zero. For example, a single byte 0x4D gives the group 0x4D0000, which
    // yields indexes 19 and 16 followed by two pads.
    unsigned group = (b0 << 16) | (b1 << 8) | b2;
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : pad;
    out += i + 2 < bytes.size() ? alphabet[group & 63] : pad;
  }
  return out;
}

std::vector<std::string> QuotedPrintableLines(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if ((c >= 0x20 && c <= 0x3C) || (c >= 0x3E && c <= 0x7E) || c == '\t') {
      line += char(c);
    } else {
      line += '=';
      line += kHex[c >> 4];
      line += kHex[c & 15];
    }
  }
  // A last line without LF is kept, unless it holds only an escaped NUL byte.
  if (!line.empty() && strcasecmp(line.c_str(), "=00") != 0) lines.push_back(line);
  return lines;
}

std::string DotStuffed(const std::string& line) { return line.rfind('.', 0) == 0 ? "." + line : line; }

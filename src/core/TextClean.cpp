/*
 * Turns outside text into valid UTF-8 without control characters. A line that is valid UTF-8 keeps
 * its bytes; otherwise each byte is read as Windows-1252 and re-encoded. A predicate passed per
 * call decides which code points are dropped. CleanLines splits at LF so that each line picks its
 * own decoding. The public functions differ only in that predicate and in whether LFs are kept.
 */
#include "core/TextClean.h"

#include "core/TextUtil.h"

namespace plym {
namespace {

// Windows-1252 in 0x80..0x9F; 0 where the code page leaves a byte undefined (the byte is dropped).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Tab survives. LF counts as a control, so CleanText drops it, while CleanLines keeps the LFs it
// splits at. CR is dropped too, so CR LF becomes LF.
bool IsControl(char32_t cp) {
  return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

bool IsBidiControl(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

// Appends one line (no LF inside) to `out`, decoded and without the characters `drop` rejects.
template <typename Drop>
void AppendCleanLine(std::string_view line, std::string& out, Drop drop) {
  if (IsValidUtf8(line)) {
    for (size_t i = 0; i < line.size();) {
      char32_t cp = 0;
      size_t len = DecodeUtf8(line, i, cp);
      if (!drop(cp)) out.append(line.substr(i, len));
      i += len;
    }
    return;
  }
  for (unsigned char c : line) {
    // Bytes 0x80..0x9F map through the table, and a table entry of 0 drops the byte. Any other
    // byte is its own Latin-1 code point: 0xE9 becomes U+00E9 and is appended as C3 A9.
    char32_t cp = c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c;
    if (cp != 0 && !drop(cp)) AppendUtf8(cp, out);
  }
}

template <typename Drop>
std::string CleanLines(std::string_view text, Drop drop) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t nl = text.find('\n', pos);
    // With no LF left, npos takes the rest of the text. An empty text, or a text ending in LF,
    // still yields one last empty line, so the output keeps every LF of the input.
    AppendCleanLine(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos), out,
                    drop);
    if (nl == std::string_view::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

}  // namespace

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendCleanLine(text, out, IsControl);
  return out;
}

std::string CleanTextLines(std::string_view text) { return CleanLines(text, IsControl); }

std::string TerminalText(std::string_view text) {
  return CleanLines(text, [](char32_t cp) { return IsControl(cp) || IsBidiControl(cp); });
}

bool IsCleanText(std::string_view text) {
  if (!IsValidUtf8(text)) return false;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += DecodeUtf8(text, i, cp);
    // Invalid UTF-8 contains a byte of 0x80 or above, which CleanText would re-encode as two or
    // three bytes, and any control would be dropped. Either way the text would change.
    if (IsControl(cp)) return false;
  }
  return true;
}

std::string CleanName(std::string_view text) {
  std::string out = CleanText(text);
  // Tab is the only control CleanText keeps, so after this replacement the name contains no
  // control character at all.
  for (char& c : out)
    if (c == '\t') c = '_';
  return out;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace plym

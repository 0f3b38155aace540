/*
 * Text helpers for the sheet readers. They convert a UTF-16 sheet to UTF-8, drop a UTF-8 byte
 * order mark, clean names, parse counts and m:s:f times into sectors, split cue lines into words,
 * compare ASCII without regard to case, and format "file:line:" messages.
 */
#include "SheetText.h"

#include <cctype>

#include "core/TextClean.h"
#include "core/TextUtil.h"

namespace drelo {

// Text without a UTF-16 byte order mark is returned unchanged, and an odd trailing byte is
// dropped. A surrogate pair such as D83D DE00 combines into 0x1F600 and is encoded in four bytes.
std::string FromUtf16(std::string_view raw) {
  const bool little = raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE';
  const bool big = raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF';
  if (!little && !big) return std::string(raw);
  std::string out;
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(raw[i]), b = static_cast<unsigned char>(raw[i + 1]);
    return little ? unsigned(a | b << 8) : unsigned(a << 8 | b);
  };
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    unsigned c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < raw.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | c >> 12));
      out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | c >> 18));
      out.push_back(char(0x80 | (c >> 12 & 0x3F)));
      out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string_view WithoutByteOrderMark(std::string_view raw) {
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  return raw;
}

std::string CleanSheetText(std::string_view text) { return plym::Trim(plym::CleanText(text)); }

// At most 18 digits keeps v below the int64 maximum. Signs and spaces are refused.
bool ParseCount(std::string_view text, int64_t max, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

// For example, "01:02:03" gives (1 × 60 + 2) × 75 + 3 = 4653. Seconds are limited to 59, frames to
// 74 and minutes to 100000.
bool ParseMsf(std::string_view text, int64_t& sectors) {
  const size_t a = text.find(':');
  const size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return false;
  int64_t m = 0, s = 0, f = 0;
  if (!ParseCount(text.substr(0, a), 100000, m) || !ParseCount(text.substr(a + 1, b - a - 1), 59, s) ||
      !ParseCount(text.substr(b + 1), 74, f))
    return false;
  sectors = (m * 60 + s) * 75 + f;
  return true;
}

std::string AtLine(const std::string& sheet, int line, const std::string& message) {
  return line > 0 ? sheet + ":" + std::to_string(line) + ": " + message : sheet + ": " + message;
}

std::vector<std::string> SplitCueWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    // A quoted word may hold spaces. A quote left open runs to the end of the line, and "" gives
    // an empty word.
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      word = std::string(line.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Bytes are compared after toupper, so only the case of letters is ignored.
bool EqualsAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace drelo
